/*
 * Hands the folder to the shell's delete operation with confirmation, progress and error boxes
 * turned off, so an unattended run isn't held up by a dialog.
 */
#include "FolderTree.h"
#include <windows.h>
#include <shellapi.h>

void RemoveTree(const std::wstring& folder)
{
    // SHFileOperation wants a double-zero-terminated list.
    std::wstring from = folder;
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
}
