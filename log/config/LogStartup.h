// The module's log systems: built once at the first entry into the module,
// released at unload.
#pragma once
#include "LogSys.h"
#include "QxdLog.h"

// The main log system "ZelXsq"; null before ZelLogStartUp.
qxLogSys::CLogSys* ZelMainLogSystem();
// Builds the log systems, sets the two trace switches and makes the main log
// system the current IQxdLog; runs once per load, at the first call into an
// export (reading the configuration loads a COM server, which must not
// happen under the loader lock). When memory runs out on the way, that call
// goes on without a log and the next call tries again. Never throws.
void ZelLogStartUp();
// Releases the log systems in reverse order of construction.
void ZelLogShutDown();
