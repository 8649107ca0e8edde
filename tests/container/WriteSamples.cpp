// Writes a few tags through CXsqFile::PutProperties into the folder named on
// the command line, with a manifest of what each must hold, for a reader
// that shares no code with ours (check-id3-independently.py).
#include "XsqBuilder.h"
#include "NarrowText.h"
#include "TagValues.h"
#include "XsqFile.h"
#include <cstdio>
#include <memory>
#include <string>

namespace {

struct Sample {
    const wchar_t* name;
    TagProperties values;
};

// What an ID3v2.4 reader must find: the text as cut by the writer.
std::string Expected(const char* id, const TagText& text)
{
    if (text.m_ulCharCode == kCharCodeNone)
        return std::string();
    const size_t limit = text.m_ulCharCode == kCharCodeUtf16 ? 62 : 125;
    return std::string("\t") + id + "=" + Narrow(text.m_strText.substr(0, limit));
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: WriteSamples FOLDER\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    const std::wstring longTitle(200, L'\u3042');
    const Sample samples[] = {
        {L"utf16-title.xsq", Props(L"AB", 2, L"", 0, L"", 0)},
        {L"all-three.xsq", Props(L"Caf\u00E9 au lait", 1, L"\u30A2\u30FC\u30C6\u30A3\u30B9\u30C8", 2, L"Album", 1)},
        {L"no-values.xsq", Props(L"", 0, L"", 0, L"", 0)},
        {L"long-title.xsq", Props(longTitle, 2, std::wstring(130, L'x'), 1, L"", 0)},
        {L"artist-album.xsq", Props(L"", 0, L"Artist", 1, L"Album \u00C5", 2)},
    };
    std::string manifest;
    for (const Sample& sample : samples) {
        const std::wstring path = folder + L"\\" + sample.name;
        // The old tag has frames the new one must not carry over.
        const bool built = CXsqBuilder()
                               .AddFrame(CXsqBuilder::AnsiFrame("TSRC", "JPABC0100001"))
                               .AddFrame(CXsqBuilder::AnsiFrame("TRCK", "3"))
                               .PadTagTo(100)
                               .PayloadPattern(70000)
                               .WriteTo(path);
        CXsqFile file;
        if (!built || FAILED(file.Open(path, false)) || FAILED(file.PutProperties(&sample.values))) {
            std::fprintf(stderr, "cannot write %ls\n", sample.name);
            return 1;
        }
        std::string frames;
        for (const ZelPropertyInfo& row : zelPropertyTable) {
            if (row.frame)
                frames += Expected(row.frame, sample.values.m_aTexts[row.frameOrder]);
        }
        // No text at all: the writer's empty title.
        manifest += Narrow(sample.name) + (frames.empty() ? std::string("\tTIT2=") : frames) + "\n";
    }
    std::unique_ptr<FILE, int (*)(FILE*)> out(_wfopen((folder + L"\\manifest.txt").c_str(), L"wb"), std::fclose);
    if (!out)
        return 1;
    const bool ok = std::fwrite(manifest.data(), 1, manifest.size(), out.get()) == manifest.size();
    return std::fclose(out.release()) == 0 && ok ? 0 : 1;
}
