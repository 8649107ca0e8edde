// Output factory that discards everything: the default without configuration.
#pragma once
#include "LogFactoryBase.h"

namespace qxLogSys {
namespace Null {

class COutputLogSystemFactory : public Common::CLogFactoryBase {
public:
    class CNullIO : public Common::CReference<ILogIO> {
    public:
        long Lock() override { return 0; }
        long Unlock() override { return 0; }
        long WriteLine(const wchar_t*) override { return 0; }
        long Write(const wchar_t*) override { return 0; }
        void Flush() override {}
    };

    ILogIO* CreateLogIO(const wchar_t* name) override;
};

} // namespace Null
} // namespace qxLogSys
