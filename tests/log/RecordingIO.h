// A channel that keeps every piece written to it and counts its lock, unlock
// and flush calls, and marks a flag when it is destroyed.
#pragma once
#include "LogInterfaces.h"
#include <string>
#include <vector>

class CRecordingIO : public qxLogSys::Common::CReference<qxLogSys::ILogIO> {
public:
    explicit CRecordingIO(bool* destroyed = nullptr) : m_pbDestroyed(destroyed) {}
    ~CRecordingIO() override
    {
        if (m_pbDestroyed)
            *m_pbDestroyed = true;
    }

    long Lock() override
    {
        ++locks;
        return 0;
    }
    long Unlock() override
    {
        ++unlocks;
        return 0;
    }
    long WriteLine(const wchar_t* text) override
    {
        pieces.push_back(std::wstring(text) + L"\n");
        return 0;
    }
    long Write(const wchar_t* text) override
    {
        pieces.push_back(text);
        return 0;
    }
    void Flush() override { ++flushes; }

    std::wstring Joined() const
    {
        std::wstring all;
        for (const std::wstring& p : pieces)
            all += p;
        return all;
    }

    std::vector<std::wstring> pieces;
    int locks = 0;
    int unlocks = 0;
    int flushes = 0;

private:
    bool* m_pbDestroyed;
};
