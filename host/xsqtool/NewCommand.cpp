// xsqtool new: writes a synthetic container file with the audio header fields
// and tag texts given, for trying the plug-in and the host.
#include "Commands.h"
#include "ContainerWriter.h"
#include "ToolContext.h"
#include "ToolText.h"
#include "TrackSession.h"
#include <cwctype>

namespace {

// Reads the 40 digits as 20 bytes in written order: "0A1B..." gives 0x0A, then 0x1B. A bad digit
// half-way leaves the earlier bytes already changed, which is harmless only because RunNew then
// stops.
bool ParseContentId(const std::wstring& text, unsigned char (&id)[20])
{
    if (text.size() != 40)
        return false;
    for (size_t i = 0; i < 20; ++i) {
        const std::wstring pair = text.substr(2 * i, 2);
        // wcstoul alone would let a sign or a leading space through, as in "+5", so both
        // characters are checked first.
        if (!iswxdigit(pair[0]) || !iswxdigit(pair[1]))
            return false;
        id[i] = static_cast<unsigned char>(wcstoul(pair.c_str(), nullptr, 16));
    }
    return true;
}

// A number option into a 32-bit field, noting that it was given.
OptionRule NumberOption(const wchar_t* name, unsigned long& field, bool* given = nullptr)
{
    // The rule keeps a reference to the field and writes it while the options are parsed, so the
    // field must outlive the rule. The wider `n` lets 0x100000000 be refused instead of being cut
    // to 0.
    return {name, true, [&field, given](const std::wstring& v) {
                unsigned long long n = 0;
                if (!ParseNumber(v, n) || n > 0xFFFFFFFFULL)
                    return false;
                field = static_cast<unsigned long>(n);
                if (given)
                    *given = true;
                return true;
            }};
}

// `present` is set even for an empty text, so an option with an empty value writes a frame without
// characters, while leaving the option out writes no frame.
OptionRule TextOption(const std::wstring& name, ContainerPlan::Text& text)
{
    return {name, true, [&text](const std::wstring& v) {
                text.present = true;
                text.value = v;
                return true;
            }};
}

} // namespace

int RunNew(ToolContext& context, const std::vector<std::wstring>& args)
{
    ContainerPlan plan;
    const std::vector<const ZelPropertyInfo*> texts = TagTexts();
    // One entry for each tag text, in the same order as `texts`; the option loop below pairs the
    // two by index. The vector must not grow after that loop, since the rules hold references to
    // its elements.
    for (const ZelPropertyInfo* text : texts)
        plan.texts.push_back({text->frame, false, std::wstring()});
    bool channelGiven = false, lengthGiven = false, replace = false;
    std::vector<OptionRule> options = {
        NumberOption(L"--codec", plan.codecId),
        NumberOption(L"--frames", plan.frameCount),
        NumberOption(L"--sampling-field", plan.samplingField),
        NumberOption(L"--channel-config", plan.channelConfig, &channelGiven),
        NumberOption(L"--frame-length", plan.frameLength, &lengthGiven),
        NumberOption(L"--tag-size", plan.tagSize),
        NumberOption(L"--audio-bytes", plan.audioBytes),
        {L"--content-id", true, [&plan](const std::wstring& v) { return ParseContentId(v, plan.contentId); }},
        {L"--ansi", false, [&plan](const std::wstring&) { return plan.ansi = true; }},
        {L"--force", false, [&replace](const std::wstring&) { return replace = true; }},
    };
    for (size_t i = 0; i < texts.size(); ++i)
        options.push_back(TextOption(std::wstring(L"--") + texts[i]->name, plan.texts[i]));
    std::vector<std::wstring> positional;
    std::wstring error;
    if (!ParseOptions(args, options, positional, error))
        return ReportUsage(error);
    if (positional.size() != 1)
        return ReportUsage(L"new needs exactly one OUT file");
    // Codec 0 has no channel config and its own frame length codes.
    if (plan.codecId != 1) {
        // Done after parsing, so the order of the options does not matter. The plan's defaults
        // suit codec 1; the flags tell an untouched default from a value the user typed, which is
        // kept. `--codec 0` alone gives channel config 0 and frame length 0x30, so word 0 is
        // 0x2030.
        if (!channelGiven)
            plan.channelConfig = 0;
        if (!lengthGiven)
            plan.frameLength = 0x30;
    }
    std::vector<unsigned char> bytes;
    // What Build refuses comes from the arguments, so it is reported as a usage error, before the
    // disk is touched.
    if (!CContainerWriter::Build(plan, bytes, error))
        return ReportUsage(error);
    const std::wstring& out = positional[0];
    // This early look gives the message that names --force. WriteNew gets the same flag and
    // refuses again should the file appear in between.
    if (!replace && GetFileAttributesW(out.c_str()) != INVALID_FILE_ATTRIBUTES)
        return ReportFileFailure(out + L": exists already (--force replaces it)", HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
    const HRESULT hr = CContainerWriter::WriteNew(out, bytes, replace);
    if (FAILED(hr))
        return ReportFileFailure(out + L": cannot write", hr);
    context.Print(L"wrote " + out + L" (" + std::to_wstring(bytes.size()) + L" bytes)\n");
    return 0;
}
