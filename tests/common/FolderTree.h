// Removing a folder tree, for the test programs and the stress harness alike
// (nothing here needs GoogleTest).
#pragma once
#include <string>

// Deletes a folder with everything in it.
void RemoveTree(const std::wstring& folder);
