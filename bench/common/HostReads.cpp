#include "HostReads.h"

namespace bench {

namespace {
const long kProperties = 13;
} // namespace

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
        long id = 0, count = 0;
        VARIANT* values = nullptr;
        ok = SUCCEEDED(file->GetPropertyByIndex(index, &id, &count, &values)) && ok;
        for (long i = 0; values && i < count; ++i)
            VariantClear(&values[i]);
        CoTaskMemFree(values);
    }
    return ok;
}

} // namespace bench
