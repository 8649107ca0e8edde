/*
 * Turns the figures of a finished run into a verdict and a printable text; Summary takes its first
 * line from Passed, so the two cannot disagree.
 */
#include "StressReport.h"
#include "StressText.h"

bool CStressReport::Passed() const
{
    // Violations counted by the worker and problems found by the launcher are separate, so both
    // must be zero. The `checked` lines have no say here.
    return started && ended && exitCode == 0 && worker.complete && worker.violations == 0 && problems.empty();
}

std::string CStressReport::Summary() const
{
    std::string text = Format("stress run: %s\n", Passed() ? "passed" : "FAILED");
    text += Format("  threads: %d on one shared plug-in object, %d with an object and a file each (%d in all), %d s\n",
        worker.sharedThreads, worker.separateThreads, worker.sharedThreads + worker.separateThreads, worker.seconds);
    text += Format("  operations: %llu, plug-in calls: %llu\n", worker.Operations(), worker.Calls());
    for (const auto& op : worker.operations)
        text += Format("    %-26s %llu\n", op.first.c_str(), op.second);
    // The size_t counts are cast because %u expects an unsigned int and a variadic call does not
    // convert them.
    text += Format("  trace: %llu lines from %u threads, %llu error records in it\n", traceLines,
        static_cast<unsigned>(traceThreads), traceRecords);
    text += Format("  error log: %llu lines read, %u records of this run%s\n", errorLogLines,
        static_cast<unsigned>(errorLogRecords), errorLogRotated ? " (it was rotated)" : "");
    text += "  checked:\n";
    for (const std::string& line : worker.checked)
        text += "    - " + line + "\n";
    for (const std::string& line : checked)
        text += "    - " + line + "\n";
    text += Format("  faults: %lu in the worker, %u in the run's files\n", worker.violations,
        static_cast<unsigned>(problems.size()));
    for (const std::string& line : worker.kept)
        text += "    ! " + line + "\n";
    for (const std::string& line : problems)
        text += "    ! " + line + "\n";
    // The worker's raw output is added only to a failed run.
    if (!Passed() && !workerOutput.empty())
        text += "  worker output:\n" + workerOutput;
    return text;
}
