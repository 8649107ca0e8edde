// A file as a tag write leaves it when it is cut off right after its journal
// was claimed: the old bytes, the journal behind the new end, nothing moved.
// Built with the container's own journal code, the way the writer starts.
#pragma once
#include "XsqBuilder.h"
#include <gtest/gtest.h>
#include <string>

struct PendingFile {
    CXsqBuilder::Bytes before;   // the file before the write
    CXsqBuilder::Bytes pending;  // what the cut-off write left
    CXsqBuilder::Bytes finished; // the file the write makes
};

// `old` is the file before the write; the write puts a tag with an ANSI
// title `newTitle` in front of everything behind the old tag.
PendingFile MakePendingFile(const std::wstring& path, const CXsqBuilder& old, const std::string& newTitle);

// A fixture (on `Base`, a TrackTest) with such a file in its folder: the
// write of "Finished" over "Old title" by "Artist", the audio behind.
template <class Base>
class PendingFileTest : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        m_path = this->m_dir.File(L"cut.xsq");
        m_files = MakePendingFile(m_path, Base::Tagged("Old title", "Artist", "").PayloadPattern(200000, 6), "Finished");
        ASSERT_NE(m_files.pending, m_files.before);
    }

    std::wstring m_path;
    PendingFile m_files;
};
