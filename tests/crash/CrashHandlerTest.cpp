// Tag writes through the shell's property handler, interrupted for real: the
// writer process writes through the handler on a stream of the file and
// ends itself hard at each change it makes through that stream (after it,
// or halfway through a write). The write is the plug-in's: its finished file
// is the plug-in's byte for byte. After each kill a fresh process reads the
// file through the handler on a read-only stream, which gives the old or the
// new texts and leaves the file as it is, and then opens it on a read-write
// stream, which must leave the old or the new file byte for byte.
#include "CrashFixture.h"
#include <cstdio>

namespace {

class CrashThroughHandler : public CCrashFixture, public ::testing::WithParamInterface<ShardParam> {
protected:
    CrashThroughHandler() { m_bThroughHandler = true; }

    std::map<std::string, std::string> ShellReading(const Bytes& file)
    {
        const std::wstring path = m_dir.File(L"reference.xsq");
        WriteAllBytes(path, file);
        const CWriterResult r = m_writer.ShellRead(path);
        EXPECT_TRUE(r.Succeeded()) << r.output;
        return r.shell;
    }
};

TEST_P(CrashThroughHandler, ReadOnlyStreamReadsOldOrNewAndReadWriteStreamLeavesOldOrNewFile)
{
    const CCrashKind& kind = *GetParam().kind;
    ASSERT_NO_FATAL_FAILURE(MakeVersions(kind));
    {
        const std::wstring copy = m_dir.File(L"by-plugin.xsq");
        WriteAllBytes(copy, m_v.oldFile);
        const CWriterResult byPlugin = m_writer.Put(copy, kind.lProperty, kind.text);
        ASSERT_TRUE(byPlugin.Succeeded()) << byPlugin.output;
        ASSERT_TRUE(ReadAllBytes(copy) == m_v.newFile) << "the handler's write made another file than the plug-in's";
    }
    const auto oldReading = ShellReading(m_v.oldFile);
    const auto newReading = ShellReading(m_v.newFile);
    ASSERT_NE(oldReading, newReading);
    const std::vector<CKillPoint> points = KillPoints(m_v.changes);
    std::printf("%s through the handler: %u changes, %u kill points, shard %u of %u here\n", kind.name,
        static_cast<unsigned>(m_v.changes.size()), static_cast<unsigned>(points.size()), GetParam().shard, kind.shards);
    const std::wstring path = m_dir.File(L"killed.xsq");
    for (size_t k = GetParam().shard; k < points.size(); k += kind.shards) {
        const CKillPoint& kill = points[k];
        const CFileChange& change = m_v.changes[kill.ulAt - 1];
        ASSERT_NO_FATAL_FAILURE(KilledWrite(kind, path, kill));
        const Bytes killed = ReadAllBytes(path);
        const CWriterResult read = m_writer.ShellRead(path);
        EXPECT_TRUE(read.Succeeded()) << kill.Describe() << ": " << read.output;
        EXPECT_TRUE(read.shell == oldReading || read.shell == newReading)
            << kill.Describe() << ", " << change.Describe() << ": the read-only stream reads neither version:\n"
            << read.output;
        EXPECT_TRUE(ReadAllBytes(path) == killed) << kill.Describe() << ": the read-only stream changed the file";
        const CWriterResult recovery = m_writer.ShellRecover(path);
        EXPECT_TRUE(recovery.Succeeded()) << kill.Describe() << ", " << change.Describe()
                                          << ": the read-write stream after it failed:\n"
                                          << recovery.output;
        const std::string which = Which(ReadAllBytes(path), m_v);
        EXPECT_TRUE(which == "old" || which == "new")
            << kind.name << ", killed " << kill.Describe() << " of " << m_v.changes.size() << ", "
            << change.Describe() << ": after the read-write stream the file is " << which;
    }
}

INSTANTIATE_TEST_SUITE_P(Crash, CrashThroughHandler, ::testing::ValuesIn(AllShards()), ShardName);

} // namespace
