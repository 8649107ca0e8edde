#include "ShellColumns.h"
#include "ZelXsqDefs.h"

namespace {

// The shell schema's property sets. The toolchain's propkey.h gives channel
// count and sample rate a set {64440490-4C8B-11D1-8B80-...} that is not the
// audio summary set: the keys are written out here.
constexpr GUID kSummarySet = {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
constexpr GUID kMusicSet = {0x56A3372E, 0xCE9C, 0x11D2, {0x9F, 0x0E, 0x00, 0x60, 0x97, 0xC6, 0x86, 0xF6}};
constexpr GUID kAudioSet = {0x64440490, 0x4C8B, 0x11D1, {0x8B, 0x70, 0x08, 0x00, 0x36, 0xB1, 0x1A, 0x03}};

// What the shell shows of every file, around ours.
const wchar_t kDetailsTexts[] = L"System.PropGroup.Description";
const wchar_t kDetailsAudio[] = L"System.PropGroup.Audio";
const wchar_t kDetailsFile[] = L"System.PropGroup.FileSystem;System.ItemNameDisplay;System.ItemType;"
                               L"System.ItemFolderPathDisplay;System.Size;System.DateCreated;System.DateModified;"
                               L"System.FileAttributes";
const wchar_t kPreviewFile[] = L"System.Size;System.DateModified";
const wchar_t kInfoTipFirst[] = L"System.ItemType";
const wchar_t kInfoTipFile[] = L"System.Size";

} // namespace

const ShellColumn kShellColumns[kShellColumnCount] = {
    {zelProp_title, {kSummarySet, 2}, L"System.Title", kShellText, true, kShowPreview | kShowInfoTip},
    {zelProp_artist, {kMusicSet, 2}, L"System.Music.Artist", kShellTextList, true, kShowPreview | kShowInfoTip},
    {zelProp_album, {kMusicSet, 4}, L"System.Music.AlbumTitle", kShellText, true, kShowPreview | kShowInfoTip},
    {zelProp_duration, {kAudioSet, 3}, L"System.Media.Duration", kShellSeconds, false, kShowPreview | kShowInfoTip},
    {zelProp_bitRate, {kAudioSet, 4}, L"System.Audio.EncodingBitrate", kShellCount, false, kShowPreview},
    {zelProp_channels, {kAudioSet, 7}, L"System.Audio.ChannelCount", kShellCount, false, 0},
    {zelProp_samplingFrequency, {kAudioSet, 5}, L"System.Audio.SampleRate", kShellCount, false, 0},
};

const ShellColumn* FindShellColumn(REFPROPERTYKEY key)
{
    for (const ShellColumn& column : kShellColumns) {
        if (IsEqualPropertyKey(column.key, key))
            return &column;
    }
    return nullptr;
}

std::wstring ShellListText(ShellList list)
{
    std::wstring text = L"prop:";
    const auto add = [&](const wchar_t* pszName) {
        if (text.size() > 5)
            text += L';';
        text += pszName;
    };
    const auto columns = [&](bool bWritable, unsigned uShownIn) {
        for (const ShellColumn& column : kShellColumns) {
            if (column.bWritable == bWritable && (uShownIn == 0 || (column.uShownIn & uShownIn)))
                add(column.pszName);
        }
    };
    switch (list) {
    case kFullDetails:
        add(kDetailsTexts);
        columns(true, 0);
        add(kDetailsAudio);
        columns(false, 0);
        add(kDetailsFile);
        break;
    case kPreviewDetails:
        columns(true, kShowPreview);
        columns(false, kShowPreview);
        add(kPreviewFile);
        break;
    case kInfoTip:
        add(kInfoTipFirst);
        columns(true, kShowInfoTip);
        columns(false, kShowInfoTip);
        add(kInfoTipFile);
        break;
    }
    return text;
}
