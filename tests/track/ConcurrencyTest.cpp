// Several host threads on one plug-in object: every answer is whole and
// consistent, writes are not lost, and CanRead runs beside the open file.
#include "TrackTest.h"
#include <atomic>
#include <thread>

namespace {

// Each host thread joins the multithreaded apartment, as the host's do.
class CApartment {
public:
    CApartment() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~CApartment()
    {
        // S_FALSE, the answer when the thread was already initialised, counts as success and also
        // has to be balanced; a failed CoInitializeEx must not be.
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    // A copy would call CoUninitialize a second time for one CoInitializeEx.
    CApartment(const CApartment&) = delete;
    CApartment& operator=(const CApartment&) = delete;

private:
    HRESULT m_hr;
};

class Concurrency : public TrackTest {};

// One generation of texts: title, artist and album always written together.
std::wstring Text(wchar_t field, int generation)
{
    return std::wstring(1, field) + std::to_wstring(generation);
}

TEST_F(Concurrency, ThreadsOnOneObjectSeeWholeConsistentAnswers)
{
    // The starting texts are generation 0, so a reader that runs before the first write can apply
    // the same check as later ones.
    const std::wstring path = MakeFile(L"song.xsq", Tagged("T0", "A0", "B0"));
    const std::wstring other = MakeFile(L"other.xsq", Tagged("Other", "", ""));
    ASSERT_EQ(Open(path, zelOpen_readWrite), S_OK);

    const int kWrites = 300;
    std::atomic<bool> done(false);
    std::atomic<int> bad(0), reads(0), lastWritten(0);

    auto writer = [&] {
        CApartment apartment;
        for (int g = 1; g <= kWrites; ++g) {
            const std::wstring t = Text(L'T', g), a = Text(L'A', g), b = Text(L'B', g);
            const win::CBstr title(SysAllocString(t.c_str())), artist(SysAllocString(a.c_str())),
                album(SysAllocString(b.c_str()));
            // The record carries raw pointers into the three holders above, which therefore have
            // to outlive the PutFileInfo call.
            _ZEL_TRACKINFO record = {};
            record.m_title = title.Get();
            record.m_artist_principal = artist.Get();
            record.m_album = album.Get();
            if (m_file->PutFileInfo(&record) != S_OK)
                ++bad;
            else
                lastWritten = g;
        }
        // The other threads loop until this is set, so the writer has to reach it even after
        // failed writes; an early return would leave the joins waiting for good.
        done = true;
    };
    auto recordReader = [&] {
        CApartment apartment;
        while (!done) {
            _ZEL_TRACKINFO* info = nullptr;
            if (m_file->GetFileInfo(&info) != S_OK || !info || !info->m_title || !info->m_artist_principal ||
                !info->m_album) {
                ++bad;
            } else {
                // One record holds one generation: never title of one write and album of another.
                const std::wstring title = info->m_title;
                // Takes the number off the title: T17 gives 17, so the artist has to be A17 and
                // the album B17.
                const std::wstring generation = title.substr(1);
                if (title[0] != L'T' || info->m_artist_principal != L"A" + generation ||
                    info->m_album != L"B" + generation)
                    ++bad;
                ++reads;
            }
            FreeTrackInfo(info);
        }
    };
    // Which properties the file has a value for: the writes change only the
    // texts the record carries, and never take one away.
    std::vector<HRESULT> before;
    // Taken before the threads start, with nothing else using the object, and indexed like the
    // properties themselves.
    for (long index = 0; index < ZEL_PROPERTY_COUNT; ++index)
        before.push_back(ByIndex(index).hr);
    auto propertyReader = [&] {
        CApartment apartment;
        while (!done) {
            for (long index = 0; index < ZEL_PROPERTY_COUNT; ++index) {
                long id = 0, count = 0;
                VARIANT* values = nullptr;
                const HRESULT hr = m_file->GetPropertyByIndex(index, &id, &count, &values);
                const bool whole = hr == S_OK && count == 1 && values &&
                    (values->vt == VT_I4 || (values->vt == VT_BSTR && values->bstrVal && SysStringLen(values->bstrVal) > 0));
                // A property that had a value must still come back whole; one that had none must
                // repeat exactly the HRESULT it gave before the run.
                if (before[index] == S_OK ? !whole : hr != before[index])
                    ++bad;
                FreeVariants(values, count);
            }
            ++reads;
        }
    };
    auto readabilityChecker = [&] {
        CApartment apartment;
        ITvxPcObject* object = nullptr;
        if (FAILED(m_file->QueryInterface(IID_ITvxPcObject, reinterpret_cast<void**>(&object)))) {
            ++bad;
            return;
        }
        // Asks about a file the writer never touches, so zelCanRead_readable is the one right
        // answer throughout.
        CTestBstr name(other);
        while (!done) {
            long answer = 0;
            if (object->CanRead(name.Get(), &answer) != S_OK || answer != zelCanRead_readable)
                ++bad;
        }
        object->Release();
    };

    // Each thread starts as its array element is built, so the writer may already be running while
    // the rest are being created.
    std::thread threads[] = {std::thread(writer), std::thread(recordReader), std::thread(recordReader),
        std::thread(propertyReader), std::thread(propertyReader), std::thread(readabilityChecker)};
    // The lambdas hold references to this function's locals, so all six threads have to finish
    // before it goes on to the checks and returns.
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
    // Fatal because the texts compared below are those of generation 300, which lastWritten
    // reaches only if the final write succeeded.
    ASSERT_EQ(lastWritten.load(), kWrites);
    // What the track answers now is what the file holds.
    ASSERT_EQ(m_file->ClosePcFile(), S_OK);
    ASSERT_EQ(Open(path, zelOpen_readOnly), S_OK);
    const TrackTexts texts = Texts();
    EXPECT_EQ(texts.title, Text(L'T', kWrites));
    EXPECT_EQ(texts.artist, Text(L'A', kWrites));
    EXPECT_EQ(texts.album, Text(L'B', kWrites));
}

TEST_F(Concurrency, OpenAndCloseFromManyThreadsKeepOneFileAtATime)
{
    const std::wstring path = MakeFile(L"song.xsq", Tagged("Song", "", ""));
    std::atomic<int> opened(0), bad(0);
    auto worker = [&] {
        CApartment apartment;
        for (int i = 0; i < 40; ++i) {
            CTestBstr name(path);
            const HRESULT hr = m_file->OpenPcFile(name.Get(), zelOpen_readOnly);
            // Whoever did not open found the track open, never half open.
            if (hr != S_OK && hr != E_UNEXPECTED)
                ++bad;
            // Only the thread whose open succeeded may close; a close by a loser would take the
            // file away while the winner reads its title.
            if (hr == S_OK) {
                ++opened;
                long count = 0;
                VARIANT* values = nullptr;
                if (m_file->GetPropertyById(zelProp_title, &count, &values) != S_OK || !values ||
                    wcscmp(values->bstrVal, L"Song") != 0)
                    ++bad;
                FreeVariants(values, count);
                if (m_file->ClosePcFile() != S_OK)
                    ++bad;
            }
        }
    };
    std::thread threads[] = {std::thread(worker), std::thread(worker), std::thread(worker), std::thread(worker)};
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    // Guards against a run in which all 160 attempts (4 threads, 40 each) were refused and nothing
    // was tested.
    EXPECT_GT(opened.load(), 0);
}

} // namespace
