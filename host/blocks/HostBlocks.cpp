#include "HostBlocks.h"

namespace host {

void FreeTrackInfo(_ZEL_TRACKINFO* info)
{
    if (!info)
        return;
    BSTR texts[] = {info->m_SrcName, info->m_srcPackageId, info->m_srcContentId, info->m_title, info->m_genre,
        info->m_copyright, info->m_label, info->m_album, info->m_artist_principal, info->m_fringe_coverArt};
    for (BSTR b : texts)
        SysFreeString(b);
    CoTaskMemFree(info);
}

} // namespace host
