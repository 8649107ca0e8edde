// The container's name for the file-handle owner of win/ (INVALID_HANDLE_VALUE
// when none, closed when replaced or destroyed).
#pragma once
#include "WinHandles.h"

using CFileHandle = win::CFileHandle;
