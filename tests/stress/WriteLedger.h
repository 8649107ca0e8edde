// Every write of the shared file with the times around its call, and the
// check that each read is consistent with some serial order of the writes.
//
// A read is refused when its value was certainly overwritten before the read
// began: some write (or some earlier read's value) that started after the
// value's write had ended was already known to be in place. Records read
// whole must show one record write in artist and album, and a title that is
// that write's or a later title-only write's.
#pragma once
#include "StressClock.h"
#include "TrackValue.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What one read is checked against: the title, or the record fields that
// only whole-record writes change (artist and album).
enum ERegister { kTitleRegister = 0,
    kRecordRegister = 1,
    kRegisterCount = 2 };

class CWriteLedger {
public:
    // Writer threads are numbered 1..writers; 0 stands for the initial value.
    CWriteLedger(const CStressClock& clock, unsigned writers);
    ~CWriteLedger();
    CWriteLedger(const CWriteLedger&) = delete;
    CWriteLedger& operator=(const CWriteLedger&) = delete;

    // Whether `thread` can announce another write.
    bool HasRoom(unsigned thread) const;
    // Announces the next write of `thread` just before its call starts.
    CTrackValue Begin(unsigned thread, wchar_t kind);
    // Called just after the call returned.
    void End(const CTrackValue& value, bool succeeded);

    // Taken before a read starts.
    uint32_t Frontier(ERegister which) const { return m_frontier[which].load(); }
    // One text read from `which`; empty when consistent, else what is wrong.
    std::string CheckRead(ERegister which, const std::wstring& text, uint32_t frontier, uint32_t readEnd);
    // A whole record; the frontiers are those of the title and of the record.
    std::string CheckRecord(const std::wstring& title, const std::wstring& artist, const std::wstring& album,
        const uint32_t (&frontier)[kRegisterCount], uint32_t readEnd);
    // After the run: whether `text` may be what the file holds last.
    std::string CheckFinal(ERegister which, const std::wstring& text) const;

    unsigned long Writes() const;

private:
    enum EState : uint8_t { kPending,
        kDone,
        kRefused };
    struct CEntry {
        std::atomic<uint32_t> start{0};
        std::atomic<uint32_t> end{0};
        std::atomic<uint8_t> state{kPending};
        wchar_t kind = L'R';
    };
    static constexpr unsigned kSegmentEntries = 4096;
    static constexpr unsigned kSegments = 1024;
    struct CWriter {
        std::atomic<CEntry*> segments[kSegments] = {};
        std::atomic<unsigned long> issued{0};
    };

    const CEntry* Find(const CTrackValue& value) const;
    static bool Touches(const CEntry& entry, ERegister which);
    void Publish(ERegister which, uint32_t start);
    // Parses and looks up a read value; empty when it is a value some write made.
    std::string Resolve(ERegister which, const std::wstring& text, uint32_t readEnd, const CEntry*& entry) const;
    static std::string Stale(const std::wstring& text, const CEntry& entry, uint32_t frontier);

    const CStressClock& m_clock;
    std::vector<std::unique_ptr<CWriter>> m_writers;
    CEntry m_initial;
    std::atomic<uint32_t> m_frontier[kRegisterCount];
};
