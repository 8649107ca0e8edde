/*
 * Records start, end and outcome of each write and judges texts read from the file against them. A
 * writer calls Begin before its call and End after it; a reader takes the frontiers before its
 * read and hands them, with the time the read ended, to CheckRead or CheckRecord. A register's
 * frontier is the latest start among the writes known to be in place, raised by End and by reads
 * that passed. CheckFinal scans the entries instead. Times are compared as plain numbers, so the
 * clock must not wrap during a run.
 */
#include "WriteLedger.h"
#include "StressText.h"

CWriteLedger::CWriteLedger(const CStressClock& clock, unsigned writers) : m_clock(clock)
{
    // The bound is inclusive so that thread numbers index directly: three writers make four slots,
    // and slot 0 gets no entries.
    for (unsigned i = 0; i <= writers; ++i)
        m_writers.emplace_back(new CWriter());
    // The initial value counts as a write done at time 0, so it is stale as soon as a frontier is
    // above 0.
    m_initial.state = kDone;
    for (std::atomic<uint32_t>& f : m_frontier)
        f = 0;
}

CWriteLedger::~CWriteLedger()
{
    for (std::unique_ptr<CWriter>& writer : m_writers) {
        for (std::atomic<CEntry*>& segment : writer->segments)
            delete[] segment.load();
    }
}

bool CWriteLedger::HasRoom(unsigned thread) const
{
    // The limit is 1024 * 4096 = 4194304 writes per thread. Begin does not check it, so callers
    // ask here first.
    return thread > 0 && thread < m_writers.size() &&
        m_writers[thread]->issued.load() < static_cast<unsigned long>(kSegments) * kSegmentEntries;
}

CTrackValue CWriteLedger::Begin(unsigned thread, wchar_t kind)
{
    CWriter& writer = *m_writers[thread];
    // Number 4097 has index 4096, which is segment 1, entry 0. `issued` is read here and stored
    // later without a lock, so each thread number belongs to one writing thread.
    const unsigned long sequence = writer.issued.load() + 1;
    const unsigned long index = sequence - 1;
    std::atomic<CEntry*>& segment = writer.segments[index / kSegmentEntries];
    // Segments are added but never moved, so entry pointers held by readers stay valid until the
    // destructor.
    if (!segment.load())
        segment.store(new CEntry[kSegmentEntries]);
    CEntry& entry = segment.load()[index % kSegmentEntries];
    entry.kind = kind;
    entry.state.store(kPending);
    entry.start.store(m_clock.Micros());
    // Readers find the entry only once it is complete.
    writer.issued.store(sequence);
    CTrackValue value;
    value.kind = kind;
    value.thread = thread;
    value.sequence = sequence;
    return value;
}

void CWriteLedger::End(const CTrackValue& value, bool succeeded)
{
    // `value` must come from Begin: Find returns null for an unknown one, and the result is not
    // tested.
    CEntry& entry = const_cast<CEntry&>(*Find(value));
    // The end goes in before the state, so whoever sees kDone also sees the real end. The other
    // way round, Stale could take a fresh value's end for 0.
    entry.end.store(m_clock.Micros());
    entry.state.store(succeeded ? kDone : kRefused);
    if (!succeeded)
        return;
    for (int r = 0; r < kRegisterCount; ++r) {
        if (Touches(entry, static_cast<ERegister>(r)))
            Publish(static_cast<ERegister>(r), entry.start.load());
    }
}

const CWriteLedger::CEntry* CWriteLedger::Find(const CTrackValue& value) const
{
    if (value.thread == 0)
        return value.sequence == 0 && value.kind == L'R' ? &m_initial : nullptr;
    if (value.thread >= m_writers.size() || value.sequence == 0)
        return nullptr;
    const CWriter& writer = *m_writers[value.thread];
    // This test comes before the segment is touched, because Begin raises `issued` only after
    // filling the entry.
    if (value.sequence > writer.issued.load())
        return nullptr;
    const unsigned long index = value.sequence - 1;
    const CEntry* segment = writer.segments[index / kSegmentEntries].load();
    const CEntry* entry = segment ? &segment[index % kSegmentEntries] : nullptr;
    // Both kinds share one numbering, so a number has one kind: if write 5 was title-only,
    // R01.00000005 is unknown.
    return entry && entry->kind == value.kind ? entry : nullptr;
}

bool CWriteLedger::Touches(const CEntry& entry, ERegister which)
{
    return which == kTitleRegister || entry.kind == L'R';
}

void CWriteLedger::Publish(ERegister which, uint32_t start)
{
    uint32_t seen = m_frontier[which].load();
    // On failure compare_exchange_weak reloads `seen`, so the loop ends once this start is stored
    // or one at least as late is there. The frontier never goes down.
    while (seen < start && !m_frontier[which].compare_exchange_weak(seen, start)) {
    }
}

std::string CWriteLedger::Resolve(ERegister which, const std::wstring& text, uint32_t readEnd,
    const CEntry*& entry) const
{
    CTrackValue value;
    if (!CTrackValue::Parse(text, value))
        return "a text no writer wrote: \"" + Utf8(text) + "\"";
    entry = Find(value);
    if (!entry)
        return "a value never written: \"" + Utf8(text) + "\"";
    if (!Touches(*entry, which))
        return "a title-only value in artist or album: \"" + Utf8(text) + "\"";
    // A pending write passes, since its value can be read before its call has returned.
    if (entry->state.load() == kRefused)
        return "the value of a refused write: \"" + Utf8(text) + "\"";
    if (entry->start.load() > readEnd)
        return "a value whose write began after the read ended: \"" + Utf8(text) + "\"";
    return std::string();
}

std::string CWriteLedger::Stale(const std::wstring& text, const CEntry& entry, uint32_t frontier)
{
    // A write that ended at 100 us is stale against a frontier of 150 us. One that ended at 150 us
    // or later overlaps the newer write, and either may have landed last.
    if (entry.state.load() != kDone || entry.end.load() >= frontier)
        return std::string();
    return Format("a stale value \"%s\": its write ended at %lu us, and a write that began at %lu us was in "
                  "place before the read began",
        Utf8(text).c_str(), static_cast<unsigned long>(entry.end.load()), static_cast<unsigned long>(frontier));
}

std::string CWriteLedger::CheckRead(ERegister which, const std::wstring& text, uint32_t frontier, uint32_t readEnd)
{
    const CEntry* entry = nullptr;
    std::string problem = Resolve(which, text, readEnd, entry);
    // Resolve can leave `entry` null, but only together with a problem text, so it is dereferenced
    // only when there is none.
    if (problem.empty())
        problem = Stale(text, *entry, frontier);
    if (!problem.empty())
        return problem;
    // A value that was read is in place even if its write is still pending, so later reads are
    // held to its start. A record value seen in the title raises both frontiers.
    for (int r = 0; r < kRegisterCount; ++r) {
        if (Touches(*entry, static_cast<ERegister>(r)))
            Publish(static_cast<ERegister>(r), entry->start.load());
    }
    return std::string();
}

std::string CWriteLedger::CheckRecord(const std::wstring& title, const std::wstring& artist,
    const std::wstring& album, const uint32_t (&frontier)[kRegisterCount], uint32_t readEnd)
{
    if (artist != album)
        return "a torn record: artist \"" + Utf8(artist) + "\" and album \"" + Utf8(album) + "\"";
    const CEntry* record = nullptr;
    const CEntry* named = nullptr;
    std::string problem = Resolve(kRecordRegister, artist, readEnd, record);
    if (problem.empty())
        problem = Resolve(kTitleRegister, title, readEnd, named);
    if (problem.empty())
        problem = Stale(artist, *record, frontier[kRecordRegister]);
    if (problem.empty())
        problem = Stale(title, *named, frontier[kTitleRegister]);
    if (!problem.empty())
        return problem;
    // A record write sets the title too: the title beside it is that write's
    // own or one written after it.
    if (named->kind == L'R' && title != artist)
        return "a torn record: title \"" + Utf8(title) + "\" beside artist and album \"" + Utf8(artist) + "\"";
    // If the title's write ended at 100 us and the record's began at 120 us, the record must have
    // replaced that title. Overlapping writes prove nothing and pass.
    if (named->kind == L'T' && named->state.load() == kDone && named->end.load() < record->start.load())
        return "a torn record: title \"" + Utf8(title) + "\" ended before the record write \"" + Utf8(artist) +
            "\" began";
    // Reached only by a record that passed, so a refused one cannot raise a frontier and spoil
    // later checks.
    Publish(kTitleRegister, record->start.load());
    Publish(kRecordRegister, record->start.load());
    Publish(kTitleRegister, named->start.load());
    return std::string();
}

std::string CWriteLedger::CheckFinal(ERegister which, const std::wstring& text) const
{
    const CEntry* entry = nullptr;
    // No start exceeds UINT32_MAX, which switches off the test for writes begun after the read.
    std::string problem = Resolve(which, text, UINT32_MAX, entry);
    if (!problem.empty())
        return "the file ends with " + problem;
    if (entry->state.load() != kDone)
        return "the file ends with the value of an unfinished write: \"" + Utf8(text) + "\"";
    for (size_t w = 1; w < m_writers.size(); ++w) {
        const CWriter& writer = *m_writers[w];
        const unsigned long issued = writer.issued.load();
        for (unsigned long i = 0; i < issued; ++i) {
            const CEntry& later = writer.segments[i / kSegmentEntries].load()[i % kSegmentEntries];
            // Only a write that began after this one ended surely replaced it; with overlapping
            // writes either text may be last.
            if (later.state.load() == kDone && Touches(later, which) && later.start.load() > entry->end.load())
                return Format("the file ends with \"%s\", which a write that began at %lu us replaced",
                    Utf8(text).c_str(), static_cast<unsigned long>(later.start.load()));
        }
    }
    return std::string();
}

unsigned long CWriteLedger::Writes() const
{
    unsigned long total = 0;
    for (const std::unique_ptr<CWriter>& writer : m_writers)
        total += writer->issued.load();
    return total;
}
