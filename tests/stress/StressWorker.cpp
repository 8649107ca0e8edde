/*
 * Drives one plug-in file object from many threads, and more objects from a thread each, then
 * compares what is left in the files with what was written. Run owns the fixtures and the write
 * ledger and lends them to the threads through m_context, which also carries the clock, the start
 * event, the stop flag and the fault log. Control goes from OpenShared, which records
 * single-threaded answers, to RunThreads, CloseShared, ReleaseShared, CheckFinalFiles and Collect.
 * The shared object must be closed and released before its file is read back through a new one.
 * Faults are logged rather than thrown, so one run can list several.
 */
#include "StressWorker.h"
#include "AnswerShape.h"
#include "HostCalls.h"
#include "SeparateObjectThread.h"
#include "SharedObjectThread.h"
#include "StressText.h"
#include "Watchdog.h"
#include "WinCom.h"
#include "ZelXsqDefs.h"
#include <cstdio>
#include <memory>
#include <thread>

// Pairs a separate thread's file with the texts it expects there. The texts are borrowed from the
// thread object, which m_separateThreads keeps alive until the worker is destroyed.
struct CSeparateExpectation {
    std::wstring path;
    const CSeparateObjectThread::CText* texts;
};

namespace {

// Same order as the text arrays filled in ReadBack and CloseShared; the index f ties them
// together.
const char* const kFieldNames[3] = {"title", "artist", "album"};

} // namespace

CStressWorker::CStressWorker(const CStressOptions& options) : m_options(options)
{
}

// Defined here, where the thread types are complete: the header only forward-declares them, and
// unique_ptr needs the full type to delete one.
CStressWorker::~CStressWorker() = default;

void CStressWorker::Fault(const std::string& where, const std::string& what)
{
    m_context.violations.Add(where, what);
}

// Runs while no other thread exists, so the stored answers are free of interference. Only an
// unexpected initial record ends it at once; later mismatches are logged and the remaining checks
// still run.
bool CStressWorker::TakeReference(CHostCalls& calls, ITvxPcFile* file, ITvxPcObject* object)
{
    CReferenceAnswers& reference = m_context.reference;
    _ZEL_TRACKINFO* info = nullptr;
    HRESULT hr = calls.Call(kGetFileInfo, [&] { return file->GetFileInfo(&info); });
    const std::wstring initial = CTrackValue::Initial().Text();
    const bool whole = hr == S_OK && info && info->m_title && initial == info->m_title && info->m_artist_principal &&
        initial == info->m_artist_principal && info->m_album && initial == info->m_album;
    if (whole)
        reference.record = RecordShape(info);
    // Must follow RecordShape, which reads the record. It is also reached when the call failed and
    // info is still null.
    FreeTrackInfo(info);
    if (!whole) {
        Fault("before the threads", "the shared file does not read back as made");
        return false;
    }
    for (long index = 0; index < ZEL_PROPERTY_COUNT; ++index) {
        long id = 0, count = 0;
        VARIANT* values = nullptr;
        hr = calls.Call(kGetPropertyByIndex, [&] { return file->GetPropertyByIndex(index, &id, &count, &values); });
        reference.idByIndex[index] = id;
        // For ids that IsRecordText picks out, only the id is kept, with no shape to compare
        // against.
        if (!IsRecordText(id))
            reference.byIndex[index] = PropertyShape(hr, id, count, values);
        if (hr != S_OK)
            Fault("before the threads", Format("index %ld answered 0x%08lX", index, static_cast<unsigned long>(hr)));
        ReleaseValues(values, count);
    }
    _ZEL_PCINFO* description = nullptr;
    hr = calls.Call(kGetPcInfo, [&] { return object->GetPcInfo(&description); });
    reference.description = DescriptionShape(hr, description);
    FreePcInfo(description);
    long count = 0;
    _ZEL_FORMATINFO* formats = nullptr;
    hr = calls.Call(kGetFormatInfo, [&] { return object->GetFormatInfo(&count, &formats); });
    reference.formats = FormatShape(hr, count, formats);
    FreeFormatInfo(formats, count);
    // Alone first: each file's answer as documented.
    for (const CReadabilityCase& c : m_context.fixtures->ReadabilityCases()) {
        win::CBstr name(SysAllocString(c.path.c_str()));
        // Starts at -1 so that a call which leaves the answer unset does not pass for an answer of
        // 0.
        long answer = -1;
        hr = calls.Call(kCanRead, [&] { return object->CanRead(name.Get(), &answer); });
        name.Reset();
        if (hr != c.hr || answer != c.answer)
            Fault("before the threads", Format("CanRead of %s answered 0x%08lX and 0x%lX", Utf8(c.path).c_str(), static_cast<unsigned long>(hr), static_cast<unsigned long>(answer)));
    }
    // One fault is enough to refuse the run: a single wrong CanRead answer makes the count 1,
    // OpenShared then fails, and Run ends with kExitSetUp without starting a thread.
    return m_context.violations.Count() == 0;
}

// Uses a new object so that the texts come from the file and not from the state of the object that
// wrote them. False means that creating, opening or reading failed; S_OK without a record returns
// true and leaves the texts empty.
bool CStressWorker::ReadBack(CHostCalls& calls, const std::wstring& path, win::CBstr (&texts)[3])
{
    ITvxPcFile* file = nullptr;
    if (FAILED(calls.Create(IID_ITvxPcFile, reinterpret_cast<void**>(&file))) || !file)
        return false;
    win::CBstr name(SysAllocString(path.c_str()));
    HRESULT hr = calls.Call(kOpenPcFile, [&] { return file->OpenPcFile(name.Get(), zelOpen_readOnly); });
    name.Reset();
    _ZEL_TRACKINFO* info = nullptr;
    if (hr == S_OK)
        hr = calls.Call(kGetFileInfo, [&] { return file->GetFileInfo(&info); });
    if (hr == S_OK && info) {
        // The texts move out of the record before it is released.
        BSTR* fields[3] = {&info->m_title, &info->m_artist_principal, &info->m_album};
        for (int f = 0; f < 3; ++f) {
            // Reset takes over the string, so the field is cleared next; otherwise FreeTrackInfo
            // would free the same string again.
            texts[f].Reset(*fields[f]);
            *fields[f] = nullptr;
        }
    }
    FreeTrackInfo(info);
    calls.Call(kClosePcFile, [&] { return file->ClosePcFile(); });
    // A leftover reference is logged as a fault but does not change the result, since the texts
    // were already read.
    if (!calls.ReleaseLast(file))
        Fault("after the threads", "a read-back object outlived its last release");
    return hr == S_OK;
}

// `shared` holds what the object reported before it was closed. It is held against the ledger
// first, then the file is checked on its own, and last the file is read back and compared with it.
void CStressWorker::CheckFinalFiles(CHostCalls& calls, const std::wstring (&shared)[3],
    const std::vector<const CSeparateExpectation*>& separate)
{
    const CFixtureFiles& fixtures = *m_context.fixtures;
    // Title and artist go to different registers because a title-only write leaves the other two
    // fields alone. After a record write by thread 3 and a title write by thread 5, the title is
    // thread 5's while artist and album are both still thread 3's. Artist and album must therefore
    // always match each other, but the title need not match them.
    std::string problem = m_context.ledger->CheckFinal(kTitleRegister, shared[0]);
    if (problem.empty())
        problem = m_context.ledger->CheckFinal(kRecordRegister, shared[1]);
    if (problem.empty() && shared[1] != shared[2])
        problem = "the shared file ends with a torn record";
    if (!problem.empty())
        Fault("shared file after the threads", problem);
    problem = fixtures.CheckWhole(fixtures.SharedPath());
    if (!problem.empty())
        Fault("shared file after the threads", problem);
    win::CBstr back[3];
    // A failed read leaves all three entries empty, so the loop below adds a fault for each text
    // as well, four in total.
    if (!ReadBack(calls, fixtures.SharedPath(), back))
        Fault("shared file after the threads", "cannot be opened and read again");
    for (int f = 0; f < 3; ++f) {
        if (!back[f] || shared[f] != back[f].Get())
            Fault("shared file after the threads", Format("the %s reads back as %s, the object said \"%s\"", kFieldNames[f], Utf8(TextOrMark(back[f].Get())).c_str(), Utf8(shared[f]).c_str()));
    }
    for (const CSeparateExpectation* expectation : separate) {
        const std::string where = "separate file " + Utf8(expectation->path) + " after the threads";
        problem = fixtures.CheckWhole(expectation->path);
        if (!problem.empty())
            Fault(where, problem);
        win::CBstr texts[3];
        if (!ReadBack(calls, expectation->path, texts)) {
            Fault(where, "cannot be opened and read again");
            // Skips the comparison, so an unreadable separate file gives one fault here and not
            // one more per text.
            continue;
        }
        for (int f = 0; f < 3; ++f) {
            const CSeparateObjectThread::CText& expected = expectation->texts[f];
            // A text marked present must be there and equal; one not marked present must be
            // missing from the file.
            const bool same = expected.present ? texts[f] && expected.text == texts[f].Get() : !texts[f];
            if (!same)
                Fault(where, Format("the %s reads back as %s, not the last one written", kFieldNames[f], Utf8(TextOrMark(texts[f].Get())).c_str()));
        }
    }
}

// Each slot is allocated by itself, so the returned reference stays valid when m_slots grows. The
// order of calls matters, because RunThreads finds slots by index.
CThreadSlot& CStressWorker::AddSlot(const std::string& role)
{
    m_slots.emplace_back(new CThreadSlot());
    m_slots.back()->role = role;
    return *m_slots.back();
}

// On failure m_file and m_object may already be set, so the caller must run ReleaseShared in
// either case.
bool CStressWorker::OpenShared(CHostCalls& calls)
{
    HRESULT hr = calls.Create(IID_ITvxPcFile, reinterpret_cast<void**>(&m_file));
    if (SUCCEEDED(hr) && m_file)
        hr = m_file->QueryInterface(IID_ITvxPcObject, reinterpret_cast<void**>(&m_object));
    win::CBstr name(SysAllocString(m_context.fixtures->SharedPath().c_str()));
    if (SUCCEEDED(hr))
        hr = calls.Call(kOpenPcFile, [&] { return m_file->OpenPcFile(name.Get(), zelOpen_readWrite); });
    name.Reset();
    if (SUCCEEDED(hr) && TakeReference(calls, m_file, m_object))
        return true;
    // The code shown can be a success code: then it was TakeReference that refused, and the fault
    // lines below give the reason.
    printf("worker: the shared object cannot be set up (0x%08lX)\n", static_cast<unsigned long>(hr));
    for (const std::string& line : m_context.violations.Kept())
        printf("  %s\n", line.c_str());
    return false;
}

// The thread objects stay in the members after the join, because Run and Collect still read their
// expected texts and counts.
void CStressWorker::RunThreads(CWatchdog& watchdog)
{
    std::vector<std::thread> threads;
    for (int k = 0; k < m_options.sharedThreads; ++k) {
        // Writers are numbered from 1, as thread 0 marks the initial text. Slot 0 is the main
        // thread's: with 12 shared and 6 separate threads, slots 1 to 12 are shared and 13 to 18
        // separate.
        m_sharedThreads.emplace_back(new CSharedObjectThread(static_cast<unsigned>(k + 1), m_options.seed, m_context,
            m_file, m_object, *m_slots[1 + k]));
        threads.emplace_back([t = m_sharedThreads.back().get()] { t->Run(); });
    }
    for (int k = 0; k < m_options.separateThreads; ++k) {
        m_separateThreads.emplace_back(
            new CSeparateObjectThread(k, m_options.seed, m_context, *m_slots[1 + m_options.sharedThreads + k]));
        threads.emplace_back([t = m_separateThreads.back().get()] { t->Run(); });
    }
    SetEvent(m_context.start.Get());
    // 60 seconds become 600 sleeps of 100 ms each.
    for (int tenth = 0; tenth < m_options.seconds * 10; ++tenth)
        Sleep(100);
    // The stop flag is set before the watchdog starts timing the finish. The joins below have no
    // timeout of their own; if a thread hangs in a call, the watchdog ends the process.
    m_context.stop = true;
    watchdog.Finishing();
    for (std::thread& t : threads)
        t.join();
}

// Reads before closing, and copies the texts because the record is freed here. A null field
// becomes an empty text, and if the read fails all three stay as the caller passed them.
void CStressWorker::CloseShared(CHostCalls& calls, std::wstring (&texts)[3])
{
    _ZEL_TRACKINFO* info = nullptr;
    HRESULT hr = calls.Call(kGetFileInfo, [&] { return m_file->GetFileInfo(&info); });
    if (hr == S_OK && info) {
        texts[0] = info->m_title ? info->m_title : L"";
        texts[1] = info->m_artist_principal ? info->m_artist_principal : L"";
        texts[2] = info->m_album ? info->m_album : L"";
    } else {
        Fault("after the threads", Format("GetFileInfo answered 0x%08lX", static_cast<unsigned long>(hr)));
    }
    FreeTrackInfo(info);
    hr = calls.Call(kClosePcFile, [&] { return m_file->ClosePcFile(); });
    if (hr != S_OK)
        Fault("after the threads", Format("ClosePcFile answered 0x%08lX", static_cast<unsigned long>(hr)));
}

// m_object holds a reference of its own from QueryInterface, so it has to go first; otherwise the
// release of m_file could not be the last. Copes with a set-up that stopped halfway.
void CStressWorker::ReleaseShared(CHostCalls& calls)
{
    if (m_object)
        m_object->Release();
    if (m_file && !calls.ReleaseLast(m_file))
        Fault("after the threads", "the shared object outlived its last release");
    m_object = nullptr;
    m_file = nullptr;
}

// Called after the threads are joined, so their counts no longer change. After a failed set-up
// there are no threads, and each operation is listed with 0.
void CStressWorker::Collect(const CHostCalls& calls)
{
    m_report.processId = GetCurrentProcessId();
    m_report.sharedThreads = m_options.sharedThreads;
    m_report.separateThreads = m_options.separateThreads;
    m_report.seconds = m_options.seconds;
    auto addCalls = [&](DWORD thread, const unsigned long* counts) {
        for (int m = 0; m < kMethodCount; ++m) {
            if (counts[m])
                m_report.calls[{thread, kMethodNames[m]}] += counts[m];
        }
    };
    addCalls(calls.ThreadId(), calls.Counts());
    for (auto& t : m_sharedThreads)
        addCalls(t->ThreadId(), t->Calls());
    for (auto& t : m_separateThreads)
        addCalls(t->ThreadId(), t->Calls());
    for (size_t i = 0; i < CSharedObjectThread::kOperationCount; ++i) {
        unsigned long long done = 0;
        for (auto& t : m_sharedThreads)
            done += t->Done()[i];
        m_report.operations.emplace_back(std::string("shared ") + CSharedObjectThread::kOperations[i].name, done);
    }
    for (size_t i = 0; i < CSeparateObjectThread::kOperationCount; ++i) {
        unsigned long long done = 0;
        for (auto& t : m_separateThreads)
            done += t->Done()[i];
        m_report.operations.emplace_back(std::string("separate ") + CSeparateObjectThread::kOperations[i].name, done);
    }
    m_report.violations = m_context.violations.Count();
    m_report.kept = m_context.violations.Kept();
    // The list does not depend on the outcome, which is in violations and kept.
    m_report.checked = {
        "every record, property, description and format answer of the shared object against the answers taken "
        "before the threads started",
        Format("every tag text read against the ledger of %lu writes: a value some write made, not one overwritten "
               "before the read began, records never torn",
            m_context.ledger->Writes()),
        Format("CanRead of %u files beside the open file, each with its documented answer",
            static_cast<unsigned>(m_context.fixtures->ReadabilityCases().size())),
        "calls the plug-in must refuse: their results and cleared out-parameters",
        Format("reopens of the shared object beside the other calls: %lu calls found it closed while one was under "
               "way and answered E_UNEXPECTED, none at any other time",
            m_context.foundClosed.load()),
        "separate objects: every read equal to the thread's last write, writes refused while open read-only",
        "files after the run: a 1024-byte version 4 tag, the bytes behind it unchanged, the last value standing",
        Format("no call took longer than %d s, and the threads finished within that after the stop (watchdog)",
            m_options.watchdogSeconds),
    };
}

// Meant for one call per worker: slots and threads are appended to members, the stop flag stays
// set, and m_context points to locals of this method.
int CStressWorker::Run()
{
    CFixtureFiles fixtures(OwnFolder(), m_options.separateThreads);
    std::wstring error;
    if (!fixtures.Make(error)) {
        printf("worker: %s\n", Utf8(error).c_str());
        return kExitSetUp;
    }
    // The result is kept because only a successful call may be balanced by CoUninitialize.
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CWriteLedger ledger(m_context.clock, static_cast<unsigned>(m_options.sharedThreads));
    m_context.fixtures = &fixtures;
    m_context.ledger = &ledger;
    // Manual reset: one SetEvent lets every waiting thread go, and one that starts to wait later
    // passes too.
    m_context.start.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    int exitCode = 0;
    {
        CHostCalls calls(AddSlot("main"), m_context.clock);
        for (int k = 0; k < m_options.sharedThreads; ++k)
            AddSlot("shared " + std::to_string(k + 1));
        for (int k = 0; k < m_options.separateThreads; ++k)
            AddSlot("separate " + std::to_string(k));
        // The watchdog receives this list by value, so every slot must exist before it is built.
        std::vector<CThreadSlot*> watched;
        for (auto& s : m_slots)
            watched.push_back(s.get());
        // From here on nothing may hang unnoticed, setting up included.
        CWatchdog watchdog(m_context.clock, watched, static_cast<unsigned>(m_options.watchdogSeconds));
        if (OpenShared(calls)) {
            RunThreads(watchdog);
            std::wstring texts[3];
            CloseShared(calls, texts);
            ReleaseShared(calls);
            std::vector<CSeparateExpectation> expectations;
            for (int k = 0; k < m_options.separateThreads; ++k)
                expectations.push_back({fixtures.SeparatePath(k), m_separateThreads[k]->Expected()});
            // Filled only once expectations is complete, since its growth could move the elements
            // pointed to.
            std::vector<const CSeparateExpectation*> pointers;
            for (const CSeparateExpectation& e : expectations)
                pointers.push_back(&e);
            CheckFinalFiles(calls, texts, pointers);
        } else {
            ReleaseShared(calls);
            exitCode = kExitSetUp;
        }
        // Stopped only after the final checks, so their plug-in calls are still watched.
        watchdog.Stop();
        Collect(calls);
    }
    m_context.start.Reset();
    if (SUCCEEDED(apartment))
        CoUninitialize();
    // Also written after a failed OpenShared, but not when the fixtures could not be made. If
    // writing fails, even a finished run returns kExitSetUp.
    if (!m_report.Write(OwnFolder() + L"\\" + CWorkerReport::kFileName)) {
        printf("worker: cannot write the report\n");
        return kExitSetUp;
    }
    printf("worker: %llu operations, %llu plug-in calls, %lu faults\n", m_report.Operations(), m_report.Calls(),
        m_report.violations);
    return exitCode;
}
