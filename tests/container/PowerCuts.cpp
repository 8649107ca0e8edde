/*
 * Cuts a recorded list of changes at its flushes into epochs, builds the file images a power cut
 * could leave of each, and tests what a read-write open makes of an image. ForEachState carries
 * one base image from epoch to epoch; EpochStates derives an epoch's images from it and hands them
 * to a visitor that drops repeats. CPowerCutCheck then puts an image on disk, reads it without
 * write access, opens it for writing and books the outcome in a tally. The page tables number a
 * change from one within its epoch, so that 0 can stand for the page as it was at the flush.
 */
#include "PowerCuts.h"
#include "Crc32.h"
#include "FileHandle.h"
#include "JournalView.h"
#include "TestDir.h"
#include "XsqFile.h"
#include <algorithm>
#include <map>
#include <set>
#include <utility>

// `ulLength` must not exceed the size of the change's data, and only a write looks at it. A gap
// before the write fills with zeros: 10 bytes written at 150 into a file of 100 make it 160 long,
// with zeros from 100 to 149.
void ApplyChange(FileBytes& file, const CRecordedChange& change, size_t ulLength)
{
    if (change.kind == CRecordedChange::kSetEnd) {
        file.resize(static_cast<size_t>(change.ullAt), 0);
        return;
    }
    if (change.kind != CRecordedChange::kWrite)
        return;
    const size_t at = static_cast<size_t>(change.ullAt);
    if (file.size() < at + ulLength)
        file.resize(at + ulLength, 0);
    std::copy(change.data.begin(), change.data.begin() + ulLength, file.begin() + at);
}

void ApplyChange(FileBytes& file, const CRecordedChange& change)
{
    ApplyChange(file, change, change.data.size());
}

namespace {

// States already recovered are not recovered again.
using Signature = std::pair<size_t, std::pair<unsigned long, unsigned long long>>;

// Two images count as the same when length, CRC and sample all agree. The sample takes every 61st
// byte together with its position, so a CRC collision alone does not drop a state.
Signature SignatureOf(const FileBytes& file)
{
    unsigned long long sample = 1469598103934665603ull;
    for (size_t i = 0; i < file.size(); i += 61)
        sample = (sample ^ file[i] ^ (i << 8)) * 1099511628211ull;
    return {file.size(), {Crc32(0, file.data(), file.size()), sample}};
}

// Which of one write's pages reach the disk.
using PageSet = std::vector<char>;

struct Pattern {
    std::string name;
    PageSet pages;
};

// Small deterministic generator for the random page subsets.
struct Lcg {
    unsigned long long state;
    unsigned Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, and the caller takes the
        // result modulo 2, so the high bits are returned.
        return static_cast<unsigned>(state >> 33);
    }
};

// Patterns that pick the same pages are kept once, under the first name. A write of one page is
// left with "none" and "all", an empty write with "none", so the list is not empty even then.
std::vector<Pattern> PatternsOf(size_t n, unsigned uRandom, Lcg& rng)
{
    std::vector<Pattern> patterns;
    auto add = [&](const std::string& name, const std::function<bool(size_t)>& kept) {
        PageSet pages(n);
        for (size_t i = 0; i < n; ++i)
            pages[i] = kept(i);
        for (const Pattern& p : patterns) {
            if (p.pages == pages)
                return;
        }
        patterns.push_back({name, pages});
    };
    add("none", [](size_t) { return false; });
    add("all", [](size_t) { return true; });
    add("first page", [](size_t i) { return i == 0; });
    add("last page", [&](size_t i) { return i + 1 == n; });
    add("all but the first page", [](size_t i) { return i > 0; });
    add("all but the last page", [&](size_t i) { return i + 1 < n; });
    add("first half", [&](size_t i) { return i < n / 2; });
    add("second half", [&](size_t i) { return i >= n / 2; });
    add("even pages", [](size_t i) { return i % 2 == 0; });
    add("odd pages", [](size_t i) { return i % 2 == 1; });
    for (unsigned r = 0; r < uRandom; ++r) {
        // Drawn in full before the check for repeats, so how far the generator advances depends on
        // `n` and `uRandom` alone.
        PageSet drawn(n);
        for (size_t i = 0; i < n; ++i)
            drawn[i] = rng.Next() % 2;
        add("random subset " + std::to_string(r + 1), [&](size_t i) { return drawn[i] != 0; });
    }
    return patterns;
}

// Page subsets of one epoch, at most.
const size_t kMaxCombinations = 4096;

// Turns the half-open, zero-based range into counting from one: (2, 5) gives "changes 3-5", (2, 3)
// gives "change 3".
std::string Range(size_t first, size_t end)
{
    return end - first == 1 ? "change " + std::to_string(first + 1) :
                              "changes " + std::to_string(first + 1) + "-" + std::to_string(end);
}

} // namespace

CPowerCuts::CPowerCuts(const FileBytes& before, const std::vector<CRecordedChange>& changes, const Options& options)
    : m_before(before), m_changes(changes), m_options(options)
{
    size_t first = 0;
    // Runs one past the last change to close an epoch that no flush ends. Flushes in a row make no
    // empty epoch: write, write, flush, flush, write gives [0, 2) and [4, 5).
    for (size_t i = 0; i <= m_changes.size(); ++i) {
        if (i < m_changes.size() && m_changes[i].kind != CRecordedChange::kFlush)
            continue;
        if (i > first)
            m_epochs.push_back({first, i});
        first = i + 1;
    }
}

void CPowerCuts::ForEachState(const std::function<bool(size_t epoch)>& wanted, const Visit& visit) const
{
    // Shared by all epochs of this call, so the image that ends one epoch and begins the next is
    // visited once, under its earlier name.
    std::set<Signature> seen;
    const Visit once = [&](const std::string& what, const FileBytes& file) {
        if (seen.insert(SignatureOf(file)).second)
            visit(what, file);
    };
    FileBytes base = m_before;
    for (size_t e = 0; e < m_epochs.size(); ++e) {
        if (wanted(e))
            EpochStates(e, base, once);
        // Epochs not wanted are applied too, since the later ones build on their result.
        for (size_t i = m_epochs[e].first; i < m_epochs[e].end; ++i)
            ApplyChange(base, m_changes[i]);
    }
}

void CPowerCuts::EpochStates(size_t e, const FileBytes& base, const Visit& visit) const
{
    const Epoch& epoch = m_epochs[e];
    const size_t m = epoch.end - epoch.first;
    const std::string name = "epoch " + std::to_string(e + 1) + " (" + Range(epoch.first, epoch.end) + ")";
    const CRecordedChange* changes = &m_changes[epoch.first];

    // What a kill leaves: every prefix of the changes, and each write cut
    // off halfway.
    const auto prefix = [&](size_t j, size_t ulHalfOf) {
        FileBytes file = base;
        for (size_t i = 0; i < j; ++i)
            ApplyChange(file, changes[i]);
        // Passing `m` as `ulHalfOf` asks for no torn write. Otherwise a write of 5000 bytes leaves
        // its first 2500, which tears it inside a page.
        if (ulHalfOf < m)
            ApplyChange(file, changes[ulHalfOf], changes[ulHalfOf].data.size() / 2);
        return file;
    };
    for (size_t j = 0; j <= m; ++j)
        visit(name + ": the first " + std::to_string(j) + " of " + std::to_string(m) + " changes", prefix(j, m));
    for (size_t j = 0; j < m; ++j) {
        // Half of a single byte is nothing, which the prefix before that change already covers.
        if (changes[j].kind == CRecordedChange::kWrite && changes[j].data.size() >= 2)
            visit(name + ": change " + std::to_string(j + 1) + " cut off halfway", prefix(j, j));
    }

    // An epoch that moves the file's end is taken change by change, a kill's
    // states and nothing more.
    for (size_t i = 0; i < m; ++i) {
        // The tables below read `ullAt` as the place where data begins; here it is the new length,
        // so such an epoch must not reach them.
        if (changes[i].kind == CRecordedChange::kSetEnd)
            return;
    }

    // The pages written, and for each the writes that touched it, in order,
    // with the page as each of them left it; and the file's length after
    // each change.
    std::map<size_t, std::vector<size_t>> writersOf;
    // Grows in step with `writersOf`: entry k of a page is the page as change `writersOf[p][k]`
    // left it.
    std::map<size_t, std::vector<FileBytes>> pageAfter;
    std::vector<std::pair<size_t, size_t>> pagesOf(m); // first page, count
    std::vector<size_t> lengthAfter(1, base.size());
    for (size_t i = 0; i < m; ++i) {
        const size_t at = static_cast<size_t>(changes[i].ullAt);
        const size_t end = at + changes[i].data.size();
        const size_t firstPage = at / kPage;
        // A write of 200 bytes at 4000 ends at 4200 and touches pages 0 and 1. An empty write
        // touches none, and `end - 1` is not formed for it, as it would wrap at offset 0.
        const size_t endPage = changes[i].data.empty() ? firstPage : (end - 1) / kPage + 1;
        pagesOf[i] = {firstPage, endPage - firstPage};
        lengthAfter.push_back(std::max(lengthAfter.back(), end));
        for (size_t p = firstPage; p < endPage; ++p) {
            std::vector<FileBytes>& versions = pageAfter[p];
            FileBytes page(kPage, 0);
            // Each version builds on the one before, so a page kept from a later write also holds
            // what earlier writes of the epoch put there. Whatever lies past the end of the base
            // is zero.
            if (!versions.empty())
                page = versions.back();
            else if (p * kPage < base.size())
                std::copy(base.begin() + p * kPage, base.begin() + std::min((p + 1) * kPage, base.size()), page.begin());
            // The part of the write that falls in this page. Of 200 bytes at 4000, page 0 takes
            // the first 96 at its offset 4000, and page 1 the other 104 at its start.
            const size_t from = std::max(at, p * kPage), to = std::min(end, (p + 1) * kPage);
            std::copy(changes[i].data.begin() + (from - at), changes[i].data.begin() + (to - at), page.begin() + (from - p * kPage));
            versions.push_back(page);
            writersOf[p].push_back(i + 1);
        }
    }

    // A state from the version each page is kept in (0: as at the flush).
    const auto build = [&](const std::map<size_t, size_t>& versions) {
        // The file reaches as far as its furthest kept page, but not past its length after that
        // write. With a base of 4096 bytes and 10000 written behind it, keeping page 1 alone gives
        // 8192 bytes; keeping page 3 alone gives 14096, with pages 1 and 2 zero.
        size_t length = base.size();
        for (const auto& pv : versions) {
            if (pv.second > 0)
                length = std::max(length, std::min((pv.first + 1) * kPage, lengthAfter[pv.second]));
        }
        FileBytes file = base;
        file.resize(length, 0);
        for (const auto& pv : versions) {
            if (pv.second == 0)
                continue;
            const std::vector<size_t>& writers = writersOf[pv.first];
            // The change number must be one of this page's writers; both callers take it from the
            // tables, so the search finds it.
            const size_t version = static_cast<size_t>(std::find(writers.begin(), writers.end(), pv.second) - writers.begin());
            const FileBytes& page = pageAfter[pv.first][version];
            const size_t begin = pv.first * kPage;
            // The file may end inside the page, so the copy stops there instead of running past
            // the buffer.
            const size_t end = std::min({(pv.first + 1) * kPage, lengthAfter[pv.second], length});
            std::copy(page.begin(), page.begin() + (end - begin), file.begin() + begin);
        }
        return file;
    };

    // Each write keeps the pages its set names; a page two writes kept is
    // as the later one left it.
    const auto keep = [&](const std::vector<const PageSet*>& sets) {
        std::map<size_t, size_t> versions;
        for (size_t i = 0; i < m; ++i) {
            if (!sets[i])
                continue;
            for (size_t k = 0; k < pagesOf[i].second; ++k) {
                // Changes are taken in ascending order, so a later write replaces the entry of an
                // earlier one.
                if ((*sets[i])[k])
                    versions[pagesOf[i].first + k] = i + 1;
            }
        }
        return build(versions);
    };

    std::vector<PageSet> all(m), none(m);
    for (size_t i = 0; i < m; ++i) {
        all[i].assign(pagesOf[i].second, 1);
        none[i].assign(pagesOf[i].second, 0);
    }
    // Seeded from the epoch's index, so an epoch gets the same random subsets whichever others are
    // wanted, and a shard builds the same states as a full run.
    Lcg rng{m_options.uSeed * 0x9E3779B97F4A7C15ull + e};
    std::vector<std::vector<Pattern>> patterns(m);
    for (size_t i = 0; i < m; ++i)
        patterns[i] = PatternsOf(pagesOf[i].second, m_options.uRandomPatterns, rng);
    // One write's pattern with every other write kept or not, the writes
    // before it kept and the ones after it not; and, for two writes, the
    // patterns of both crossed, pair by pair as far as the shorter list goes.
    for (size_t j = 0; j < m; ++j) {
        for (const Pattern& p : patterns[j]) {
            std::vector<const PageSet*> inOrder(m), others(m), alone(m);
            for (size_t i = 0; i < m; ++i) {
                // With three writes and j = 1, the sets are all, p, none here; all, p, all in
                // `others`; and none, p, none in `alone`. In an epoch of one write the three are
                // equal, and the visitor drops the repeats.
                inOrder[i] = i < j ? &all[i] : i == j ? &p.pages : &none[i];
                others[i] = i == j ? &p.pages : &all[i];
                alone[i] = i == j ? &p.pages : &none[i];
            }
            const std::string change = "change " + std::to_string(j + 1) + " keeps " + p.name;
            visit(name + ": " + change + ", the changes before it kept", keep(inOrder));
            visit(name + ": " + change + ", every other change kept", keep(others));
            visit(name + ": " + change + ", no other change kept", keep(alone));
        }
    }
    if (m == 2) {
        for (size_t a = 0; a < patterns[0].size(); ++a) {
            const Pattern& first = patterns[0][a];
            // Steps by 7 and wraps, so the two lists are not walked in lockstep: with 13 patterns,
            // a = 0, 1, 2 meet 3, 10, 4.
            const Pattern& second = patterns[1][(a * 7 + 3) % patterns[1].size()];
            visit(name + ": change 1 keeps " + first.name + ", change 2 keeps " + second.name, keep({&first.pages, &second.pages}));
        }
    }

    // Few pages: every version of every page, each with every other.
    size_t combinations = 1;
    // A page with w writers has w + 1 versions: three pages written once and one written twice
    // give 2 * 2 * 2 * 3 = 24. The product can wrap for many pages, which is why the page count is
    // tested as well.
    for (const auto& pw : writersOf)
        combinations *= pw.second.size() + 1;
    if (writersOf.size() > m_options.ulAllSubsetsUpTo || combinations > kMaxCombinations)
        return;
    std::vector<size_t> pages, digits(writersOf.size(), 0);
    for (const auto& pw : writersOf)
        pages.push_back(pw.first);
    for (size_t count = 0;; ++count) {
        std::map<size_t, size_t> versions;
        for (size_t t = 0; t < pages.size(); ++t)
            versions[pages[t]] = digits[t] == 0 ? 0 : writersOf[pages[t]][digits[t] - 1];
        visit(name + ": page subset " + std::to_string(count + 1), build(versions));
        size_t t = 0;
        // Counts like an odometer, each digit running from 0 to its page's number of writers. Two
        // pages written once go through 00, 10, 01, 11; the carry out of the last digit ends the
        // loop.
        while (t < pages.size() && ++digits[t] > writersOf[pages[t]].size())
            digits[t++] = 0;
        if (t == pages.size())
            break;
    }
}

void CPowerCutTally::Add(const CPowerCutTally& other)
{
    states += other.states;
    oldFiles += other.oldFiles;
    newFiles += other.newFiles;
    damaged += other.damaged;
    // Only the texts are capped, so `damaged` can be larger than the number of failures listed.
    for (const std::string& f : other.failures) {
        if (failures.size() < 10)
            failures.push_back(f);
    }
}

std::string CPowerCutTally::Line() const
{
    return std::to_string(states) + " states: " + std::to_string(oldFiles) + " old, " + std::to_string(newFiles) +
        " new, " + std::to_string(damaged) + " damaged";
}

FileBytes ReadThroughJournal(const std::wstring& path)
{
    CFileHandle handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr));
    CFileStorage storage(handle.Get());
    CWriteJournal journal;
    const CWriteJournal::State state = journal.Find(storage);
    if (state == CWriteJournal::kNone)
        return ReadAllBytes(path);
    CJournalView view(storage, journal, state);
    FileBytes bytes(static_cast<size_t>(view.Size()));
    DWORD read = 0;
    // A failed or short read gives an empty result, which the caller sees as a mismatch with any
    // file that has content. The count is a DWORD, so a view of 4 GiB or more ends the same way.
    if (!view.SeekTo(0) || !view.Read(bytes.data(), static_cast<DWORD>(bytes.size()), &read) || read != bytes.size())
        bytes.clear();
    return bytes;
}

// The two files are held by reference and must outlive this object.
CPowerCutCheck::CPowerCutCheck(const std::wstring& path, const FileBytes& oldFile, const FileBytes& newFile,
    bool bOnlyNew)
    : m_path(path), m_old(oldFile), m_new(newFile), m_bOnlyNew(bOnlyNew)
{
}

// Overwrites the file at `m_path` for each state, so checks on one path must run one after
// another. The read without write access has to come first, because the open may repair the file.
void CPowerCutCheck::Check(const std::string& what, const FileBytes& state, CPowerCutTally& tally) const
{
    WriteAllBytes(m_path, state);
    // Read through a handle without write access, which cannot change it.
    const FileBytes through = ReadThroughJournal(m_path);
    HRESULT hr = E_FAIL;
    {
        // The scope ends the object before the file is read back, so the comparison sees what
        // remains after it is gone.
        CXsqFile file;
        hr = file.Open(m_path, false);
    }
    const FileBytes after = ReadAllBytes(m_path);
    // When only the new file will do, a state that falls back to the old one counts as damaged.
    const bool bOld = after == m_old && !m_bOnlyNew;
    const bool bNew = after == m_new;
    std::string problem;
    if (FAILED(hr))
        problem = "the read-write open failed";
    else if (!bOld && !bNew)
        problem = "the read-write open left " + std::to_string(after.size()) + " bytes, neither file";
    else if (through != after)
        problem = "read without writing it was another file than the open then made";
    ++tally.states;
    if (problem.empty()) {
        ++(bNew ? tally.newFiles : tally.oldFiles);
        return;
    }
    ++tally.damaged;
    if (tally.failures.size() < 10)
        tally.failures.push_back(what + ": " + problem);
}
