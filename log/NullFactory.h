// Output factory that discards everything: the default without configuration.
#pragma once
#include "LogInterfaces.h"

namespace qxLogSys {
namespace Null {

// CreateLog wraps the given channel in an ordinary CLog, so callers trace exactly as with a real
// output and need no special case.
class COutputLogSystemFactory : public Common::CReference<IOutputLogSystemFactory> {
public:
    // Holds no state and writes nothing, so Lock has nothing to guard and simply answers 0.
    class CNullIO : public Common::CReference<ILogIO> {
    public:
        long Lock() override { return 0; }
        long Unlock() override { return 0; }
        long WriteLine(const wchar_t*) override { return 0; }
        long Write(const wchar_t*) override { return 0; }
        void Flush() override {}
    };

    ILogIO* CreateLogIO(const wchar_t* name) override;
    ILog* CreateLog(DWORD threadId, ILogIO* channel) override;
    ILog* CreateErrorLog(ILogIO* channel) override;
};

} // namespace Null
} // namespace qxLogSys
