/*
 * Makes the old and new versions of a file, repeats the write with the writer process killed at a
 * chosen point, and names which version a file matches. MakeVersions has to run first, because the
 * killed writes and the choice of a middle point use the bytes and the change list it stores. The
 * kill points of one write are dealt out over shards, so that several processes can share them.
 */
#include "CrashFixture.h"

std::string Which(const Bytes& file, const Versions& v, const Bytes* asFound)
{
    // Tested first: a file that equals both the found bytes and a version is reported as found.
    if (asFound && file == *asFound)
        return "as found";
    if (file == v.oldFile)
        return "old";
    if (file == v.newFile)
        return "new";
    // Length of the common start with the new file. For a file that is merely cut short, this is
    // its own size.
    size_t same = 0;
    while (same < file.size() && same < v.newFile.size() && file[same] == v.newFile[same])
        ++same;
    return "neither (" + std::to_string(file.size()) + " bytes, the old file has " + std::to_string(v.oldFile.size()) +
        ", the new " + std::to_string(v.newFile.size()) + ", first difference from the new at byte " +
        std::to_string(same) + ")";
}

// A 1024-byte write followed by a flush gives three points: after change 1, halfway through change
// 1, and after change 2. A one-byte write has no half.
std::vector<CKillPoint> KillPoints(const std::vector<CFileChange>& changes)
{
    std::vector<CKillPoint> points;
    for (const CFileChange& c : changes) {
        points.push_back({c.ulIndex, false});
        if (c.bWrite && c.ulSize > 1)
            points.push_back({c.ulIndex, true});
    }
    return points;
}

std::string ShardName(const ::testing::TestParamInfo<ShardParam>& info)
{
    return info.param.kind->name + std::to_string(info.param.shard);
}

// GoogleTest picks this up by its name and prints it in place of the raw bytes of the struct.
void PrintTo(const ShardParam& p, std::ostream* os)
{
    *os << p.kind->name << " shard " << p.shard;
}

std::vector<ShardParam> AllShards()
{
    std::vector<ShardParam> shards;
    // By reference, because the shards keep the address of the kind; a loop copy would leave them
    // dangling.
    for (const CCrashKind& kind : kCrashKinds)
        for (unsigned s = 0; s < kind.shards; ++s)
            shards.push_back({&kind, s});
    return shards;
}

CWriterResult CCrashFixture::Put(const CCrashKind& kind, const std::wstring& path, CKillPoint kill)
{
    return m_bThroughHandler ? m_writer.ShellPut(path, kind.lProperty, kind.text, kill) :
                               m_writer.Put(path, kind.lProperty, kind.text, kill);
}

void CCrashFixture::MakeVersions(const CCrashKind& kind)
{
    m_v.oldFile = kind.build();
    const std::wstring path = m_dir.File(L"uninterrupted.xsq");
    WriteAllBytes(path, m_v.oldFile);
    const CWriterResult r = Put(kind, path);
    ASSERT_TRUE(r.Succeeded()) << r.output;
    m_v.newFile = ReadAllBytes(path);
    m_v.changes = r.changes;
    // An empty list would give no kill points to test and leave MiddlePoint indexing into nothing.
    ASSERT_FALSE(m_v.changes.empty()) << "the write made no change the writer saw:\n"
                                      << r.output;
    // Were the two equal, no test could tell the old file from the new.
    ASSERT_NE(m_v.newFile, m_v.oldFile);
}

void CCrashFixture::KilledWrite(const CCrashKind& kind, const std::wstring& path, CKillPoint kill)
{
    // Starts from the old file each time, so nothing of an earlier kill remains.
    WriteAllBytes(path, m_v.oldFile);
    const CWriterResult r = Put(kind, path, kill);
    ASSERT_TRUE(r.Killed()) << kill.Describe() << " did not end the writer (exit " << r.exitCode << "):\n"
                            << r.output;
}

std::string CCrashFixture::ReadingOf(const Bytes& file)
{
    const std::wstring path = m_dir.File(L"reference.xsq");
    WriteAllBytes(path, file);
    const CWriterResult r = m_writer.Read(path);
    // EXPECT rather than ASSERT, which needs a function returning void.
    EXPECT_TRUE(r.Succeeded()) << r.output;
    return r.PropertyText();
}

CKillPoint CCrashFixture::MiddlePoint() const
{
    for (const CFileChange& c : m_v.changes) {
        // Equal sizes mean a rewrite in place; here the tag write itself is cut in half.
        if (c.bWrite && c.ullAt == 0 && c.ulSize == 1024 && m_v.oldFile.size() == m_v.newFile.size())
            return {c.ulIndex, true};
    }
    // Of five changes this takes the third, cut halfway if it is a write and otherwise killed
    // after it.
    const CFileChange& middle = m_v.changes[m_v.changes.size() / 2];
    return {middle.ulIndex, middle.bWrite};
}

void CCrashFixture::KillInTheMiddle(const CCrashKind& kind)
{
    // A fatal failure only leaves the helper it happens in; the wrapper makes this function stop
    // too.
    ASSERT_NO_FATAL_FAILURE(MakeVersions(kind));
    m_oldReading = ReadingOf(m_v.oldFile);
    m_newReading = ReadingOf(m_v.newFile);
    m_killedPath = m_dir.File(L"killed.xsq");
    const CKillPoint kill = MiddlePoint();
    ASSERT_NO_FATAL_FAILURE(KilledWrite(kind, m_killedPath, kill));
    m_killed = ReadAllBytes(m_killedPath);
    ASSERT_NE(m_killed, m_v.oldFile) << kill.Describe() << " left the old file: nothing to complete";
}
