#include "HostReads.h"
#include "WinVariant.h"

namespace bench {

namespace {
const long kProperties = 13;
} // namespace

// The record is the host's by contract: its strings, then the block.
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

bool ReadOpenTrack(ITvxPcFile* file)
{
    _ZEL_TRACKINFO* info = nullptr;
    bool ok = SUCCEEDED(file->GetFileInfo(&info));
    FreeTrackInfo(info);
    for (long index = 0; index < kProperties; ++index) {
        long id = 0;
        win::CVariantBlock values;
        ok = SUCCEEDED(file->GetPropertyByIndex(index, &id, values.PutCount(), values.Put())) && ok;
    }
    return ok;
}

} // namespace bench
