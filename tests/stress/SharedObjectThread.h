// One of the threads on the shared plug-in object: a random mix of record and
// text reads, reads by index, whole-record and title writes, CanRead on the
// other files, calls the plug-in must refuse and reopens of the shared file,
// every answer checked.
#pragma once
#include "HostCalls.h"
#include "OperationMix.h"
#include "StressContext.h"
#include <cstdint>
#include <vector>

class CSharedObjectThread {
public:
    // `index` numbers the thread from 1 (its writes carry it).
    CSharedObjectThread(unsigned index, unsigned long seed, CStressContext& context, ITvxPcFile* file,
        ITvxPcObject* object, CThreadSlot& slot);

    // The thread's body; returns when the context says stop.
    void Run();

    using COperation = CThreadOperation<CSharedObjectThread>;
    static const COperation kOperations[];
    static const size_t kOperationCount;

    const std::vector<unsigned long>& Done() const { return m_done; }
    const unsigned long* Calls() const { return m_calls; }
    DWORD ThreadId() const { return m_threadId; }

private:
    void ReadRecord(CHostCalls& calls);
    void ReadText(CHostCalls& calls);
    void ReadByIndex(CHostCalls& calls);
    void ReadCount(CHostCalls& calls);
    void WriteRecord(CHostCalls& calls);
    void WriteTitle(CHostCalls& calls);
    void CheckReadability(CHostCalls& calls);
    void CallRefused(CHostCalls& calls);
    void Describe(CHostCalls& calls);
    void Reopen(CHostCalls& calls);

    void CheckText(long id, HRESULT hr, long count, const VARIANT* values, uint32_t frontier, uint32_t end);
    void Fault(const char* operation, const std::string& what);
    // Whether a reopen was under way since `quiet` reopens had ended.
    bool Reopening(unsigned long quiet) const { return m_context.reopensStarted.load() > quiet; }
    // A call that found the file closed by a reopen under way (and is counted).
    bool FoundClosed(HRESULT hr, unsigned long quiet);

    unsigned m_index;
    COperationMix<CSharedObjectThread> m_mix;
    CStressContext& m_context;
    ITvxPcFile* m_file;
    ITvxPcObject* m_object;
    CThreadSlot& m_slot;
    DWORD m_threadId = 0;
    std::vector<unsigned long> m_done;
    unsigned long m_calls[kMethodCount] = {};
    const char* m_operation = "";
};
