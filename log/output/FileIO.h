// The log-file channel: one text file per log name and load, in the folder
// that the configuration's location selects, opened at the first write.
#pragma once
#include "CriticalSection.h"
#include "WinHandles.h"
#include <string>

namespace qxLogSys {
namespace File {

class CFileIO : public Common::CReference<ILogIO> {
public:
    // Computes the file's name now (so its stamp is the creation time of the
    // channel); the file itself is made by the first Write.
    CFileIO(const wchar_t* name, bool autoflush, const wchar_t* location);
    ~CFileIO() override;

    long Lock() override { return m_csLock.Lock(); }
    long Unlock() override { return m_csLock.Unlock(); }
    long WriteLine(const wchar_t* text) override;
    // Bytes written, 0 when the write failed, kOpenFailed when no file opens.
    long Write(const wchar_t* text) override;
    void Flush() override;

    // The folder a location text selects, always ending in a backslash.
    static std::wstring ResolveFolder(const wchar_t* location);

    std::wstring GetPath();
    bool IsOpen();

    static constexpr long kOpenFailed = static_cast<long>(0xFFFFFFFF);
    // Longest file path: the name buffer holds 256 characters.
    static constexpr size_t kMaxPathChars = 255;

protected:
    // Asks the system to write the file's buffers to disk; a seam for tests.
    virtual void FlushToDisk(HANDLE file);

private:
    bool OpenFile();

    std::wstring m_strPath;
    win::CHandle m_hFile;
    Common::CCriticalSection m_csLock;
    bool m_bAutoflush;
    std::wstring m_strLocation;
};

} // namespace File
} // namespace qxLogSys
