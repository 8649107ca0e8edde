// The fixture of the crash tests: the two versions of a file that a write
// killed at some point may leave (the file before it, and the file an
// uninterrupted write makes on a copy), the writer process, and the kill
// points of a write.
#pragma once
#include "CrashKinds.h"
#include "CrashWriterRun.h"
#include "TestDir.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct Versions {
    Bytes oldFile, newFile;
    std::vector<CFileChange> changes; // of the uninterrupted write
};

// "old", "new", "as found" (when `asFound` is given and matches) or
// "neither (...)" with the sizes and where it leaves the new file.
std::string Which(const Bytes& file, const Versions& v, const Bytes* asFound = nullptr);

// Every kill point of a write: after each change, and halfway through each
// write of more than one byte.
std::vector<CKillPoint> KillPoints(const std::vector<CFileChange>& changes);

// One CTest process's share of a kind's kill points.
struct ShardParam {
    const CCrashKind* kind;
    unsigned shard;
};
std::string ShardName(const ::testing::TestParamInfo<ShardParam>& info);
void PrintTo(const ShardParam& p, std::ostream* os);
std::vector<ShardParam> AllShards();

class CCrashFixture : public TempDirTest {
protected:
    CCrashFixture() : m_writer(m_dir.Path()) {}

    // Writes and readings through the shell's property handler on streams,
    // instead of the plug-in.
    bool m_bThroughHandler = false;

    // The write of `kind` on the file at `path`, by the plug-in or the handler.
    CWriterResult Put(const CCrashKind& kind, const std::wstring& path, CKillPoint kill = {});
    // The old file, and the new one made by an uninterrupted write on a copy.
    void MakeVersions(const CCrashKind& kind);
    // The old file written at `path` and the write killed at `kill` on it.
    void KilledWrite(const CCrashKind& kind, const std::wstring& path, CKillPoint kill);
    // What a read-only session reports of a file that is one of the versions.
    std::string ReadingOf(const Bytes& file);
    // A kill point in the middle of the write, where the file on disk is
    // neither version: halfway through the middle change of a growth, and
    // halfway through the tag itself (1024 bytes at offset 0) of a rewrite.
    CKillPoint MiddlePoint() const;
    // The versions and what a read-only session reports of each, and the
    // write killed in the middle: for the read-only opens after a kill.
    void KillInTheMiddle(const CCrashKind& kind);

    CCrashWriterRun m_writer;
    Versions m_v;
    std::string m_oldReading, m_newReading;
    std::wstring m_killedPath;
    Bytes m_killed;
};
