// Journals of killed writes, damaged afterwards the way another program or
// the disk may damage a file: a read-write open in a fresh process must leave
// such a file as it finds it (or make the old or the new file exactly), never
// finish the write into something else. Cases the fuzz driver found.
#include "CrashFixture.h"
#include "ZelXsqDefs.h"

namespace {

// A slot header sits at the start of the journal, at the new end of the file;
// its checksum is in bytes 24 to 27.
const size_t kSlotChecksumAt = 24;

class CrashJournalDamage : public CCrashFixture {};

// Killed once the first chunk stands at its destination, which overwrote
// part of that chunk's source; then one bit of the chunk's slot header
// flips. The slot can no longer be trusted, and the source can no longer be
// moved again: the file must be left alone.
TEST_F(CrashJournalDamage, DamagedSlotHeaderOfAMovedChunkIsLeftAlone)
{
    const CCrashKind& growth = kCrashKinds[0];
    ASSERT_NO_FATAL_FAILURE(MakeVersions(growth));
    // Everything before the first destination write goes behind the old end.
    const CFileChange* firstMove = nullptr;
    for (const CFileChange& c : m_v.changes) {
        if (!firstMove && c.bWrite && c.ullAt < m_v.oldFile.size())
            firstMove = &c;
    }
    ASSERT_NE(firstMove, nullptr);
    const std::wstring path = m_dir.File(L"killed.xsq");
    const CKillPoint kill{firstMove->ulIndex, false};
    ASSERT_NO_FATAL_FAILURE(KilledWrite(growth, path, kill));
    Bytes damaged = ReadAllBytes(path);
    ASSERT_GT(damaged.size(), m_v.newFile.size() + kSlotChecksumAt);
    damaged[m_v.newFile.size() + kSlotChecksumAt] ^= 0x01;
    WriteAllBytes(path, damaged);

    const CWriterResult open = m_writer.Recover(path);
    EXPECT_TRUE(open.bEnded) << open.output;
    const std::string which = Which(ReadAllBytes(path), m_v, &damaged);
    EXPECT_TRUE(which == "as found" || which == "old" || which == "new") << "killed " << kill.Describe() << ", " << firstMove->Describe()
                                                                         << ", slot header damaged: after a read-write open the file is " << which;
}

// A journal the plug-in rightly left alone (a byte was taken out of the tag
// since, so the record no longer stands where its sizes say) is from then
// on data of the file. The next tag write moves that data by the byte taken
// out, which puts the old record back where its sizes point; the open after
// it must not take the record for a write of its own and undo that write.
TEST_F(CrashJournalDamage, JournalLeftAloneDoesNotComeBackAfterTheNextWrite)
{
    const CCrashKind& rewrite = kCrashKinds[1];
    ASSERT_NO_FATAL_FAILURE(MakeVersions(rewrite));
    const std::wstring path = m_dir.File(L"killed.xsq");
    // The first change of a rewrite is its record.
    ASSERT_NO_FATAL_FAILURE(KilledWrite(rewrite, path, CKillPoint{1, false}));
    Bytes changed = ReadAllBytes(path);
    ASSERT_GT(changed.size(), m_v.oldFile.size());
    // One byte of padding out of the 1024-byte tag, the declared size with it.
    const size_t kPaddingByte = 1000;
    ASSERT_EQ(changed[kPaddingByte], 0);
    changed.erase(changed.begin() + kPaddingByte);
    const unsigned declared = changed[8] * 128u + changed[9] - 1;
    changed[8] = static_cast<unsigned char>(declared / 128);
    changed[9] = static_cast<unsigned char>(declared % 128);
    WriteAllBytes(path, changed);
    const CWriterResult leftAlone = m_writer.Recover(path);
    ASSERT_TRUE(leftAlone.Succeeded()) << leftAlone.output;
    ASSERT_TRUE(ReadAllBytes(path) == changed) << "the changed file's journal was not left alone";

    const CWriterResult write = m_writer.Put(path, rewrite.lProperty, L"Written After");
    ASSERT_TRUE(write.Succeeded()) << write.output;
    const Bytes written = ReadAllBytes(path);
    const CWriterResult next = m_writer.Recover(path);
    EXPECT_TRUE(next.Succeeded()) << next.output;
    const Bytes after = ReadAllBytes(path);
    EXPECT_TRUE(after == written) << "the open after a finished write changed the file: " << written.size()
                                  << " bytes before, " << after.size() << " after";
}

// A growth killed once its tag is out, then one letter of that tag changed
// by another program: the journal is rightly left alone. A write of the same
// title through the plug-in would put back exactly the tag the journal's
// record holds, leaving a file the next open takes for that journal's own
// and cuts; it is refused with the file as it was, and the next open leaves
// the file alone too.
TEST_F(CrashJournalDamage, WriteThatWouldBringBackALeftAloneJournalIsRefused)
{
    const CCrashKind& growth = kCrashKinds[0];
    ASSERT_NO_FATAL_FAILURE(MakeVersions(growth));
    // The last write is the tag; the cut follows it.
    const CFileChange* tag = nullptr;
    for (const CFileChange& c : m_v.changes) {
        if (c.bWrite && c.ullAt == 0 && c.ulSize == 1024)
            tag = &c;
    }
    ASSERT_NE(tag, nullptr);
    const std::wstring path = m_dir.File(L"killed.xsq");
    ASSERT_NO_FATAL_FAILURE(KilledWrite(growth, path, CKillPoint{tag->ulIndex, false}));
    Bytes changed = ReadAllBytes(path);
    ASSERT_GT(changed.size(), m_v.newFile.size());
    // The title's first letter, in big-endian UTF-16 behind the frame's encoding byte.
    ASSERT_EQ(changed[22], growth.text[0]);
    changed[22] ^= 0x01;
    WriteAllBytes(path, changed);
    const CWriterResult leftAlone = m_writer.Recover(path);
    ASSERT_TRUE(leftAlone.Succeeded()) << leftAlone.output;
    ASSERT_TRUE(ReadAllBytes(path) == changed) << "the changed file's journal was not left alone";

    const CWriterResult write = m_writer.Put(path, growth.lProperty, growth.text);
    EXPECT_TRUE(write.bEnded) << write.output;
    ASSERT_EQ(1u, write.results.count("put")) << write.output;
    EXPECT_EQ(write.results.at("put"), ZEL_E_WRITE_FAILED) << write.output;
    EXPECT_TRUE(ReadAllBytes(path) == changed) << "the refused write changed the file";
    const CWriterResult next = m_writer.Recover(path);
    EXPECT_TRUE(next.Succeeded()) << next.output;
    EXPECT_TRUE(ReadAllBytes(path) == changed) << "the open after it changed the file";
}

} // namespace
