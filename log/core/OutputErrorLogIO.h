// The error-log channel: one text file shared by every process on the machine
// that logs to the same path. Each record is written under a machine-wide
// mutex with the file opened for it and closed after it; on closing, a file
// grown past its limit is moved aside to ".bak" or trimmed in place. A
// process that hangs holding the mutex must not stop every other process's
// records, so the outermost Lock waits for it a bounded time.
#pragma once
#include "CriticalSection.h"
#include "Mutex.h"
#include "SecurityAttributes.h"
#include "WinHandles.h"
#include <memory>
#include <string>

namespace qxLogSys {

class COutputErrorLogIO : public Common::CReference<ILogIO> {
public:
    // Opens nothing; creates the machine-wide mutex of the file's name.
    COutputErrorLogIO(const wchar_t* path, DWORD sizeLimit, bool trimSwitch);
    ~COutputErrorLogIO() override;

    // The outermost Lock takes the mutex and opens the file at its end; the
    // outermost Unlock closes it (with the size checks) and releases the mutex.
    // When the mutex cannot be had within kLockWaitMilliseconds the file stays
    // closed until the matching Unlock, so nothing is written, and the wait is
    // counted.
    long Lock() override;
    long Unlock() override;
    long WriteLine(const wchar_t* text) override;
    // Bytes written in the ANSI code page; 0 while the file is not open.
    long Write(const wchar_t* text) override;
    // Every record is complete on disk once the file is closed after it.
    void Flush() override {}

    // "Global\COutputErrorLogIO::" and the file name without folder and extension.
    static std::wstring MutexName(const wchar_t* path);

    // Whether two bytes, first byte high, form one legal double-byte character.
    typedef bool (*DoubleBytePredicate)(BYTE lead, BYTE trail);
    static bool IsAnsiDoubleByte(BYTE lead, BYTE trail);
    // Where the kept part of an over-long file starts: whole lines are dropped
    // from the front until at most `limit` bytes remain. A double-byte
    // character is stepped over whole, so its second byte is never taken for
    // the carriage return of a line end.
    static DWORD TrimStart(const BYTE* data, DWORD size, DWORD limit,
        DoubleBytePredicate isDoubleByte = IsAnsiDoubleByte);

    const std::wstring& GetPath() const { return m_strPath; }
    bool IsOpen() const { return m_hFile.IsValid(); }
    const Common::CMutex* GetFileMutex() const { return m_pFileMutex.get(); }
    // Outermost locks whose wait for the mutex ran out.
    DWORD GetTimedOutWaits() const { return m_dwTimedOutWaits; }

    // Far longer than any other process needs to write and move a record,
    // short enough that a failing call of the host is not held up for long.
    static constexpr DWORD kLockWaitMilliseconds = 5000;

private:
    bool OpenLogFile();
    void CloseLogFile();
    void Trim(DWORD size);
    void MoveAside();

    std::wstring m_strPath;
    Common::CCriticalSection m_csLock;
    std::unique_ptr<Common::CMutex> m_pFileMutex;
    win::CHandle m_hFile;
    long m_lOpenCount = 0;
    DWORD m_dwTimedOutWaits = 0;
    DWORD m_dwSizeLimit;
    bool m_bTrim;
    // Built once: the file is created with it whenever it is missing.
    Common::CSecurityAttributes m_fileSecurity;
};

} // namespace qxLogSys
