#include "SharedObjectThread.h"
#include "AnswerShape.h"
#include "StressText.h"
#include "ZelResult.h"
#include <algorithm>

namespace {

// The host's property-definition stand-in defines 0x1100 to 0x12FF; 0x1105 is
// defined but not a property of the plug-in, 0x2000 is not defined at all.
const long kUnsupportedId = 0x1105;
const long kUndefinedId = 0x2000;
const HRESULT kHostRefusal = static_cast<HRESULT>(0x80041234);

const long kTextIds[] = {zelProp_title, zelProp_artist, zelProp_album};

std::string Result(const char* call, HRESULT hr, HRESULT expected)
{
    return Format("%s answered 0x%08lX, not 0x%08lX", call, static_cast<unsigned long>(hr),
        static_cast<unsigned long>(expected));
}

// A call the plug-in must refuse, and what it must leave behind.
struct CRefusal {
    const char* name;
    std::string (*call)(CHostCalls& calls, ITvxPcFile* file, const std::wstring& path);
};

std::string PropertyRefused(CHostCalls& calls, ITvxPcFile* file, long id, HRESULT expected)
{
    long count = -1;
    VARIANT* values = reinterpret_cast<VARIANT*>(1);
    const HRESULT hr = calls.Call(kGetPropertyById, [&] { return file->GetPropertyById(id, &count, &values); });
    std::string problem;
    if (hr != expected)
        problem = Result("GetPropertyById", hr, expected);
    else if (count != 0 || values != nullptr)
        problem = "GetPropertyById refused without clearing its out-parameters";
    if (values != reinterpret_cast<VARIANT*>(1))
        ReleaseValues(values, count);
    return problem;
}

const CRefusal kRefusals[] = {
    {"open while open",
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring& path) {
            BSTR name = SysAllocString(path.c_str());
            const HRESULT hr = calls.Call(kOpenPcFile, [&] { return file->OpenPcFile(name, zelOpen_readWrite); });
            SysFreeString(name);
            return hr == E_UNEXPECTED ? std::string() : Result("OpenPcFile", hr, E_UNEXPECTED);
        }},
    {"unsupported id",
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring&) {
            return PropertyRefused(calls, file, kUnsupportedId, ZEL_E_UNSUPPORTED_ID);
        }},
    {"undefined id",
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring&) {
            return PropertyRefused(calls, file, kUndefinedId, kHostRefusal);
        }},
    {"index out of range",
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring&) {
            long id = -1, count = -1;
            VARIANT* values = reinterpret_cast<VARIANT*>(1);
            const HRESULT hr = calls.Call(kGetPropertyByIndex,
                [&] { return file->GetPropertyByIndex(13, &id, &count, &values); });
            std::string problem;
            if (hr != E_INVALIDARG)
                problem = Result("GetPropertyByIndex", hr, E_INVALIDARG);
            else if (id != 0 || count != 0 || values != nullptr)
                problem = "GetPropertyByIndex refused without clearing its out-parameters";
            if (values != reinterpret_cast<VARIANT*>(1))
                ReleaseValues(values, count);
            return problem;
        }},
    {"read-only property",
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring&) {
            VARIANT value;
            value.vt = VT_I4;
            value.lVal = 5;
            const HRESULT hr = calls.Call(kPutPropertyById,
                [&] { return file->PutPropertyById(zelProp_duration, 1, &value); });
            return hr == ZEL_E_READ_ONLY ? std::string() : Result("PutPropertyById", hr, ZEL_E_READ_ONLY);
        }},
    {"title of the wrong type",
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring&) {
            VARIANT value;
            value.vt = VT_I4;
            value.lVal = 7;
            const HRESULT hr = calls.Call(kPutPropertyById,
                [&] { return file->PutPropertyById(zelProp_title, 1, &value); });
            return hr == E_INVALIDARG ? std::string() : Result("PutPropertyById", hr, E_INVALIDARG);
        }},
    {"null record",
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring&) {
            const HRESULT hr = calls.Call(kPutFileInfo, [&] { return file->PutFileInfo(nullptr); });
            return hr == E_POINTER ? std::string() : Result("PutFileInfo", hr, E_POINTER);
        }},
};

} // namespace

const CSharedObjectThread::COperation CSharedObjectThread::kOperations[] = {
    {"record read", 4, &CSharedObjectThread::ReadRecord},
    {"text read", 3, &CSharedObjectThread::ReadText},
    {"read by index", 3, &CSharedObjectThread::ReadByIndex},
    {"count read", 1, &CSharedObjectThread::ReadCount},
    {"record write", 2, &CSharedObjectThread::WriteRecord},
    {"title write", 2, &CSharedObjectThread::WriteTitle},
    {"CanRead", 3, &CSharedObjectThread::CheckReadability},
    {"refused call", 1, &CSharedObjectThread::CallRefused},
    {"description", 1, &CSharedObjectThread::Describe},
};
const size_t CSharedObjectThread::kOperationCount = sizeof kOperations / sizeof kOperations[0];

CSharedObjectThread::CSharedObjectThread(unsigned index, unsigned long seed, CStressContext& context,
    ITvxPcFile* file, ITvxPcObject* object, CThreadSlot& slot)
    : m_index(index), m_random(static_cast<uint32_t>(seed * 2654435761u + index * 40503u) | 1), m_context(context),
      m_file(file), m_object(object), m_slot(slot), m_done(kOperationCount, 0)
{
}

uint32_t CSharedObjectThread::Next()
{
    // xorshift32: cheap, and each thread repeats its own sequence for a seed.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    return m_random;
}

void CSharedObjectThread::Run()
{
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        CHostCalls calls(m_slot, m_context.clock);
        m_threadId = calls.ThreadId();
        unsigned total = 0;
        for (const COperation& op : kOperations)
            total += op.weight;
        WaitForSingleObject(m_context.start, INFINITE);
        while (!m_context.stop.load()) {
            unsigned pick = Next() % total;
            size_t i = 0;
            while (pick >= kOperations[i].weight)
                pick -= kOperations[i++].weight;
            m_operation = kOperations[i].name;
            (this->*kOperations[i].run)(calls);
            ++m_done[i];
        }
        std::copy(calls.Counts(), calls.Counts() + kMethodCount, m_calls);
    }
    if (SUCCEEDED(apartment))
        CoUninitialize();
}

void CSharedObjectThread::Fault(const char* operation, const std::string& what)
{
    m_context.violations.Add(Format("shared thread %u [%s] %s", m_index, Hex8(m_threadId).c_str(), operation), what);
}

void CSharedObjectThread::ReadRecord(CHostCalls& calls)
{
    const uint32_t frontier[kRegisterCount] = {m_context.ledger->Frontier(kTitleRegister),
        m_context.ledger->Frontier(kRecordRegister)};
    _ZEL_TRACKINFO* info = nullptr;
    const HRESULT hr = calls.Call(kGetFileInfo, [&] { return m_file->GetFileInfo(&info); });
    const uint32_t end = m_context.clock.Micros();
    if (hr != S_OK || !info) {
        Fault(m_operation, Result("GetFileInfo", hr, S_OK));
    } else if (RecordShape(info) != m_context.reference.record) {
        Fault(m_operation, "the record changed: " + Utf8(RecordShape(info)));
    } else if (!info->m_title || !info->m_artist_principal || !info->m_album) {
        Fault(m_operation, "a tag text is missing from the record");
    } else {
        const std::string problem = m_context.ledger->CheckRecord(info->m_title, info->m_artist_principal,
            info->m_album, frontier, end);
        if (!problem.empty())
            Fault(m_operation, problem);
    }
    ReleaseRecord(info);
}

void CSharedObjectThread::CheckText(long id, HRESULT hr, long count, const VARIANT* values, uint32_t frontier,
    uint32_t end)
{
    std::wstring text;
    if (hr != S_OK || !TextAnswer(count, values, text)) {
        Fault(m_operation, Format("property 0x%04lX answered 0x%08lX without one text", static_cast<unsigned long>(id),
            static_cast<unsigned long>(hr)));
        return;
    }
    const std::string problem = m_context.ledger->CheckRead(id == zelProp_title ? kTitleRegister : kRecordRegister,
        text, frontier, end);
    if (!problem.empty())
        Fault(m_operation, problem);
}

void CSharedObjectThread::ReadText(CHostCalls& calls)
{
    const long id = kTextIds[Next() % 3];
    const uint32_t frontier = m_context.ledger->Frontier(id == zelProp_title ? kTitleRegister : kRecordRegister);
    long count = 0;
    VARIANT* values = nullptr;
    const HRESULT hr = calls.Call(kGetPropertyById, [&] { return m_file->GetPropertyById(id, &count, &values); });
    CheckText(id, hr, count, values, frontier, m_context.clock.Micros());
    ReleaseValues(values, count);
}

void CSharedObjectThread::ReadByIndex(CHostCalls& calls)
{
    const long index = static_cast<long>(Next() % 13);
    const long expectedId = m_context.reference.idByIndex[index];
    const uint32_t frontier =
        m_context.ledger->Frontier(expectedId == zelProp_title ? kTitleRegister : kRecordRegister);
    long id = 0, count = 0;
    VARIANT* values = nullptr;
    const HRESULT hr = calls.Call(kGetPropertyByIndex,
        [&] { return m_file->GetPropertyByIndex(index, &id, &count, &values); });
    const uint32_t end = m_context.clock.Micros();
    if (id != expectedId)
        Fault(m_operation, Format("index %ld answered id 0x%04lX", index, static_cast<unsigned long>(id)));
    else if (IsTagText(id))
        CheckText(id, hr, count, values, frontier, end);
    else if (PropertyShape(hr, id, count, values) != m_context.reference.byIndex[index])
        Fault(m_operation, Format("index %ld changed: ", index) + Utf8(PropertyShape(hr, id, count, values)));
    ReleaseValues(values, count);
}

void CSharedObjectThread::ReadCount(CHostCalls& calls)
{
    long count = 0;
    const HRESULT hr = calls.Call(kGetPropertyCount, [&] { return m_file->GetPropertyCount(&count); });
    if (hr != S_OK || count != 13)
        Fault(m_operation, Format("GetPropertyCount answered 0x%08lX and %ld", static_cast<unsigned long>(hr), count));
}

void CSharedObjectThread::WriteRecord(CHostCalls& calls)
{
    if (!m_context.ledger->HasRoom(m_index))
        return ReadRecord(calls);
    const CTrackValue value = m_context.ledger->Begin(m_index, L'R');
    const std::wstring text = value.Text();
    _ZEL_TRACKINFO record = {};
    record.m_Size = sizeof record;
    record.m_title = SysAllocString(text.c_str());
    record.m_artist_principal = SysAllocString(text.c_str());
    record.m_album = SysAllocString(text.c_str());
    const HRESULT hr = calls.Call(kPutFileInfo, [&] { return m_file->PutFileInfo(&record); });
    m_context.ledger->End(value, hr == S_OK);
    SysFreeString(record.m_title);
    SysFreeString(record.m_artist_principal);
    SysFreeString(record.m_album);
    if (hr != S_OK)
        Fault(m_operation, Result("PutFileInfo", hr, S_OK));
}

void CSharedObjectThread::WriteTitle(CHostCalls& calls)
{
    if (!m_context.ledger->HasRoom(m_index))
        return ReadText(calls);
    const CTrackValue value = m_context.ledger->Begin(m_index, L'T');
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(value.Text().c_str());
    const HRESULT hr = calls.Call(kPutPropertyById, [&] { return m_file->PutPropertyById(zelProp_title, 1, &text); });
    m_context.ledger->End(value, hr == S_OK);
    VariantClear(&text);
    if (hr != S_OK)
        Fault(m_operation, Result("PutPropertyById", hr, S_OK));
}

void CSharedObjectThread::CheckReadability(CHostCalls& calls)
{
    const std::vector<CReadabilityCase>& cases = m_context.fixtures->ReadabilityCases();
    const CReadabilityCase& c = cases[Next() % cases.size()];
    BSTR name = SysAllocString(c.path.c_str());
    long answer = -1;
    const HRESULT hr = calls.Call(kCanRead, [&] { return m_object->CanRead(name, &answer); });
    SysFreeString(name);
    if (hr != c.hr || answer != c.answer)
        Fault(m_operation, Format("%s answered 0x%08lX and 0x%lX, not 0x%08lX and 0x%lX",
            Utf8(c.path.substr(c.path.find_last_of(L'\\') + 1)).c_str(), static_cast<unsigned long>(hr),
            static_cast<unsigned long>(answer), static_cast<unsigned long>(c.hr), static_cast<unsigned long>(c.answer)));
}

void CSharedObjectThread::CallRefused(CHostCalls& calls)
{
    const CRefusal& refusal = kRefusals[Next() % (sizeof kRefusals / sizeof kRefusals[0])];
    const std::string problem = refusal.call(calls, m_file, m_context.fixtures->SharedPath());
    if (!problem.empty())
        Fault(refusal.name, problem);
}

void CSharedObjectThread::Describe(CHostCalls& calls)
{
    _ZEL_PCINFO* info = nullptr;
    HRESULT hr = calls.Call(kGetPcInfo, [&] { return m_object->GetPcInfo(&info); });
    if (DescriptionShape(hr, info) != m_context.reference.description)
        Fault(m_operation, "GetPcInfo changed: " + Utf8(DescriptionShape(hr, info)));
    ReleaseDescription(info);
    long count = 0;
    _ZEL_FORMATINFO* formats = nullptr;
    hr = calls.Call(kGetFormatInfo, [&] { return m_object->GetFormatInfo(&count, &formats); });
    if (FormatShape(hr, count, formats) != m_context.reference.formats)
        Fault(m_operation, "GetFormatInfo changed: " + Utf8(FormatShape(hr, count, formats)));
    ReleaseFormats(formats, count);
}
