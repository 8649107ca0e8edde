// The files of a stress run, made in its folder: the shared file, one file per
// separate thread, and the files CanRead is asked about with the answer each
// must get. Every container file has a tag of exactly 1024 bytes, so a tag
// rewrite leaves the bytes behind it where they are.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct CReadabilityCase {
    std::wstring path;
    HRESULT hr;
    long answer;
};

class CFixtureFiles {
public:
    CFixtureFiles(const std::wstring& folder, int separateFiles);

    // False with `error` set when a file could not be made.
    bool Make(std::wstring& error);

    const std::wstring& SharedPath() const { return m_shared; }
    const std::wstring& SeparatePath(int k) const { return m_separate[k]; }
    const std::vector<CReadabilityCase>& ReadabilityCases() const { return m_readability; }
    // Empty when the file is whole: a 1024-byte version 4 tag, and behind it
    // the bytes it was made with.
    std::string CheckWhole(const std::wstring& path) const;
    // The texts a separate file holds at first.
    static std::wstring SeparateInitialText(int k);

    static constexpr size_t kTagBytes = 1024;

private:
    struct CMade {
        std::wstring path;
        std::vector<unsigned char> behindTag;
    };
    bool MakeContainer(const std::wstring& path, const std::string& text, unsigned seed);

    std::wstring m_folder;
    std::wstring m_shared;
    std::vector<std::wstring> m_separate;
    std::vector<CReadabilityCase> m_readability;
    std::vector<CMade> m_made;
};
