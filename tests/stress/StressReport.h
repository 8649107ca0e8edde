// The outcome of one stress run: the worker's report, how the worker ended,
// the figures of the trace and the error log, what was checked and what was
// found.
#pragma once
#include "WorkerReport.h"
#include <string>
#include <vector>

struct CStressReport {
    CWorkerReport worker;
    bool started = false;
    bool ended = false; // within the launcher's bound
    unsigned long exitCode = 0;
    std::string workerOutput;
    unsigned long long traceLines = 0;
    size_t traceThreads = 0;
    unsigned long long traceRecords = 0;
    unsigned long long errorLogLines = 0;
    size_t errorLogRecords = 0; // of the worker process
    bool errorLogRotated = false;
    std::vector<std::string> checked;
    std::vector<std::string> problems;

    bool Passed() const;
    std::string Summary() const;
};
