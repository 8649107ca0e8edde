/*
 * Drives one plug-in object over one file and checks its answers against a model of the file's
 * three texts, m_expected. Run creates the object, opens the file and draws weighted operations
 * until the run stops or an open fails. A write changes the model only when it is answered with
 * S_OK, and reads are compared with it. Each successful open reads the whole record, so what
 * survived the last close is checked as well. Faults are added to the shared context and the
 * thread carries on where it can.
 */
#include "SeparateObjectThread.h"
#include "AnswerShape.h"
#include "StressText.h"
#include "WinCom.h"
#include "WinVariant.h"
#include "ZelXsqDefs.h"
#include <algorithm>

namespace {

// The ids, the names, FieldOf and m_expected share one index: 0 title, 1 artist, 2 album. A change
// of order must be made in all of them.
const long kFieldIds[3] = {zelProp_title, zelProp_artist, zelProp_album};
const char* const kFieldNames[3] = {"title", "artist", "album"};

// Points into the record itself, so the same call serves to fill a record and to read one.
BSTR* FieldOf(_ZEL_TRACKINFO& record, int field)
{
    BSTR* fields[3] = {&record.m_title, &record.m_artist_principal, &record.m_album};
    return fields[field];
}

} // namespace

// The weights add up to 11, so about one draw in 11 reopens the file. A pick of 4 passes reopen (4
// - 1 = 3) and record write (3 - 2 = 1) and lands on field write, as 1 is below 2.
const CSeparateObjectThread::COperation CSeparateObjectThread::kOperations[] = {
    {"reopen", 1, &CSeparateObjectThread::Reopen},
    {"record write", 2, &CSeparateObjectThread::WriteRecord},
    {"field write", 2, &CSeparateObjectThread::WriteField},
    {"field read", 3, &CSeparateObjectThread::ReadField},
    {"record read", 3, &CSeparateObjectThread::ReadRecord},
};
const size_t CSeparateObjectThread::kOperationCount = sizeof kOperations / sizeof kOperations[0];

// The sum wraps at 32 bits by design of unsigned arithmetic. With k + 1 the first thread's number
// counts too, so threads of one run seed get different sums. The fixtures must already be set in
// the context and have a path for k.
CSeparateObjectThread::CSeparateObjectThread(int k, unsigned long seed, CStressContext& context, CThreadSlot& slot)
    : m_k(k), m_mix(static_cast<uint32_t>(seed * 2246822519u + (k + 1) * 3266489917u), kOperations, kOperationCount), m_context(context), m_slot(slot), m_path(context.fixtures->SeparatePath(k)), m_done(kOperationCount, 0)
{
    for (CText& text : m_expected)
        text.text = CFixtureFiles::SeparateInitialText(k);
}

// m_operation labels the message, so it has to be set before the step that may fail.
void CSeparateObjectThread::Fault(const std::string& what)
{
    m_context.violations.Add(Format("separate thread %d [%s] %s", m_k, Hex8(m_threadId).c_str(), m_operation), what);
}

void CSeparateObjectThread::Run()
{
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        // This block ends before CoUninitialize, so the object is released and the call counter
        // gone while COM is still up.
        CHostCalls calls(m_slot, m_context.clock);
        m_threadId = calls.ThreadId();
        WaitForSingleObject(m_context.start.Get(), INFINITE);
        // Objects are made by all threads at once, as hosts do.
        HRESULT hr = calls.Create(IID_ITvxPcFile, reinterpret_cast<void**>(&m_file));
        if (FAILED(hr) || !m_file) {
            Fault(Format("CoCreateInstance answered 0x%08lX", static_cast<unsigned long>(hr)));
            // Cleared so that the release below is skipped.
            m_file = nullptr;
        } else if (FAILED(m_file->QueryInterface(IID_ITvxPcObject, reinterpret_cast<void**>(&m_object)))) {
            Fault("no ITvxPcObject");
        } else if (Open(calls, zelOpen_readWrite)) {
            // A file that cannot be opened again ends this thread, not the run.
            while (!m_context.stop.load() && m_flag != 0) {
                const size_t i = m_mix.Draw();
                m_operation = kOperations[i].name;
                (this->*kOperations[i].run)(calls);
                ++m_done[i];
            }
            m_operation = "end";
            const HRESULT closed = calls.Call(kClosePcFile, [&] { return m_file->ClosePcFile(); });
            if (closed != S_OK)
                Fault(Format("ClosePcFile answered 0x%08lX", static_cast<unsigned long>(closed)));
        }
        // This reference goes first, because ReleaseLast expects m_file to hold the last one.
        if (m_object)
            m_object->Release();
        if (m_file && !calls.ReleaseLast(m_file))
            Fault("the object outlived its last release");
        // Copied after the final release so that it is counted too, and before calls goes out of
        // scope.
        std::copy(calls.Counts(), calls.Counts() + kMethodCount, m_calls);
    }
    // S_FALSE also counts as success here, and it too needs its CoUninitialize.
    if (SUCCEEDED(apartment))
        CoUninitialize();
}

bool CSeparateObjectThread::Open(CHostCalls& calls, long flag)
{
    win::CBstr name(SysAllocString(m_path.c_str()));
    const HRESULT hr = calls.Call(kOpenPcFile, [&] { return m_file->OpenPcFile(name.Get(), flag); });
    name.Reset();
    // Zero stands for "not open" and ends the loop in Run, so neither open flag may be zero. The
    // writes also look here to know which answer to expect.
    m_flag = hr == S_OK ? flag : 0;
    if (hr != S_OK) {
        Fault(Format("OpenPcFile answered 0x%08lX", static_cast<unsigned long>(hr)));
        return false;
    }
    // What the file holds now is what this thread wrote last.
    ReadRecord(calls);
    return true;
}

void CSeparateObjectThread::Reopen(CHostCalls& calls)
{
    const HRESULT closed = calls.Call(kClosePcFile, [&] { return m_file->ClosePcFile(); });
    if (closed != S_OK)
        Fault(Format("ClosePcFile answered 0x%08lX", static_cast<unsigned long>(closed)));
    // Closed, the file is free for CanRead.
    win::CBstr name(SysAllocString(m_path.c_str()));
    long answer = -1;
    const HRESULT hr = calls.Call(kCanRead, [&] { return m_object->CanRead(name.Get(), &answer); });
    name.Reset();
    if (hr != S_OK || answer != zelCanRead_readable)
        Fault(Format("CanRead of the closed file answered 0x%08lX and 0x%lX", static_cast<unsigned long>(hr),
            static_cast<unsigned long>(answer)));
    // About one reopen in four is read-only. Until the next reopen, writes must then be refused
    // and the model stays as it is.
    Open(calls, m_mix.Next() % 4 == 0 ? zelOpen_readOnly : zelOpen_readWrite);
}

// Draws the next state of one text. The sequence number rises with each text made, so no two are
// alike and a stale value shows up when read back.
CSeparateObjectThread::CText CSeparateObjectThread::NewText()
{
    CText text;
    // Now and then a text is removed rather than replaced.
    text.present = m_mix.Next() % 6 != 0;
    if (text.present) {
        CTrackValue value;
        value.kind = L'R';
        value.thread = static_cast<unsigned>(m_k);
        value.sequence = ++m_written;
        text.text = L"S" + value.Text();
    }
    return text;
}

void CSeparateObjectThread::WriteRecord(CHostCalls& calls)
{
    // Braces evaluate from left to right, so the sequence numbers rise from title to album.
    CText texts[3] = {NewText(), NewText(), NewText()};
    win::CBstr owned[3];
    _ZEL_TRACKINFO record = {};
    record.m_Size = sizeof record;
    for (int f = 0; f < 3; ++f) {
        // The record only borrows the strings; owned keeps them alive until the call has returned.
        // A null pointer stands for a removed text.
        owned[f].Reset(texts[f].present ? SysAllocString(texts[f].text.c_str()) : nullptr);
        *FieldOf(record, f) = owned[f].Get();
    }
    const HRESULT hr = calls.Call(kPutFileInfo, [&] { return m_file->PutFileInfo(&record); });
    for (win::CBstr& text : owned)
        text.Reset();
    const HRESULT expected = m_flag == zelOpen_readOnly ? ZEL_E_READ_ONLY : S_OK;
    if (hr != expected)
        Fault(Format("PutFileInfo answered 0x%08lX, not 0x%08lX", static_cast<unsigned long>(hr),
            static_cast<unsigned long>(expected)));
    if (hr == S_OK)
        std::copy(texts, texts + 3, m_expected);
}

void CSeparateObjectThread::WriteField(CHostCalls& calls)
{
    const int field = static_cast<int>(m_mix.Next() % 3);
    const CText text = NewText();
    win::CVariant value;
    value->vt = VT_BSTR;
    value->bstrVal = text.present ? SysAllocString(text.text.c_str()) : nullptr;
    // A null value removes the text.
    const HRESULT hr = calls.Call(kPutPropertyById,
        [&] { return m_file->PutPropertyById(kFieldIds[field], 1, text.present ? value.Get() : nullptr); });
    value.Reset();
    const HRESULT expected = m_flag == zelOpen_readOnly ? ZEL_E_READ_ONLY : S_OK;
    if (hr != expected)
        Fault(Format("PutPropertyById of the %s answered 0x%08lX, not 0x%08lX", kFieldNames[field],
            static_cast<unsigned long>(hr), static_cast<unsigned long>(expected)));
    // Only this field moves on; the other two must still read back as before, which the next
    // record read shows.
    if (hr == S_OK)
        m_expected[field] = text;
}

void CSeparateObjectThread::ReadField(CHostCalls& calls)
{
    const int field = static_cast<int>(m_mix.Next() % 3);
    // Starting at -1 makes a count the plug-in never set fail the check for a removed text, which
    // wants 0.
    long count = -1;
    VARIANT* values = nullptr;
    const HRESULT hr = calls.Call(kGetPropertyById,
        [&] { return m_file->GetPropertyById(kFieldIds[field], &count, &values); });
    const CText& expected = m_expected[field];
    std::wstring text;
    // TextAnswer is asked only after S_OK; otherwise text stays empty and is reported so.
    if (expected.present && (hr != S_OK || !TextAnswer(count, values, text) || text != expected.text))
        Fault(Format("the %s read back as 0x%08lX \"%s\", not \"%s\"", kFieldNames[field],
            static_cast<unsigned long>(hr), Utf8(text).c_str(), Utf8(expected.text).c_str()));
    if (!expected.present && (hr != ZEL_E_NO_VALUE || count != 0 || values))
        Fault(Format("the removed %s read back as 0x%08lX", kFieldNames[field], static_cast<unsigned long>(hr)));
    ReleaseValues(values, count);
}

void CSeparateObjectThread::ReadRecord(CHostCalls& calls)
{
    _ZEL_TRACKINFO* info = nullptr;
    const HRESULT hr = calls.Call(kGetFileInfo, [&] { return m_file->GetFileInfo(&info); });
    if (hr != S_OK || !info) {
        Fault(Format("GetFileInfo answered 0x%08lX", static_cast<unsigned long>(hr)));
        FreeTrackInfo(info);
        return;
    }
    // The audio values and sizes never change: the first record sets them.
    if (m_recordShape.empty())
        m_recordShape = RecordShape(info);
    // The first record is compared with itself and passes. The shape is kept across reopens, so
    // later ones are held against the file as it was first opened.
    if (RecordShape(info) != m_recordShape)
        Fault("the record changed: " + Utf8(RecordShape(info)));
    for (int f = 0; f < 3; ++f) {
        const BSTR got = *FieldOf(*info, f);
        const CText& expected = m_expected[f];
        // A removed text must come back as a null pointer; an empty string is a fault.
        const bool same = expected.present ? got && expected.text == got : !got;
        if (!same)
            Fault(Format("the record's %s is %s, not %s", kFieldNames[f], Utf8(TextOrMark(got)).c_str(),
                expected.present ? Utf8(expected.text).c_str() : "(null)"));
    }
    FreeTrackInfo(info);
}
