// A process that writes error records into an error log of its own choosing
// through a log system it builds itself (the plug-in's is fixed to the
// machine's log and a 2 MiB limit): several of these at once show how the
// error log behaves between processes at a small limit.
#pragma once
#include <string>
#include <vector>

class CErrorLogWriter {
public:
    // "--path P --limit BYTES --count N [--threads T] [--start-event NAME]".
    bool Parse(const std::vector<std::wstring>& args, std::wstring& error);
    // Exit code: 0 when every record was handed over.
    int Run();

    // The text of one record, as the tests expect to find it.
    static std::string RecordText(unsigned long processId, unsigned thread, unsigned long sequence);

private:
    std::wstring m_path;
    unsigned long m_limit = 0x200000;
    unsigned long m_count = 100;
    unsigned m_threads = 1;
    std::wstring m_startEvent;
};
