// A thread with a plug-in object and a file of its own: it opens the file
// read-write or read-only, writes and removes texts, reads them back, closes
// and reopens, and checks each answer against what it wrote last.
#pragma once
#include "HostCalls.h"
#include "OperationMix.h"
#include "StressContext.h"
#include <cstdint>
#include <string>
#include <vector>

class CSeparateObjectThread {
public:
    CSeparateObjectThread(int k, unsigned long seed, CStressContext& context, CThreadSlot& slot);

    void Run();

    // One tag text as this thread last left it.
    struct CText {
        bool present = true;
        std::wstring text;
    };
    // Title, artist, album.
    const CText* Expected() const { return m_expected; }
    const std::vector<unsigned long>& Done() const { return m_done; }
    const unsigned long* Calls() const { return m_calls; }
    DWORD ThreadId() const { return m_threadId; }

    using COperation = CThreadOperation<CSeparateObjectThread>;
    static const COperation kOperations[];
    static const size_t kOperationCount;

private:
    void Reopen(CHostCalls& calls);
    void WriteRecord(CHostCalls& calls);
    void WriteField(CHostCalls& calls);
    void ReadField(CHostCalls& calls);
    void ReadRecord(CHostCalls& calls);

    bool Open(CHostCalls& calls, long flag);
    CText NewText();
    void Fault(const std::string& what);

    int m_k;
    COperationMix<CSeparateObjectThread> m_mix;
    CStressContext& m_context;
    CThreadSlot& m_slot;
    std::wstring m_path;
    ITvxPcFile* m_file = nullptr;
    ITvxPcObject* m_object = nullptr;
    long m_flag = 0;
    unsigned long m_written = 0;
    CText m_expected[3];
    std::wstring m_recordShape;
    std::vector<unsigned long> m_done;
    unsigned long m_calls[kMethodCount] = {};
    const char* m_operation = "start";
    DWORD m_threadId = 0;
};
