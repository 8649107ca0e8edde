// The kit's registry names are the ones the plug-in reads: a host that puts
// its external log module where ZEL_LOG_MODULE_KEY and ZEL_LOG_MODULE_VALUE
// say gets the version query's failures through ZEL_LOG_MODULE_ENTRY. The
// module stays loaded for the process, so each test runs in one of its own,
// in a throw-away prefix (it writes HKEY_LOCAL_MACHINE).
#include "ZelXsqDefs.h"
#include "PluginTest.h"
#include "TestDir.h"
#include <fstream>

namespace {

class KitLogModule : public TempDirTest {};

std::vector<std::string> Lines(const std::wstring& path)
{
    std::ifstream in(Wide2Utf8(path).c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(KitLogModule, ModuleNamedWhereTheKitSaysGetsTheVersionQueryFailures)
{
    const std::wstring output = m_dir.File(L"vtvxlog.txt");
    CScopedEnv file(L"ZEL_VTVXLOG_FILE", output);
    CScopedEnv failing(L"ZEL_HOST_SYSINFO_CREATE_HR", L"0x80004005");
    const std::wstring module = BinDir() + L"\\vtvxlog.dll";
    CScopedRegValue value(HKEY_LOCAL_MACHINE, Narrow2Wide(ZEL_LOG_MODULE_KEY), Narrow2Wide(ZEL_LOG_MODULE_VALUE),
        REG_SZ, module.c_str(), static_cast<DWORD>((module.size() + 1) * sizeof(wchar_t)));

    ITvxPcObject* object = CreatePlugin<ITvxPcObject>(IID_ITvxPcObject);
    ASSERT_NE(object, nullptr);
    _ZEL_PCINFO* info = nullptr;
    EXPECT_EQ(object->GetPcInfo(&info), E_FAIL);
    EXPECT_EQ(info, nullptr);
    object->Release();

    EXPECT_EQ(Lines(output), std::vector<std::string>{"format=spTvxSysInfo.CoCreateInstance(__uuidof(TvxSysInfo)) is failed %x|"
                                                      "spTvxSysInfo.CoCreateInstance(__uuidof(TvxSysInfo)) is failed 80004005"});
    // The plug-in found the module's export by the kit's entry name.
    HMODULE loaded = GetModuleHandleW(L"vtvxlog.dll");
    ASSERT_NE(loaded, nullptr);
    ZelLogModuleEntry entry = reinterpret_cast<ZelLogModuleEntry>(
        reinterpret_cast<void*>(GetProcAddress(loaded, ZEL_LOG_MODULE_ENTRY)));
    EXPECT_NE(entry, nullptr);
}

} // namespace
