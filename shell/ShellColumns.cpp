#include "ShellColumns.h"
#include <objbase.h>
#include <cwchar>

namespace {

// What the handler makes of the kit's table: a shown row has a name and a
// key, and a form that fits its type (texts for the strings, which alone may
// be written, numbers for the rest); a row that is not shown has none.
constexpr bool ColumnsAreServable()
{
    for (const ZelPropertyInfo& row : zelPropertyTable) {
        const bool bShown = row.shellForm != zelShell_none;
        if (bShown != (row.shellName != nullptr) || bShown != (row.shellKey != nullptr) || (!bShown && row.shellLists))
            return false;
        const bool bText = row.shellForm == zelShell_text || row.shellForm == zelShell_textList;
        if (bShown && bText != (row.type == VT_BSTR))
            return false;
        if (bShown && row.writable && !bText)
            return false;
    }
    return true;
}
static_assert(ColumnsAreServable(), "a shell column the property handler cannot serve");

// The rows' keys are the schema's documented texts. The toolchain's
// propkey.h gives channel count and sample rate a set
// {64440490-4C8B-11D1-8B80-...} that is not the audio summary set, so no
// key is taken from there.
PROPERTYKEY KeyOf(const wchar_t* pszText)
{
    PROPERTYKEY key = {};
    const wchar_t* pszEnd = std::wcschr(pszText, L'}');
    if (!pszEnd)
        return key;
    const std::wstring format(pszText, pszEnd + 1);
    if (FAILED(CLSIDFromString(format.c_str(), &key.fmtid)))
        return PROPERTYKEY();
    key.pid = std::wcstoul(pszEnd + 1, nullptr, 10);
    return key;
}

struct Columns {
    ShellColumn columns[kShellColumnCount];
    Columns()
    {
        size_t n = 0;
        for (const ZelPropertyInfo& row : zelPropertyTable) {
            if (row.shellForm != zelShell_none)
                columns[n++] = {&row, KeyOf(row.shellKey)};
        }
    }
};

const Columns& AllColumns()
{
    static const Columns all;
    return all;
}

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

const ShellColumn* ShellColumns()
{
    return AllColumns().columns;
}

const ShellColumn* FindShellColumn(REFPROPERTYKEY key)
{
    for (size_t i = 0; i < kShellColumnCount; ++i) {
        if (IsEqualPropertyKey(ShellColumns()[i].key, key))
            return &ShellColumns()[i];
    }
    return nullptr;
}

std::wstring ShellListOf(ShellListText list)
{
    std::wstring text = L"prop:";
    const auto add = [&](const wchar_t* pszName) {
        if (text.size() > 5)
            text += L';';
        text += pszName;
    };
    // The writable texts first, then the values, each in table order.
    const auto columns = [&](bool bWritable, int lists) {
        for (size_t i = 0; i < kShellColumnCount; ++i) {
            const ZelPropertyInfo& row = *ShellColumns()[i].pRow;
            if ((row.writable != 0) == bWritable && (lists == 0 || (row.shellLists & lists)))
                add(row.shellName);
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
        columns(true, zelShellList_preview);
        columns(false, zelShellList_preview);
        add(kPreviewFile);
        break;
    case kInfoTip:
        add(kInfoTipFirst);
        columns(true, zelShellList_infoTip);
        columns(false, zelShellList_infoTip);
        add(kInfoTipFile);
        break;
    }
    return text;
}
