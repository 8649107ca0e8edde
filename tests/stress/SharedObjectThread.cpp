/*
 * Puts one plug-in file object, shared with other threads, under random load and checks the
 * answers while the file's content keeps changing. Run waits for the common start, then draws
 * weighted operations until the stop flag is set. Reads note a ledger frontier and the number of
 * finished reopens before the call and judge the answer against them afterwards; writes are
 * bracketed by the ledger's Begin and End. Reopen moves two shared counters around its close and
 * open, which lets FoundClosed tell an excusable E_UNEXPECTED from a wrong one. Failed checks go
 * through Fault into the shared violation log.
 */
#include "SharedObjectThread.h"
#include "AnswerShape.h"
#include "StressText.h"
#include "WinCom.h"
#include "WinVariant.h"
#include "ZelXsqProperties.h"
#include <algorithm>

namespace {

// The host's property-definition stand-in defines 0x1100 to 0x12FF; 0x1105 is
// defined but not a property of the plug-in, 0x2000 is not defined at all.
const long kUnsupportedId = 0x1105;
const long kUndefinedId = 0x2000;
const HRESULT kHostRefusal = static_cast<HRESULT>(0x80041234);

// ReadText picks from this list with a fixed modulus of 3, so a change of its length must be made
// there too.
const long kTextIds[] = {zelProp_title, zelProp_artist, zelProp_album};

// HRESULT is a signed long while %08lX takes an unsigned one, hence the casts; E_INVALIDARG prints
// as 0x80070057.
std::string Result(const char* call, HRESULT hr, HRESULT expected)
{
    return Format("%s answered 0x%08lX, not 0x%08lX", call, static_cast<unsigned long>(hr),
        static_cast<unsigned long>(expected));
}

// A call the plug-in must refuse with `expected`; `leftBehind` says what it
// failed to clear.
struct CRefusal {
    // Also the operation label under which CallRefused reports a fault of this case.
    const char* name;
    HRESULT expected;
    using Call = HRESULT (*)(CHostCalls& calls, ITvxPcFile* file, const std::wstring& path, std::string& leftBehind);
    // A plain function pointer, so the lambdas in kRefusals cannot capture; whatever they need has
    // to arrive as an argument.
    Call call;
};

HRESULT PropertyRefused(CHostCalls& calls, ITvxPcFile* file, long id, std::string& leftBehind)
{
    // Both out-parameters start with values a cleared answer cannot have, -1 and the address 1.
    // Had they started at 0 and null, a refusal that never touched them would look like one that
    // cleared them.
    long count = -1;
    VARIANT* values = reinterpret_cast<VARIANT*>(1);
    const HRESULT hr = calls.Call(kGetPropertyById, [&] { return file->GetPropertyById(id, &count, &values); });
    if (count != 0 || values != nullptr)
        leftBehind = "GetPropertyById refused without clearing its out-parameters";
    // The address 1 still in place means the call wrote no pointer, and releasing it would access
    // invalid memory. Any other pointer came from the call and is released here, even though the
    // call was refused.
    if (values != reinterpret_cast<VARIANT*>(1))
        ReleaseValues(values, count);
    return hr;
}

// Offers a single VT_I4 value. Such a VARIANT owns no memory, so it needs no clearing after the
// call.
HRESULT PutValue(CHostCalls& calls, ITvxPcFile* file, long id, long value)
{
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return calls.Call(kPutPropertyById, [&] { return file->PutPropertyById(id, 1, &v); });
}

// CallRefused draws from this table by its size, so a new entry is picked up without further
// change. An entry that expects E_UNEXPECTED is excused there when it answers S_OK during a
// reopen, which is meant for the open alone.
const CRefusal kRefusals[] = {
    {"open while open", E_UNEXPECTED,
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring& path, std::string&) {
            win::CBstr name(SysAllocString(path.c_str()));
            const HRESULT hr = calls.Call(kOpenPcFile, [&] { return file->OpenPcFile(name.Get(), zelOpen_readWrite); });
            name.Reset();
            return hr;
        }},
    {"unsupported id", ZEL_E_UNSUPPORTED_ID,
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring&, std::string& leftBehind) {
            return PropertyRefused(calls, file, kUnsupportedId, leftBehind);
        }},
    {"undefined id", kHostRefusal,
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring&, std::string& leftBehind) {
            return PropertyRefused(calls, file, kUndefinedId, leftBehind);
        }},
    {"index out of range", E_INVALIDARG,
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring&, std::string& leftBehind) {
            // As in PropertyRefused, the starting values differ from the cleared ones, here for
            // the id as well.
            long id = -1, count = -1;
            VARIANT* values = reinterpret_cast<VARIANT*>(1);
            // ZEL_PROPERTY_COUNT is one past the last index that ReadByIndex uses, so this probes
            // the exact upper bound.
            const HRESULT hr = calls.Call(kGetPropertyByIndex,
                [&] { return file->GetPropertyByIndex(ZEL_PROPERTY_COUNT, &id, &count, &values); });
            if (id != 0 || count != 0 || values != nullptr)
                leftBehind = "GetPropertyByIndex refused without clearing its out-parameters";
            if (values != reinterpret_cast<VARIANT*>(1))
                ReleaseValues(values, count);
            return hr;
        }},
    {"read-only property", ZEL_E_READ_ONLY,
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring&, std::string&) {
            return PutValue(calls, file, zelProp_duration, 5);
        }},
    {"title of the wrong type", E_INVALIDARG,
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring&, std::string&) {
            // WriteTitle stores the title as a VT_BSTR; the VT_I4 that PutValue sends must be
            // turned down, not converted.
            return PutValue(calls, file, zelProp_title, 7);
        }},
    {"null record", E_POINTER,
        [](CHostCalls& calls, ITvxPcFile* file, const std::wstring&, std::string&) {
            return calls.Call(kPutFileInfo, [&] { return file->PutFileInfo(nullptr); });
        }},
};

} // namespace

// A reopen closes the file for every other thread for a moment: rare, so
// that most calls find it open.
const CSharedObjectThread::COperation CSharedObjectThread::kOperations[] = {
    {"record read", 8, &CSharedObjectThread::ReadRecord},
    {"text read", 6, &CSharedObjectThread::ReadText},
    {"read by index", 6, &CSharedObjectThread::ReadByIndex},
    {"count read", 2, &CSharedObjectThread::ReadCount},
    {"record write", 4, &CSharedObjectThread::WriteRecord},
    {"title write", 4, &CSharedObjectThread::WriteTitle},
    {"CanRead", 6, &CSharedObjectThread::CheckReadability},
    {"refused call", 2, &CSharedObjectThread::CallRefused},
    {"description", 2, &CSharedObjectThread::Describe},
    {"reopen", 1, &CSharedObjectThread::Reopen},
};
const size_t CSharedObjectThread::kOperationCount = sizeof kOperations / sizeof kOperations[0];

// The index enters the seed so that threads of one run start from different values, while the same
// seed and index give the same start again. With seed 1, thread 1 starts from 2654476264 and
// thread 2 from 2654516767; larger products wrap to 32 bits. m_done holds one counter per entry of
// kOperations, in the same order.
CSharedObjectThread::CSharedObjectThread(unsigned index, unsigned long seed, CStressContext& context,
    ITvxPcFile* file, ITvxPcObject* object, CThreadSlot& slot)
    : m_index(index), m_mix(static_cast<uint32_t>(seed * 2654435761u + index * 40503u), kOperations, kOperationCount), m_context(context), m_file(file), m_object(object), m_slot(slot), m_done(kOperationCount, 0)
{
}

void CSharedObjectThread::Run()
{
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        // The inner scope destroys the call recorder before COM is shut down for this thread.
        CHostCalls calls(m_slot, m_context.clock);
        m_threadId = calls.ThreadId();
        WaitForSingleObject(m_context.start.Get(), INFINITE);
        // The flag is read only between operations, so one that has begun runs to its end: a write
        // still reaches the ledger's End, and a reopen still opens the file again.
        while (!m_context.stop.load()) {
            const size_t i = m_mix.Draw();
            // Set before the call because the checks pass m_operation to Fault. A write that falls
            // back to a read is therefore reported and counted as the write that was drawn.
            m_operation = kOperations[i].name;
            (this->*kOperations[i].run)(calls);
            ++m_done[i];
        }
        // The counts live in `calls`, which ends with this scope, so they are copied for Calls().
        std::copy(calls.Counts(), calls.Counts() + kMethodCount, m_calls);
    }
    // Only a successful CoInitializeEx, S_FALSE included, may be balanced by CoUninitialize.
    if (SUCCEEDED(apartment))
        CoUninitialize();
}

bool CSharedObjectThread::FoundClosed(HRESULT hr, unsigned long quiet)
{
    // `quiet` must be read before the call. If 3 reopens had finished by then and 3 have started
    // now, none overlapped the call and E_UNEXPECTED is a fault; if 4 have started, one was under
    // way or began meanwhile. That holds even when the fourth has finished by now.
    if (hr != E_UNEXPECTED || !Reopening(quiet))
        return false;
    // Counts on success, so a caller should ask only once for each answer.
    ++m_context.foundClosed;
    return true;
}

void CSharedObjectThread::Fault(const char* operation, const std::string& what)
{
    m_context.violations.Add(Format("shared thread %u [%s] %s", m_index, Hex8(m_threadId).c_str(), operation), what);
}

void CSharedObjectThread::ReadRecord(CHostCalls& calls)
{
    // Taken before the call, as `end` is taken after it, so that the two enclose the read. The
    // title has a register of its own because WriteTitle changes it alone, while artist and album
    // change only together in WriteRecord.
    const uint32_t frontier[kRegisterCount] = {m_context.ledger->Frontier(kTitleRegister),
        m_context.ledger->Frontier(kRecordRegister)};
    const unsigned long quiet = m_context.reopensFinished.load();
    _ZEL_TRACKINFO* info = nullptr;
    const HRESULT hr = calls.Call(kGetFileInfo, [&] { return m_file->GetFileInfo(&info); });
    const uint32_t end = m_context.clock.Micros();
    // A refusal that still hands out a record is not excused here; it falls to the next branch and
    // is reported.
    if (!info && FoundClosed(hr, quiet)) {
        // Closed for a moment by another thread.
    } else if (hr != S_OK || !info) {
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
    // Must come after the checks, which read the texts inside the record. It runs on every path,
    // also with null.
    FreeTrackInfo(info);
}

void CSharedObjectThread::CheckText(long id, HRESULT hr, long count, const VARIANT* values, uint32_t frontier,
    uint32_t end)
{
    std::wstring text;
    // From here on `text` holds the single string of the answer; without one there is nothing to
    // hold against the ledger.
    if (hr != S_OK || !TextAnswer(count, values, text)) {
        Fault(m_operation, Format("property 0x%04lX answered 0x%08lX without one text", static_cast<unsigned long>(id), static_cast<unsigned long>(hr)));
        return;
    }
    const std::string problem = m_context.ledger->CheckRead(id == zelProp_title ? kTitleRegister : kRecordRegister,
        text, frontier, end);
    if (!problem.empty())
        Fault(m_operation, problem);
}

void CSharedObjectThread::ReadText(CHostCalls& calls)
{
    const long id = kTextIds[m_mix.Next() % 3];
    const uint32_t frontier = m_context.ledger->Frontier(id == zelProp_title ? kTitleRegister : kRecordRegister);
    const unsigned long quiet = m_context.reopensFinished.load();
    long count = 0;
    VARIANT* values = nullptr;
    const HRESULT hr = calls.Call(kGetPropertyById, [&] { return m_file->GetPropertyById(id, &count, &values); });
    // Values returned beside a failure skip the excuse of a reopen: CheckText then reports them,
    // since hr is not S_OK.
    if (values || !FoundClosed(hr, quiet))
        CheckText(id, hr, count, values, frontier, m_context.clock.Micros());
    ReleaseValues(values, count);
}

void CSharedObjectThread::ReadByIndex(CHostCalls& calls)
{
    const long index = static_cast<long>(m_mix.Next() % ZEL_PROPERTY_COUNT);
    // The reference answers give the id before the call, so the frontier of the right register can
    // be taken in time. For a property that is no record text the frontier stays unused.
    const long expectedId = m_context.reference.idByIndex[index];
    const uint32_t frontier =
        m_context.ledger->Frontier(expectedId == zelProp_title ? kTitleRegister : kRecordRegister);
    const unsigned long quiet = m_context.reopensFinished.load();
    long id = 0, count = 0;
    VARIANT* values = nullptr;
    const HRESULT hr = calls.Call(kGetPropertyByIndex,
        [&] { return m_file->GetPropertyByIndex(index, &id, &count, &values); });
    const uint32_t end = m_context.clock.Micros();
    // The order of these tests matters: the id is confirmed first because the later ones choose by
    // it. Record texts change with each write and go to the ledger; the other properties must keep
    // the shape they had before the threads started.
    if (!values && FoundClosed(hr, quiet)) {
        // Closed for a moment by another thread.
    } else if (id != expectedId)
        Fault(m_operation, Format("index %ld answered id 0x%04lX", index, static_cast<unsigned long>(id)));
    else if (IsRecordText(id))
        CheckText(id, hr, count, values, frontier, end);
    else if (PropertyShape(hr, id, count, values) != m_context.reference.byIndex[index])
        Fault(m_operation, Format("index %ld changed: ", index) + Utf8(PropertyShape(hr, id, count, values)));
    ReleaseValues(values, count);
}

void CSharedObjectThread::ReadCount(CHostCalls& calls)
{
    const unsigned long quiet = m_context.reopensFinished.load();
    long count = 0;
    const HRESULT hr = calls.Call(kGetPropertyCount, [&] { return m_file->GetPropertyCount(&count); });
    if (FoundClosed(hr, quiet))
        return;
    if (hr != S_OK || count != ZEL_PROPERTY_COUNT)
        Fault(m_operation, Format("GetPropertyCount answered 0x%08lX and %ld", static_cast<unsigned long>(hr), count));
}

void CSharedObjectThread::WriteRecord(CHostCalls& calls)
{
    // With no room left for another write the thread goes on as a reader, so the load does not
    // stop.
    if (!m_context.ledger->HasRoom(m_index))
        return ReadRecord(calls);
    const CTrackValue value = m_context.ledger->Begin(m_index, L'R');
    // The same text goes into title, artist and album, and ReadRecord hands all three to the
    // ledger together.
    const std::wstring text = value.Text();
    win::CBstr title(SysAllocString(text.c_str())), artist(SysAllocString(text.c_str())),
        album(SysAllocString(text.c_str()));
    _ZEL_TRACKINFO record = {};
    record.m_Size = sizeof record;
    // The record only borrows these strings; the CBstr objects keep ownership and must outlive the
    // call.
    record.m_title = title.Get();
    record.m_artist_principal = artist.Get();
    record.m_album = album.Get();
    const unsigned long quiet = m_context.reopensFinished.load();
    const HRESULT hr = calls.Call(kPutFileInfo, [&] { return m_file->PutFileInfo(&record); });
    // Each Begin needs its End, also after a refusal, which is passed on as false.
    m_context.ledger->End(value, hr == S_OK);
    title.Reset();
    artist.Reset();
    album.Reset();
    if (hr != S_OK && !FoundClosed(hr, quiet))
        Fault(m_operation, Result("PutFileInfo", hr, S_OK));
}

void CSharedObjectThread::WriteTitle(CHostCalls& calls)
{
    // The fallback may read any of the three texts, not just the title.
    if (!m_context.ledger->HasRoom(m_index))
        return ReadText(calls);
    const CTrackValue value = m_context.ledger->Begin(m_index, L'T');
    win::CVariant text;
    text->vt = VT_BSTR;
    text->bstrVal = SysAllocString(value.Text().c_str());
    const unsigned long quiet = m_context.reopensFinished.load();
    const HRESULT hr = calls.Call(kPutPropertyById, [&] { return m_file->PutPropertyById(zelProp_title, 1, text.Get()); });
    m_context.ledger->End(value, hr == S_OK);
    text.Reset();
    if (hr != S_OK && !FoundClosed(hr, quiet))
        Fault(m_operation, Result("PutPropertyById", hr, S_OK));
}

void CSharedObjectThread::CheckReadability(CHostCalls& calls)
{
    const std::vector<CReadabilityCase>& cases = m_context.fixtures->ReadabilityCases();
    // The list must not be empty, or the modulus would divide by zero.
    const CReadabilityCase& c = cases[m_mix.Next() % cases.size()];
    win::CBstr name(SysAllocString(c.path.c_str()));
    // An answer left untouched shows up in the message as 0xFFFFFFFF.
    long answer = -1;
    const HRESULT hr = calls.Call(kCanRead, [&] { return m_object->CanRead(name.Get(), &answer); });
    name.Reset();
    // CanRead goes to the plug-in object and not to the shared file, so no reopen can excuse a
    // different answer. The message names the file by what follows the last backslash.
    if (hr != c.hr || answer != c.answer)
        Fault(m_operation, Format("%s answered 0x%08lX and 0x%lX, not 0x%08lX and 0x%lX", Utf8(c.path.substr(c.path.find_last_of(L'\\') + 1)).c_str(), static_cast<unsigned long>(hr), static_cast<unsigned long>(answer), static_cast<unsigned long>(c.hr), static_cast<unsigned long>(c.answer)));
}

void CSharedObjectThread::CallRefused(CHostCalls& calls)
{
    const CRefusal& refusal = kRefusals[m_mix.Next() % (sizeof kRefusals / sizeof kRefusals[0])];
    const unsigned long quiet = m_context.reopensFinished.load();
    std::string leftBehind;
    const HRESULT hr = refusal.call(calls, m_file, m_context.fixtures->SharedPath(), leftBehind);
    // Closed by a reopen, every call finds no file; and an open then opens it.
    if (FoundClosed(hr, quiet) || (hr == S_OK && refusal.expected == E_UNEXPECTED && Reopening(quiet)))
        return;
    // What was left behind is looked at only when the code itself is right, so one call gives at
    // most one fault.
    if (hr != refusal.expected)
        Fault(refusal.name, Result(refusal.name, hr, refusal.expected));
    else if (!leftBehind.empty())
        Fault(refusal.name, leftBehind);
}

void CSharedObjectThread::Describe(CHostCalls& calls)
{
    _ZEL_PCINFO* info = nullptr;
    HRESULT hr = calls.Call(kGetPcInfo, [&] { return m_object->GetPcInfo(&info); });
    // The description does not depend on the open file, so it must match the reference at any
    // moment, reopens included.
    if (DescriptionShape(hr, info) != m_context.reference.description)
        Fault(m_operation, "GetPcInfo changed: " + Utf8(DescriptionShape(hr, info)));
    FreePcInfo(info);
    long count = 0;
    _ZEL_FORMATINFO* formats = nullptr;
    hr = calls.Call(kGetFormatInfo, [&] { return m_object->GetFormatInfo(&count, &formats); });
    if (FormatShape(hr, count, formats) != m_context.reference.formats)
        Fault(m_operation, "GetFormatInfo changed: " + Utf8(FormatShape(hr, count, formats)));
    FreeFormatInfo(formats, count);
}

void CSharedObjectThread::Reopen(CHostCalls& calls)
{
    // Raised before the close, as the other counter is raised after the open, so that the whole
    // closed period lies between them. Either step in the wrong place would make FoundClosed
    // report a rightful E_UNEXPECTED of another thread as a fault.
    ++m_context.reopensStarted;
    const HRESULT closed = calls.Call(kClosePcFile, [&] { return m_file->ClosePcFile(); });
    win::CBstr name(SysAllocString(m_context.fixtures->SharedPath().c_str()));
    const HRESULT opened = calls.Call(kOpenPcFile, [&] { return m_file->OpenPcFile(name.Get(), zelOpen_readWrite); });
    name.Reset();
    ++m_context.reopensFinished;
    // Two reopens may overlap, so the file can already be closed here; S_OK is demanded in that
    // case too.
    if (closed != S_OK)
        Fault(m_operation, Result("ClosePcFile", closed, S_OK));
    // Another thread may have opened it again first; open it is either way.
    if (opened != S_OK && opened != E_UNEXPECTED)
        Fault(m_operation, Result("OpenPcFile", opened, S_OK));
}
