// Shared fixture of the container tests: a folder of its own, the records
// written by the code under test, and small file helpers.
#pragma once
#include "FileHandle.h"
#include "RecordCapture.h"
#include "TestDir.h"
#include "WriteJournal.h"
#include "XsqBuilder.h"
#include "XsqFile.h"
#include <gtest/gtest.h>
#include <string>

using Bytes = CXsqBuilder::Bytes;

// A file whose tag of `tagTotal` bytes holds an ANSI title, then the header
// blocks and `payload` bytes of a pattern; all tag when `payload` is 0.
inline Bytes TitledFile(const char* title, size_t tagTotal, size_t payload, unsigned seed)
{
    CXsqBuilder builder;
    builder.AddFrame(CXsqBuilder::AnsiFrame("TIT2", title)).PadTagTo(tagTotal);
    if (payload == 0)
        builder.TagOnly();
    else
        builder.PayloadPattern(payload, seed);
    return builder.Build();
}

class ContainerTest : public TempDirTest {
protected:
    // Writes the built file into the test folder and answers its path.
    std::wstring MakeFile(const std::wstring& name, const CXsqBuilder& builder)
    {
        const std::wstring path = m_dir.File(name);
        EXPECT_TRUE(builder.WriteTo(path)) << "cannot write fixture";
        return path;
    }
    std::wstring MakeFile(const std::wstring& name, const Bytes& bytes)
    {
        const std::wstring path = m_dir.File(name);
        WriteAllBytes(path, bytes);
        return path;
    }
    // A handle of the test's own, shared like the container code shares it.
    static HANDLE OpenHandle(const std::wstring& path, bool write)
    {
        return CreateFileW(path.c_str(), write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // What a journal search finds at the end of the file.
    static CWriteJournal::State JournalStateOf(const std::wstring& path)
    {
        CWriteJournal journal;
        CFileHandle handle(OpenHandle(path, false));
        return journal.Find(handle.Get());
    }
    static unsigned long SizeOf(const std::wstring& path)
    {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        return data.nFileSizeLow;
    }

    CRecordCapture m_records;
};

#define EXPECT_RECORD(capture, message) \
    EXPECT_TRUE((capture).HasRecord(message)) << "missing: " << Narrow(message) << "\n" \
                                              << DescribeRecords(capture)
