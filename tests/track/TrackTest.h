// Shared fixture of the track tests: a plug-in object created through COM,
// the per-file interface, fixture files from the builder, and helpers that
// read values the way the host does (and free them the way the host does).
#pragma once
#include "PluginTest.h"
#include "PropertyAnswer.h"
#include "PropertyRows.h"
#include "TestDir.h"
#include "WinHandles.h"
#include "XsqBuilder.h"
#include "ZelXsqDefs.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Bytes = CXsqBuilder::Bytes;

// Opens a file the way another program might.
inline HANDLE OpenForeign(const std::wstring& path, DWORD access, DWORD share)
{
    return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The three tag texts as the host sees them through GetFileInfo (null kept
// apart from empty).
struct TrackTexts {
    HRESULT hr = E_FAIL;
    bool titleNull = true, albumNull = true, artistNull = true;
    std::wstring title, album, artist;
};

class TrackTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fixture file in the test's folder.
    std::wstring MakeFile(const std::wstring& name, const CXsqBuilder& builder);
    std::wstring MakeFile(const std::wstring& name, const Bytes& bytes);
    // A valid file with the given texts (ANSI frames; empty = no frame).
    static CXsqBuilder Tagged(const std::string& title, const std::string& artist, const std::string& album);

    HRESULT Open(const std::wstring& path, long flag);
    PropertyAnswer ById(long id);
    PropertyAnswer ByIndex(long index);
    TrackTexts Texts();
    HRESULT PutText(long id, const wchar_t* text);
    HRESULT PutI4(long id, long value, long count = 1);

    // Makes the file larger than it is without writing its bytes (sparse).
    static bool Extend(const std::wstring& path, unsigned long long size);
    bool SetReadOnly(const std::wstring& path);

    ITvxPcFile* m_file = nullptr;

private:
    // Read-only files get their attribute back before the folder goes.
    std::vector<std::wstring> m_readOnly;
};

// Frees a VARIANT block the way the host does and takes what is in it.
PropertyAnswer TakeValue(HRESULT hr, long id, long count, VARIANT* values);
