// One plug-in object in one of the three states a host can leave it in
// (no file open, a file open read-only, a file open read-write), with the
// fixture files bad calls are aimed at and the checks that such a call
// changed nothing: not the files, not the state, not what the track answers.
#pragma once
#include "PluginTest.h"
#include "TestDir.h"
#include <memory>
#include <string>
#include <vector>

enum SweepState { kStateClosed,
    kStateReadOnly,
    kStateReadWrite };
const SweepState kSweepStates[] = {kStateClosed, kStateReadOnly, kStateReadWrite};
const char* SweepStateName(SweepState state);

// The files and names a call can be given.
enum SweepName {
    kNameSong,      // the valid file, open in the two open states
    kNameOther,     // a second valid file
    kNameMissing,   // nothing of that name
    kNameEmpty,     // ""
    kNameTooLong,   // longer than MAX_PATH
    kNameHuge,      // longer than any path the system takes at all
    kNameFolder,    // a folder called like a container
    kNameGarbage,   // a file called like a container that is none
    kNameWildcard,  // "*.xsq" in the folder
    kNameOtherType, // a valid container called ".mp3"
};

class CSweepTarget {
public:
    // The song's texts as the fixture writes them.
    static const wchar_t kTitle[];

    explicit CSweepTarget(SweepState state);
    CSweepTarget(const CSweepTarget&) = delete;
    CSweepTarget& operator=(const CSweepTarget&) = delete;

    bool Ready() const { return m_bReady; }
    ITvxPcObject2* Object() const { return m_object.Get(); }
    ITvxPcFile* File() const { return m_file.Get(); }
    ITvxPcXsq* Default() const { return m_default.Get(); }
    BSTR Name(SweepName name);
    const std::wstring& Path(SweepName name) const;

    // Everything as it was before the call: the bytes of every file, the
    // state, and in an open state the handle and the cached title.
    void ExpectUnchanged();

private:
    SweepState m_state;
    CTestDir m_dir;
    std::vector<std::wstring> m_paths;
    std::vector<std::unique_ptr<CTestBstr>> m_names;
    std::vector<std::vector<unsigned char>> m_bytes;
    // Released in the reverse order: the default interface first.
    win::CComPtr<ITvxPcObject2> m_object;
    win::CComPtr<ITvxPcFile> m_file;
    win::CComPtr<ITvxPcXsq> m_default;
    bool m_bReady = false;
};
