// The worker process of a stress run: it makes the fixture files beside
// itself, takes the reference answers, runs the shared-object and the
// separate-object threads for the given time under the watchdog, checks the
// files afterwards and writes its report.
#pragma once
#include "StressContext.h"
#include "StressOptions.h"
#include "WinCom.h"
#include "WorkerReport.h"

#include <memory>
#include <vector>

class CHostCalls;
class CSeparateObjectThread;
class CSharedObjectThread;
class CWatchdog;
struct CSeparateExpectation;
struct CThreadSlot;

class CStressWorker {
public:
    explicit CStressWorker(const CStressOptions& options);
    ~CStressWorker();
    CStressWorker(const CStressWorker&) = delete;
    CStressWorker& operator=(const CStressWorker&) = delete;

    // The process exit code: 0 when the run got to its end (faults are in the
    // report), 2 when it could not be set up.
    int Run();

    static constexpr int kExitSetUp = 2;

private:
    CThreadSlot& AddSlot(const std::string& role);
    // Creates and opens the shared object and takes the reference answers.
    bool OpenShared(CHostCalls& calls);
    bool TakeReference(CHostCalls& calls, ITvxPcFile* file, ITvxPcObject* object);
    // All threads at once for the run's time, then joined.
    void RunThreads(CWatchdog& watchdog);
    // The shared object's last texts, then closed.
    void CloseShared(CHostCalls& calls, std::wstring (&texts)[3]);
    void ReleaseShared(CHostCalls& calls);
    // Figures, calls and faults into the report.
    void Collect(const CHostCalls& calls);
    void CheckFinalFiles(CHostCalls& calls, const std::wstring (&shared)[3],
        const std::vector<const CSeparateExpectation*>& separate);
    // Opens `path` read-only on a new object and reads its three texts.
    bool ReadBack(CHostCalls& calls, const std::wstring& path, win::CBstr (&texts)[3]);
    void Fault(const std::string& where, const std::string& what);

    CStressOptions m_options;
    CStressContext m_context;
    CWorkerReport m_report;
    // Main thread first, then the shared and the separate threads.
    std::vector<std::unique_ptr<CThreadSlot>> m_slots;
    std::vector<std::unique_ptr<CSharedObjectThread>> m_sharedThreads;
    std::vector<std::unique_ptr<CSeparateObjectThread>> m_separateThreads;
    ITvxPcFile* m_file = nullptr;
    ITvxPcObject* m_object = nullptr;
};
