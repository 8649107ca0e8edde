/*
 * Gives back what the plug-in allocated: SysFreeString for the strings, then CoTaskMemFree for the
 * block, which goes last because the string pointers are read out of it.
 */
#include "HostBlocks.h"

namespace host {

void FreePcInfo(_ZEL_PCINFO* info)
{
    if (!info)
        return;
    SysFreeString(info->m_Name);
    SysFreeString(info->m_Version);
    SysFreeString(info->m_Mfr);
    SysFreeString(info->m_SrcName);
    CoTaskMemFree(info);
}

void FreeFormatInfo(_ZEL_FORMATINFO* formats, long count)
{
    if (!formats)
        return;
    for (long i = 0; i < count; ++i)
        SysFreeString(formats[i].m_FormatName);
    CoTaskMemFree(formats);
}

void FreeTrackInfo(_ZEL_TRACKINFO* info)
{
    if (!info)
        return;
    // SysFreeString ignores null, so unset texts need no check. A string missing from this list
    // would leak.
    BSTR texts[] = {info->m_SrcName, info->m_srcPackageId, info->m_srcContentId, info->m_title, info->m_genre,
        info->m_copyright, info->m_label, info->m_album, info->m_artist_principal, info->m_fringe_coverArt};
    for (BSTR b : texts)
        SysFreeString(b);
    CoTaskMemFree(info);
}

} // namespace host
