// The records and values the host gets, with the plug-in's string allocations
// failing one after another from the first: a call that cannot make one of
// its strings answers E_OUTOFMEMORY, hands nothing over, writes its record,
// keeps no memory, and the next call gives the whole answer again. Driven
// through the registered ZelXsq.dll, whose imports of the string allocator
// the tap points at wrappers of its own.
#include "NamedCase.h"
#include "PluginTest.h"
#include "StringAllocationTap.h"
#include "TaskMemoryCounter.h"
#include "TestDir.h"
#include "XsqBuilder.h"
#include "ZelXsqDefs.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>

namespace {

// A count out-parameter starts at this; a value still there was not written.
const long kUntouched = 0x5E5E5E5E;
// A pointer out-parameter starts at this, so "left as it was" and "set to
// null" tell apart.
void* const kUnwritten = reinterpret_cast<void*>(0x5E17);

// The plug-in object of the test, with the file open for the per-file cases.
struct CTarget {
    ITvxPcObject2* object;
    ITvxPcFile* file;
};

// What one call gave; whatever it handed over is freed again, the host's way.
struct CAnswer {
    HRESULT hr = E_FAIL;
    void* pData = kUnwritten;
    long lCount = kUntouched;
    // Every string the answer should carry is there.
    bool bComplete = false;
};

struct CStringCase : CNamedCase<> {
    std::function<CAnswer(const CTarget&)> call;
    // Strings in a whole answer, each an allocation of its own.
    unsigned long ulStrings;
    // The count out-parameter after a failure (kUntouched where the method
    // has none or leaves it).
    long lCountOnFailure;
};

// Takes what a call handed over: whether it is whole, then frees it.
template <class T, class Whole, class Free>
void Take(CAnswer& a, T* handed, Whole whole, Free free)
{
    a.pData = handed;
    if (handed == kUnwritten || !handed)
        return;
    a.bComplete = whole(*handed);
    free(handed);
}

template <class T>
T* Unwritten()
{
    return static_cast<T*>(kUnwritten);
}

CAnswer PcInfo(const CTarget& t)
{
    CAnswer a;
    _ZEL_PCINFO* info = Unwritten<_ZEL_PCINFO>();
    a.hr = t.object->GetPcInfo(&info);
    Take(
        a, info, [](const _ZEL_PCINFO& r) { return r.m_Name && r.m_Version && r.m_Mfr && r.m_SrcName; },
        FreePcInfo);
    return a;
}

CAnswer FormatInfo(const CTarget& t)
{
    CAnswer a;
    _ZEL_FORMATINFO* formats = Unwritten<_ZEL_FORMATINFO>();
    a.hr = t.object->GetFormatInfo(&a.lCount, &formats);
    Take(
        a, formats, [&](const _ZEL_FORMATINFO& r) { return a.lCount == 1 && r.m_FormatName; },
        [](_ZEL_FORMATINFO* r) { FreeFormatInfo(r, 1); });
    return a;
}

CAnswer TrackInfo(const CTarget& t)
{
    CAnswer a;
    _ZEL_TRACKINFO* info = Unwritten<_ZEL_TRACKINFO>();
    a.hr = t.file->GetFileInfo(&info);
    Take(
        a, info,
        [](const _ZEL_TRACKINFO& r) {
            return r.m_SrcName && r.m_srcContentId && r.m_title && r.m_album && r.m_artist_principal;
        },
        FreeTrackInfo);
    return a;
}

std::function<CAnswer(const CTarget&)> Property(long id)
{
    return [id](const CTarget& t) {
        CAnswer a;
        VARIANT* values = Unwritten<VARIANT>();
        a.hr = t.file->GetPropertyById(id, &a.lCount, &values);
        Take(
            a, values, [&](const VARIANT& v) { return a.lCount == 1 && v.vt == VT_BSTR && v.bstrVal; },
            [&](VARIANT* v) { FreeVariants(v, a.lCount); });
        return a;
    };
}

const CStringCase kCases[] = {
    {"GetPcInfo", PcInfo, 4, kUntouched},
    {"GetFormatInfo", FormatInfo, 1, kUntouched},
    {"GetFileInfo", TrackInfo, 5, kUntouched},
    {"GetPropertyByIdTitle", Property(zelProp_title), 1, 0},
    {"GetPropertyByIdSrcName", Property(zelProp_srcName), 1, 0},
    {"GetPropertyByIdContentId", Property(zelProp_srcContentId), 1, 0},
};

// The error log as it is now, and whether a record with `text` was added
// after it (a log that shrank was moved to ".bak" and started anew).
class CErrorLogMark {
public:
    CErrorLogMark() : m_size(ReadAllBytes(PluginErrorLogPath()).size()) {}
    bool AddedSince(const std::string& text) const
    {
        const std::vector<unsigned char> bytes = ReadAllBytes(PluginErrorLogPath());
        const size_t from = bytes.size() >= m_size ? m_size : 0;
        return std::string(bytes.begin() + from, bytes.end()).find(text) != std::string::npos;
    }

private:
    size_t m_size;
};

class StringAllocationFailure : public TempDirTest, public ::testing::WithParamInterface<CStringCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CTaskMemoryCounter::Start()) << "COM refused the malloc spy";
        ASSERT_TRUE(CTaskMemoryCounter::CountEveryString()) << "the string cache cannot be turned off";
        // Freed strings must leave the count, or a leak could hide in the cache.
        const long before = CTaskMemoryCounter::Live();
        SysFreeString(SysAllocString(L"a string of some size"));
        ASSERT_EQ(CTaskMemoryCounter::Live(), before) << "a freed string is still counted";

        m_object.Reset(CreatePlugin<ITvxPcObject2>(IID_ITvxPcObject2));
        ASSERT_NE(m_object.Get(), nullptr);
        ASSERT_EQ(m_object->QueryInterface(IID_ITvxPcFile, m_file.PutVoid()), S_OK);
        const std::wstring path = m_dir.File(L"song.xsq");
        CXsqBuilder()
            .AddFrame(CXsqBuilder::AnsiFrame("TIT2", "A title"))
            .AddFrame(CXsqBuilder::AnsiFrame("TPE1", "An artist"))
            .AddFrame(CXsqBuilder::AnsiFrame("TALB", "An album"))
            .WriteTo(path);
        ASSERT_EQ(m_file->OpenPcFile(CTestBstr(path).Get(), zelOpen_readOnly), S_OK);

        m_module = GetModuleHandleW(L"ZelXsq.dll");
        ASSERT_NE(m_module, nullptr);
        std::string error;
        m_bTapped = true;
        ASSERT_TRUE(CStringAllocationTap::Install(m_module, error)) << error;
    }
    void TearDown() override
    {
        if (m_bTapped)
            CStringAllocationTap::Remove(m_module);
    }

    CTarget Target() const { return {m_object.Get(), m_file.Get()}; }

    win::CComPtr<ITvxPcObject2> m_object;
    win::CComPtr<ITvxPcFile> m_file;
    HMODULE m_module = nullptr;
    bool m_bTapped = false;
};

TEST_P(StringAllocationFailure, CallAnswersOutOfMemoryHandsNothingOverAndWorksAgain)
{
    const CStringCase& c = GetParam();
    // The first call sets up what a process does once (the log, the host's
    // classes), so the count of blocks stays still from here on.
    ASSERT_EQ(c.call(Target()).hr, S_OK);
    unsigned long ulFailed = 0;
    for (unsigned long ulFailAt = 1;; ++ulFailAt) {
        const long blocks = CTaskMemoryCounter::Live();
        const CErrorLogMark mark;
        CStringAllocationTap::FailAt(ulFailAt);
        const CAnswer answer = c.call(Target());
        const unsigned long ulCalls = CStringAllocationTap::Calls();
        CStringAllocationTap::FailAt(0);
        if (ulCalls < ulFailAt) {
            EXPECT_EQ(answer.hr, S_OK) << "with every string made";
            EXPECT_TRUE(answer.bComplete) << "with every string made";
            break;
        }
        ++ulFailed;
        const std::string what = "with string allocation " + std::to_string(ulFailAt) + " failing";
        EXPECT_EQ(answer.hr, E_OUTOFMEMORY) << what;
        EXPECT_EQ(answer.pData, nullptr) << what;
        EXPECT_EQ(answer.lCount, c.lCountOnFailure) << what;
        EXPECT_EQ(CTaskMemoryCounter::Live(), blocks) << what << ": task-memory blocks kept";
        EXPECT_TRUE(mark.AddedSince("] ::SysAllocString() failed.")) << what << ": no record in the error log";
        const CAnswer again = c.call(Target());
        EXPECT_EQ(again.hr, S_OK) << "the call after " << what;
        EXPECT_TRUE(again.bComplete) << "the call after " << what;
        ASSERT_LE(ulFailAt, 64u) << "the call still makes strings";
    }
    EXPECT_GE(ulFailed, c.ulStrings) << "fewer string allocations than strings in the answer";
    std::printf("%s: %lu string allocations, each failed once\n", c.name, ulFailed);
}

INSTANTIATE_TEST_SUITE_P(Calls, StringAllocationFailure, ::testing::ValuesIn(kCases), CaseName());

} // namespace
