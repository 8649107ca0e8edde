// A temporary folder of the test's own, removed with everything in it.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class CTestDir {
public:
    CTestDir();
    ~CTestDir();
    CTestDir(const CTestDir&) = delete;
    CTestDir& operator=(const CTestDir&) = delete;

    const std::wstring& Path() const { return m_path; }
    // Path of a file inside the folder.
    std::wstring File(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// Base fixture: every test gets a fresh folder.
class TempDirTest : public ::testing::Test {
protected:
    CTestDir m_dir;
};

// Whole-file helpers for checking what ended up on disk.
std::vector<unsigned char> ReadAllBytes(const std::wstring& path);
void WriteAllBytes(const std::wstring& path, const std::vector<unsigned char>& bytes);
std::string ReadAllText(const std::wstring& path);
bool FileExists(const std::wstring& path);
// Folder of the built DLLs and executables (ZEL_BIN_DIR or the test's own).
std::wstring BinDir();
