// Tag writes interrupted for real: a writer process that drives the plug-in
// through COM ends itself hard at each change it makes to the file (after the
// change, or halfway through a write), and a fresh process then opens the
// file read-write. The file must then be byte for byte the file before the
// write or the file the write makes, never anything else. And a read-only
// open after a kill reports the values of one of the two, completing the
// write when it can and leaving the file alone when it cannot.
#include "CrashFixture.h"
#include "WinHandles.h"
#include "ZelXsqDefs.h"
#include <cstdio>
#include <functional>

namespace {

// ---- Every kill point, then a read-write open in a fresh process ----

class CrashKillPoints : public CCrashFixture, public ::testing::WithParamInterface<ShardParam> {};

TEST_P(CrashKillPoints, ReadWriteOpenLeavesOldOrNewFile)
{
    const CCrashKind& kind = *GetParam().kind;
    ASSERT_NO_FATAL_FAILURE(MakeVersions(kind));
    const std::vector<CKillPoint> points = KillPoints(m_v.changes);
    std::printf("%s: %u changes, %u kill points, shard %u of %u here\n", kind.name,
        static_cast<unsigned>(m_v.changes.size()), static_cast<unsigned>(points.size()), GetParam().shard,
        kind.shards);
    const std::wstring path = m_dir.File(L"killed.xsq");
    for (size_t k = GetParam().shard; k < points.size(); k += kind.shards) {
        const CKillPoint& kill = points[k];
        const CFileChange& change = m_v.changes[kill.ulAt - 1];
        ASSERT_NO_FATAL_FAILURE(KilledWrite(kind, path, kill));
        const CWriterResult recovery = m_writer.Recover(path);
        EXPECT_TRUE(recovery.Succeeded()) << kill.Describe() << ", " << change.Describe()
                                          << ": the read-write open after it failed:\n"
                                          << recovery.output;
        const std::string which = Which(ReadAllBytes(path), m_v);
        EXPECT_TRUE(which == "old" || which == "new")
            << kind.name << ", killed " << kill.Describe() << " of " << m_v.changes.size() << ", "
            << change.Describe() << ": after the read-write open the file is " << which;
    }
}

INSTANTIATE_TEST_SUITE_P(Crash, CrashKillPoints, ::testing::ValuesIn(AllShards()), ShardName);

// ---- The read-write open that finishes a write, killed in turn ----

// The host may be ended again while it finishes an interrupted write: every
// kill point of that open, after a kill in the middle of the write, is
// followed by another read-write open in a fresh process.
class CrashRecoveryKillPoints : public CCrashFixture, public ::testing::WithParamInterface<ShardParam> {};

TEST_P(CrashRecoveryKillPoints, NextReadWriteOpenLeavesOldOrNewFile)
{
    const CCrashKind& kind = *GetParam().kind;
    ASSERT_NO_FATAL_FAILURE(MakeVersions(kind));
    const CKillPoint first = MiddlePoint();
    const std::wstring path = m_dir.File(L"killed.xsq");
    ASSERT_NO_FATAL_FAILURE(KilledWrite(kind, path, first));
    const Bytes killed = ReadAllBytes(path);
    const CWriterResult whole = m_writer.Recover(path);
    ASSERT_TRUE(whole.Succeeded()) << whole.output;
    ASSERT_EQ(Which(ReadAllBytes(path), m_v), "new") << "the write killed " << first.Describe() << " was not finished";
    const std::vector<CKillPoint> points = KillPoints(whole.changes);
    ASSERT_FALSE(points.empty()) << "finishing the write changed nothing the writer saw";
    std::printf("%s killed %s: finishing it makes %u changes, %u kill points\n", kind.name, first.Describe().c_str(),
        static_cast<unsigned>(whole.changes.size()), static_cast<unsigned>(points.size()));
    for (size_t k = GetParam().shard; k < points.size(); k += kind.shards) {
        const CKillPoint& kill = points[k];
        WriteAllBytes(path, killed);
        const CWriterResult again = m_writer.Recover(path, kill);
        ASSERT_TRUE(again.Killed()) << kill.Describe() << " did not end the open:\n"
                                    << again.output;
        const CWriterResult last = m_writer.Recover(path);
        EXPECT_TRUE(last.Succeeded()) << last.output;
        const std::string which = Which(ReadAllBytes(path), m_v);
        EXPECT_EQ(which, "new") << kind.name << ", write killed " << first.Describe() << ", its completion killed "
                                << kill.Describe() << " of " << whole.changes.size() << ", "
                                << whole.changes[kill.ulAt - 1].Describe() << ": the next read-write open left "
                                << which;
    }
}

INSTANTIATE_TEST_SUITE_P(Crash, CrashRecoveryKillPoints, ::testing::ValuesIn(AllShards()), ShardName);

// ---- A read-only open after a kill ----

struct KindParam {
    const CCrashKind* kind;
};

std::string KindName(const ::testing::TestParamInfo<KindParam>& info)
{
    return info.param.kind->name;
}

void PrintTo(const KindParam& p, std::ostream* os)
{
    *os << p.kind->name;
}

class CrashReadOnlyOpen : public CCrashFixture, public ::testing::WithParamInterface<KindParam> {};

// CanRead writes nothing; the read-only open that follows finishes the write
// (the file can be written here) and reports the version it leaves.
TEST_P(CrashReadOnlyOpen, CompletesTheWriteAndReportsItsValues)
{
    ASSERT_NO_FATAL_FAILURE(KillInTheMiddle(*GetParam().kind));
    const std::wstring& path = m_killedPath;
    const Bytes& killed = m_killed;

    const CWriterResult canRead = m_writer.CanRead(path);
    EXPECT_TRUE(canRead.Succeeded()) << canRead.output;
    EXPECT_EQ(canRead.lAnswer, zelCanRead_readable);
    EXPECT_EQ(ReadAllBytes(path), killed) << "CanRead changed the file";

    const CWriterResult read = m_writer.Read(path);
    ASSERT_TRUE(read.Succeeded()) << read.output;
    const std::string which = Which(ReadAllBytes(path), m_v);
    ASSERT_TRUE(which == "old" || which == "new") << "after the read-only open the file is " << which;
    EXPECT_EQ(read.PropertyText(), which == "new" ? m_newReading : m_oldReading)
        << "the values are not those of the file the open left (" << which << ")";
}

INSTANTIATE_TEST_SUITE_P(Crash, CrashReadOnlyOpen, ::testing::Values(KindParam{&kCrashKinds[0]}, KindParam{&kCrashKinds[1]}),
    KindName);

// ---- A read-only open after a kill, of a file that cannot be written ----

// Keeps the file from being opened for writing while it lives; Skip says why
// the way cannot be used here.
struct Unwritable {
    const char* name;
    std::function<HANDLE(const std::wstring& path, std::string& skip)> hold;
    std::function<void(const std::wstring& path)> release;
};

const Unwritable kUnwritable[] = {
    {"AnotherOpener",
        [](const std::wstring& path, std::string&) {
            // Read access shared for reading only: the plug-in may read, nobody may write.
            return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        },
        [](const std::wstring&) {}},
    {"ReadOnlyAttribute",
        [](const std::wstring& path, std::string& skip) {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
            const win::CFileHandle probe(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                OPEN_EXISTING, 0, nullptr));
            if (probe.IsValid())
                skip = "this user can write files marked read-only (root under Wine)";
            return INVALID_HANDLE_VALUE;
        },
        [](const std::wstring& path) { SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); }},
};

struct UnwritableParam {
    const CCrashKind* kind;
    const Unwritable* how;
};

std::string UnwritableName(const ::testing::TestParamInfo<UnwritableParam>& info)
{
    return std::string(info.param.kind->name) + info.param.how->name;
}

void PrintTo(const UnwritableParam& p, std::ostream* os)
{
    *os << p.kind->name << ", " << p.how->name;
}

std::vector<UnwritableParam> AllUnwritable()
{
    std::vector<UnwritableParam> params;
    for (const CCrashKind& kind : kCrashKinds)
        for (const Unwritable& how : kUnwritable)
            params.push_back({&kind, &how});
    return params;
}

class CrashUnwritableFile : public CCrashFixture, public ::testing::WithParamInterface<UnwritableParam> {};

TEST_P(CrashUnwritableFile, ReadOnlyOpenReportsOldOrNewAndLeavesTheFile)
{
    const Unwritable& how = *GetParam().how;
    ASSERT_NO_FATAL_FAILURE(KillInTheMiddle(*GetParam().kind));
    const std::wstring& path = m_killedPath;
    const Bytes& killed = m_killed;

    std::string skip;
    // Declared first, so the handle goes before the attribute comes back.
    struct Undo {
        std::function<void()> undo;
        ~Undo() { undo(); }
    } undo{[&] { how.release(path); }};
    const win::CFileHandle held(how.hold(path, skip));
    if (!skip.empty())
        GTEST_SKIP() << skip;

    const CWriterResult canRead = m_writer.CanRead(path);
    EXPECT_TRUE(canRead.Succeeded()) << canRead.output;
    EXPECT_EQ(canRead.lAnswer, zelCanRead_readable);

    const CWriterResult read = m_writer.Read(path);
    ASSERT_TRUE(read.Succeeded()) << read.output;
    const std::string values = read.PropertyText();
    EXPECT_TRUE(values == m_oldReading || values == m_newReading)
        << "the values are neither the old file's nor the new file's:\n"
        << values << "old:\n"
        << m_oldReading
        << "new:\n"
        << m_newReading;
    EXPECT_EQ(ReadAllBytes(path), killed) << "the read-only open changed a file it could not open for writing";
}

INSTANTIATE_TEST_SUITE_P(Crash, CrashUnwritableFile, ::testing::ValuesIn(AllUnwritable()), UnwritableName);

} // namespace
