// Writes a few tags through the property handler, on streams of files in the
// folder named on the command line, with a manifest of what each must hold,
// for a reader that shares no code with ours (check-id3-independently.py).
// The files start with frames the written tag must not carry over.
#include "NarrowText.h"
#include "RegisteredHandler.h"
#include "WinCom.h"
#include "XsqBuilder.h"
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const PROPERTYKEY kTitle = {{0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}}, 2};
// Artist and album share their format ID and differ in the property number alone, 2 against 4.
const PROPERTYKEY kArtist = {{0x56A3372E, 0xCE9C, 0x11D2, {0x9F, 0x0E, 0x00, 0x60, 0x97, 0xC6, 0x86, 0xF6}}, 2};
const PROPERTYKEY kAlbum = {{0x56A3372E, 0xCE9C, 0x11D2, {0x9F, 0x0E, 0x00, 0x60, 0x97, 0xC6, 0x86, 0xF6}}, 4};

struct Setting {
    const PROPERTYKEY* key;
    std::vector<std::wstring> texts; // none: VT_EMPTY; more than one: a list
};

struct Sample {
    const wchar_t* name;
    std::vector<Setting> settings;
    // Each frame is a tab, its ID, "=" and the text in UTF-8. Null stands for the long title,
    // whose line is put together when the manifest is built.
    const char* expected; // the frames, as the manifest has them
};

// One text goes as VT_LPWSTR, several as a vector, and none leaves the VT_EMPTY of
// PropVariantInit. The value borrows the strings of `s`, so it is not cleared afterwards.
HRESULT Apply(IPropertyStore* store, const Setting& s)
{
    std::vector<LPWSTR> items;
    for (const std::wstring& t : s.texts)
        items.push_back(const_cast<LPWSTR>(t.c_str()));
    PROPVARIANT value;
    PropVariantInit(&value);
    if (items.size() == 1) {
        value.vt = VT_LPWSTR;
        value.pwszVal = items[0];
    } else if (items.size() > 1) {
        value.vt = VT_VECTOR | VT_LPWSTR;
        value.calpwstr.cElems = static_cast<ULONG>(items.size());
        value.calpwstr.pElems = items.data();
    }
    return store->SetValue(*s.key, value);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: shell_write_samples FOLDER\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring folder = argv[1];
    // Each character is one UTF-16 unit but three bytes in UTF-8, so the 62 units that are kept
    // make 186 bytes in the manifest.
    const std::wstring longTitle(200, L'\u3042');
    // TSRC and TRCK are in each file at the start and in none of the expected lines, as the new
    // tag must drop them. In cleared.xsq both texts are set to none, yet a TIT2 with no text is
    // expected and no TPE1.
    const Sample samples[] = {
        {L"title.xsq", {{&kTitle, {L"AB"}}}, "\tTIT2=AB\tTPE1=Old Artist"},
        {L"all-three.xsq",
            {{&kTitle, {L"Caf\u00E9 au lait"}}, {&kArtist, {L"\u30A2\u30FC\u30C6\u30A3\u30B9\u30C8"}},
                {&kAlbum, {L"Album \u00C5"}}},
            "\tTIT2=Caf\xC3\xA9 au lait\tTPE1=\xE3\x82\xA2\xE3\x83\xBC\xE3\x83\x86\xE3\x82\xA3\xE3\x82\xB9\xE3\x83\x88"
            "\tTALB=Album \xC3\x85"},
        {L"artists.xsq", {{&kArtist, {L"One", L"Two"}}}, "\tTIT2=Old title\tTPE1=One; Two"},
        {L"cleared.xsq", {{&kTitle, {}}, {&kArtist, {}}}, "\tTIT2="},
        {L"long-title.xsq", {{&kTitle, {longTitle}}}, nullptr},
    };
    // Written to disk after the loop, so a sample that fails ends the program before its manifest
    // is made.
    std::string manifest;
    for (const Sample& sample : samples) {
        const std::wstring path = folder + L"\\" + sample.name;
        const bool built = CXsqBuilder()
                               .AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old title"))
                               .AddFrame(CXsqBuilder::AnsiFrame("TPE1", "Old Artist"))
                               .AddFrame(CXsqBuilder::AnsiFrame("TSRC", "JPABC0100001"))
                               .AddFrame(CXsqBuilder::AnsiFrame("TRCK", "3"))
                               .PadTagTo(100)
                               .PayloadPattern(70000)
                               .WriteTo(path);
        // Released at the end of each round, which lets go of the exclusive stream and leaves no
        // store alive when CoUninitialize runs.
        win::CComPtr<IPropertyStore> store;
        // A file that could not be built becomes E_FAIL and takes the same way out as a failed
        // write.
        HRESULT hr = built ? OpenRegisteredHandler(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, store.Put()) : E_FAIL;
        // The first failure is kept and the remaining settings are skipped. The cut of the long
        // title is reported as a success code, so it goes on to Commit.
        for (const Setting& s : sample.settings)
            hr = SUCCEEDED(hr) ? Apply(store.Get(), s) : hr;
        if (SUCCEEDED(hr))
            hr = store->Commit();
        if (FAILED(hr)) {
            std::fprintf(stderr, "cannot write %ls: 0x%08lX\n", sample.name, static_cast<unsigned long>(hr));
            return 1;
        }
        // The writer keeps 62 units of a text.
        manifest += Narrow(sample.name) +
            (sample.expected ? std::string(sample.expected) : "\tTIT2=" + Narrow(longTitle.substr(0, 62)) + "\tTPE1=Old Artist") +
            "\n";
    }
    CoUninitialize();
    // Binary mode keeps each "\n" a single byte.
    std::unique_ptr<FILE, int (*)(FILE*)> out(_wfopen((folder + L"\\manifest.txt").c_str(), L"wb"), std::fclose);
    if (!out)
        return 1;
    const bool ok = std::fwrite(manifest.data(), 1, manifest.size(), out.get()) == manifest.size();
    // fclose flushes what is still buffered and can fail, so its result counts as well. `release`
    // keeps the deleter from closing the file twice, and fclose stands first so that it runs even
    // after a short write.
    return std::fclose(out.release()) == 0 && ok ? 0 : 1;
}
