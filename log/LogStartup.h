// The module's log systems: built once at the first entry into the module,
// released at unload.
#pragma once
#include "LogSys.h"
#include "QxdLog.h"

namespace qxLogSys {

// The fallback log system "QxdUtil": no configuration, no error log.
CLogSys* GetFallbackLogSystem();

} // namespace qxLogSys

// The main log system "ZelXsq"; null before ZelLogStartUp.
qxLogSys::CLogSys* ZelMainLogSystem();
// Builds the main log system and makes it current; runs once per load.
void ZelLogStartUp();
// Releases the log systems in reverse order of construction.
void ZelLogShutDown();
