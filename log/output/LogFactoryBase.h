// What every output factory does alike: a CLog per thread and a CErrorLog on
// a given channel. The concrete factories add only their channel.
#pragma once
#include "LogInterfaces.h"

namespace qxLogSys {
namespace Common {

class CLogFactoryBase : public CReference<IOutputLogSystemFactory> {
public:
    ILog* CreateLog(DWORD threadId, ILogIO* channel) override;
    ILog* CreateErrorLog(ILogIO* channel) override;
};

} // namespace Common
} // namespace qxLogSys
