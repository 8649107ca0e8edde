// Settings of a stress run, read from "--name value" pairs; the launcher
// hands the worker's part on to the worker process the same way.
#pragma once
#include <string>
#include <vector>

// What stands beside the worker as ZelXsq.log.xml.
enum class EConfiguration {
    kTrace,  // File output with all three classes traced
    kNone,   // no file at all
    kHeld,   // the trace file, held open without sharing during the run
    kFolder, // a folder of that name
};

struct CStressOptions {
    int sharedThreads = 12;  // threads on the one shared plug-in object
    int separateThreads = 6; // threads with an object and a file each
    int seconds = 60;
    int watchdogSeconds = 60; // a call running this long counts as a hang
    unsigned long seed = 1;
    EConfiguration configuration = EConfiguration::kTrace;
    // `location` of the File output; empty: beside the worker.
    std::wstring traceLocation;
    // The error log to check: "auto" (the plug-in's own), "none", or a path.
    std::wstring errorLog = L"auto";
    // Run folder to use and keep; empty: a temporary one, removed after.
    std::wstring keepFolder;

    // Reads the pairs; false with `error` set on an unknown name or value.
    bool Parse(const std::vector<std::wstring>& args, std::wstring& error);
    // The pairs the worker needs, as one command-line tail.
    std::wstring WorkerArguments() const;
    static std::wstring Usage();
};
