// Output factory whose channel writes to the debugger output. The debugger
// output has no lock, so pieces of lines of different threads can mix.
#pragma once
#include "LogFactoryBase.h"

namespace qxLogSys {
namespace Ods {

class COutputLogSystemFactory : public Common::CLogFactoryBase {
public:
    class COutputDebugStringIO : public Common::CReference<ILogIO> {
    public:
        long Lock() override { return 0; }
        long Unlock() override { return 0; }
        long WriteLine(const wchar_t* text) override;
        long Write(const wchar_t* text) override;
        void Flush() override {}
    };

    ILogIO* CreateLogIO(const wchar_t* name) override;
};

} // namespace Ods
} // namespace qxLogSys
