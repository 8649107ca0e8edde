// How the track's properties show in the shell: for each, its key in the
// shell's property system and its canonical name (what the registry lists
// name), the form its value takes there, and the lists it shows in.
#pragma once
#include <windows.h>
#include <wtypes.h>
#include <propkeydef.h>
#include <cstddef>
#include <string>

// The form of a value in the shell, from the track's VARIANT.
enum ShellForm {
    kShellText,     // VT_BSTR -> VT_LPWSTR
    kShellTextList, // VT_BSTR -> a one-element VT_VECTOR | VT_LPWSTR
    kShellCount,    // VT_I4 -> VT_UI4
    kShellSeconds,  // VT_I4 whole seconds -> VT_UI8 in 100-nanosecond units
};

// The lists a column shows in besides the details page, which shows all.
enum : unsigned {
    kShowPreview = 1, // the preview pane
    kShowInfoTip = 2, // the tooltip
};

struct ShellColumn {
    long lPropertyId; // the track's property
    PROPERTYKEY key;
    const wchar_t* pszName;
    ShellForm form;
    bool bWritable;
    unsigned uShownIn;
};

constexpr size_t kShellColumnCount = 7;
extern const ShellColumn kShellColumns[kShellColumnCount];

// The column of a key; null for a key the handler does not answer.
const ShellColumn* FindShellColumn(REFPROPERTYKEY key);

// The registry's lists ("prop:" and canonical names): the details page
// (texts, then the audio values, then the file's own), the preview pane and
// the tooltip.
enum ShellList { kFullDetails,
    kPreviewDetails,
    kInfoTip };
std::wstring ShellListText(ShellList list);
