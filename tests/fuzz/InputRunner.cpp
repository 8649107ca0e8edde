#include "InputRunner.h"
#include "InputGuard.h"
#include "InputRunnerParts.h"
#include "TestDir.h"
#include "ZelResult.h"
#include <cstring>

using namespace InputRunnerParts;

bool WriteFileBytes(const std::wstring& path, const FuzzBytes& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

CInputRunner::CInputRunner(CFuzzTarget& target, const std::wstring& folder, CInputGuard* guard)
    : m_target(target), m_pGuard(guard), m_path(folder + L"\\input.xsq")
{
}

void CInputRunner::Stage(const char* pszStage)
{
    if (m_pGuard)
        m_pGuard->Stage(pszStage);
}

void CInputRunner::Fail(const std::string& problem)
{
    m_problems.push_back(problem);
}

void CInputRunner::Check(HostMethod method, HRESULT hr, const char* pszWhat)
{
    if (!IsDocumentedResult(method, hr))
        Fail(Format("%s: %s returned %s, not a documented result", pszWhat, HostMethodName(method), Hr(hr).c_str()));
}

std::vector<std::string> CInputRunner::Run(const FuzzInput& input)
{
    m_problems.clear();
    m_outcome = InputOutcome();
    Stage("writing the input file");
    if (!WriteFileBytes(m_path, input.file)) {
        Fail("harness: cannot write the input file");
        return m_problems;
    }
    CPluginObject plugin;
    if (FAILED(m_target.Create(plugin))) {
        Fail("harness: cannot create a plug-in object");
        return m_problems;
    }
    CBstrHolder path(m_path);

    Stage("CanRead");
    long answer = -1;
    HRESULT hr = plugin.object->CanRead(path.Get(), &answer);
    Check(HostMethod::CanRead, hr, "CanRead");
    m_outcome.lCanRead = answer;
    const ExpectedTag tag = ExpectedTagOf(input.file);
    const long kAnswers[] = {zelCanRead_readable, zelCanRead_invalidFile, zelCanRead_notSupported};
    if (hr != S_OK || answer != kAnswers[tag.outcome])
        Fail(Format("CanRead of an existing .xsq file: %s with answer 0x%lX, expected 0x%lX (%s)", Hr(hr).c_str(),
            answer, kAnswers[tag.outcome], tag.reason.c_str()));

    // Read-only: every property, the track record, writes refused.
    Stage("OpenPcFile(readOnly)");
    const HRESULT hrOpen = plugin.file->OpenPcFile(path.Get(), zelOpen_readOnly);
    Check(HostMethod::OpenPcFile, hrOpen, "read-only");
    if (hrOpen != (tag.outcome == ExpectedTag::kReadable ? S_OK : ZEL_E_ACCESS_FAILED))
        Fail("OpenPcFile(readOnly) of an existing file: " + Hr(hrOpen) + ", the file is " + tag.reason);
    if ((answer == zelCanRead_readable) != (hrOpen == S_OK))
        Fail(Format("CanRead answered 0x%lX but OpenPcFile(readOnly) gave %s", answer, Hr(hrOpen).c_str()));
    TrackReading reading;
    if (hrOpen == S_OK) {
        reading = ReadTrack(plugin.file.Get(), input.file, "read-only");
        ProbeId(plugin.file.Get(), input.probeId, reading, "read-only");
        RefusedWrite(plugin.file.Get(), zelProp_title, ZEL_E_READ_ONLY, input.file, "title write, read-only");
    } else {
        // A failed open leaves the track closed.
        long count = -1;
        Stage("GetPropertyCount after a failed open");
        hr = plugin.file->GetPropertyCount(&count);
        if (hr != E_UNEXPECTED)
            Fail("GetPropertyCount after a failed open: " + Hr(hr) + ", expected E_UNEXPECTED");
    }
    Stage("ClosePcFile(readOnly)");
    hr = plugin.file->ClosePcFile();
    if (hr != S_OK)
        Fail("ClosePcFile after the read-only session: " + Hr(hr));

    // Read-write on the same object: a refused write, then the text write.
    Stage("OpenPcFile(readWrite)");
    hr = plugin.file->OpenPcFile(path.Get(), zelOpen_readWrite);
    Check(HostMethod::OpenPcFile, hr, "read-write");
    bool bRewritten = false;
    ExpectedText text;
    FuzzBytes after;
    if (hr != hrOpen)
        Fail("OpenPcFile(readWrite) gave " + Hr(hr) + " where OpenPcFile(readOnly) gave " + Hr(hrOpen));
    if (hr == S_OK) {
        const PropertyRow* probe = RowOf(input.probeId);
        if (!probe || probe->expect != Expect::kText) {
            const HRESULT expected =
                probe ? ZEL_E_READ_ONLY : IsHostDefined(input.probeId) ? ZEL_E_UNSUPPORTED_ID : kStandInUndefinedId;
            RefusedWrite(plugin.file.Get(), input.probeId, expected, input.file, "write of another property");
        }
        bRewritten = WriteText(plugin.file.Get(), input, reading, text, after);
    }
    Stage("ClosePcFile(readWrite)");
    hr = plugin.file->ClosePcFile();
    if (hr != S_OK)
        Fail("ClosePcFile after the read-write session: " + Hr(hr));
    m_outcome.bOpened = hrOpen == S_OK;
    m_outcome.bRewritten = bRewritten;
    // Once the handle is closed, as the host would later see the file.
    if (bRewritten)
        ReadBack(after, reading, input.write.propertyId, text);
    Stage("releasing the plug-in object");
    return m_problems;
}
