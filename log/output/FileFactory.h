// Output factory whose channels are log files (CFileIO).
#pragma once
#include "LogFactoryBase.h"
#include <string>

namespace qxLogSys {
namespace File {

class COutputLogSystemFactory : public Common::CLogFactoryBase {
public:
    COutputLogSystemFactory(bool autoflush, const wchar_t* location);

    ILogIO* CreateLogIO(const wchar_t* name) override;

    bool GetAutoflush() const { return m_bAutoflush; }
    const std::wstring& GetLocation() const { return m_strLocation; }

private:
    bool m_bAutoflush;
    std::wstring m_strLocation;
};

} // namespace File
} // namespace qxLogSys
