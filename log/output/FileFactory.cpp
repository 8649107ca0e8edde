/*
 * Gives each new file channel the autoflush flag and location stored at construction; a null
 * location is stored as empty text.
 */
#include "FileFactory.h"
#include "FileIO.h"
#include <new>

namespace qxLogSys {
namespace File {

COutputLogSystemFactory::COutputLogSystemFactory(bool autoflush, const wchar_t* location)
    : m_bAutoflush(autoflush), m_strLocation(location ? location : L"")
{
}

ILogIO* COutputLogSystemFactory::CreateLogIO(const wchar_t* name)
{
    return new (std::nothrow) CFileIO(name, m_bAutoflush, m_strLocation.c_str());
}

} // namespace File
} // namespace qxLogSys
