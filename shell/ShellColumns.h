// The track's properties as the file browser shows them: the rows of the
// kit's property table that have a shell form (its key in the shell's
// schema, its canonical name, the form of its value there and the lists it
// is in), each with its key read once from the row's text.
#pragma once
#include "ZelXsqProperties.h"
#include <windows.h>
#include <wtypes.h>
#include <propkeydef.h>
#include <cstddef>
#include <string>

struct ShellColumn {
    const ZelPropertyInfo* pRow;
    PROPERTYKEY key;
};

constexpr size_t kShellColumnCount = static_cast<size_t>(ZelShellCount());

// The columns, kShellColumnCount of them in table order.
const ShellColumn* ShellColumns();
// The column of a key; null for a key the handler does not answer.
const ShellColumn* FindShellColumn(REFPROPERTYKEY key);

// The registry's lists ("prop:" and canonical names): the details page
// (texts, then the audio values, then the file's own), the preview pane and
// the tooltip.
enum ShellListText { kFullDetails,
    kPreviewDetails,
    kInfoTip };
std::wstring ShellListOf(ShellListText list);
