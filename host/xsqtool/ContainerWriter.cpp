/*
 * Lays out a synthetic container in memory, then puts it on disk in a separate step. Build checks
 * the plan's fields, encodes the present texts as frames, and appends tag, audio header, secure
 * header and audio bytes in that order, each part starting where the last one ended. WriteNew
 * knows nothing of the layout: it writes whatever bytes it gets to a temporary file and renames
 * that. Build's problems come back as a message, WriteNew's as an HRESULT.
 */
#include "ContainerWriter.h"
#include "ContainerBytes.h"
#include "WinHandles.h"
#include <shlwapi.h>

namespace {

using Bytes = std::vector<unsigned char>;

// The frame body: encoding byte, the text and its terminator.
bool FrameBody(const std::wstring& text, bool ansi, Bytes& body, std::wstring& error)
{
    body.clear();
    if (ansi) {
        body.push_back(0);
        BOOL lossy = FALSE;
        // The first call only measures and reports through `lossy` whether a character had to be
        // replaced. Empty text skips it, because WideCharToMultiByte fails on a length of 0.
        const int n = text.empty() ? 0 :
                                     WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, &lossy);
        if (lossy) {
            error = L"the text \"" + text + L"\" cannot be written in the ANSI code page";
            return false;
        }
        std::string narrow(n, '\0');
        if (n)
            WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), &narrow[0], n, nullptr, nullptr);
        body.insert(body.end(), narrow.begin(), narrow.end());
        body.push_back(0);
    } else {
        body.push_back(2);
        // High byte first: encoding 2 is big-endian UTF-16 without a byte order mark. L'A' becomes
        // 00 41.
        for (wchar_t unit : text) {
            body.push_back(static_cast<unsigned char>(unit >> 8));
            body.push_back(static_cast<unsigned char>(unit & 0xFF));
        }
        body.push_back(0);
        body.push_back(0);
    }
    // The limit counts the encoding byte and the terminator: 1 + 125 + 1 = 127 in ANSI, 1 + 2 * 62
    // + 2 = 127 in UTF-16. A character outside the BMP takes two of the 62 units.
    if (body.size() > CContainerWriter::kMaxFrameBody) {
        error = L"the text \"" + text + L"\" is too long for a frame (at most " + (ansi ? L"125 bytes" : L"62 characters") + L")";
        return false;
    }
    return true;
}

struct FieldBits {
    const wchar_t* name;
    unsigned long ContainerPlan::*field;
    unsigned long mask;
};

// The codec id is checked before it is shifted; the other masks are the bits the field occupies in
// word 0. The masks of those three do not overlap.
const FieldBits kFields[] = {
    {L"codec id", &ContainerPlan::codecId, 0xFF},
    {L"sampling field", &ContainerPlan::samplingField, 0x7000},
    {L"channel config", &ContainerPlan::channelConfig, 0xE00},
    {L"frame length", &ContainerPlan::frameLength, 0x1FF},
};

// A last error of 0 would convert to S_OK and make a failure look like success, so it becomes
// E_FAIL.
HRESULT LastError()
{
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

} // namespace

bool CContainerWriter::Build(const ContainerPlan& plan, Bytes& bytes, std::wstring& error)
{
    for (const FieldBits& f : kFields) {
        // A stray bit would spill into a neighbouring field: a frame length of 0x200 would be read
        // as a channel config.
        if (plan.*f.field & ~f.mask) {
            wchar_t text[96];
            swprintf(text, 96, L"the %ls 0x%lX has bits outside 0x%lX", f.name, plan.*f.field, f.mask);
            error = text;
            return false;
        }
    }
    Bytes frames;
    for (const ContainerPlan::Text& text : plan.texts) {
        if (!text.present)
            continue;
        Bytes body;
        if (!FrameBody(text.value, plan.ansi, body, error))
            return false;
        // The frame header whole, then the body: one append each.
        const unsigned long size = static_cast<unsigned long>(body.size());
        const char* id = text.frame;
        // The frame size excludes these ten bytes and has 7 bits in each byte. As a body is at
        // most 127 bytes, size / 128 is 0 here and the last size byte holds it all.
        const unsigned char header[10] = {static_cast<unsigned char>(id[0]), static_cast<unsigned char>(id[1]),
            static_cast<unsigned char>(id[2]), static_cast<unsigned char>(id[3]), 0, 0,
            static_cast<unsigned char>(size / 128), static_cast<unsigned char>(size % 128), 0, 0};
        frames.insert(frames.end(), header, header + sizeof header);
        frames.insert(frames.end(), body.begin(), body.end());
    }
    // The lower bound also keeps the subtraction of the header size below from wrapping, and the
    // resize from cutting frames off.
    if (plan.tagSize > kMaxTagSize || plan.tagSize < kTagHeaderSize + frames.size()) {
        error = L"the tag size must lie between " + std::to_wstring(kTagHeaderSize + frames.size()) +
            L" (header and frames) and " + std::to_wstring(kMaxTagSize);
        return false;
    }

    const char header[] = {'I', 'D', '3', 4, 0, 0, 0, 0};
    bytes.assign(header, header + sizeof header);
    // The stored size leaves out the header itself: a tag of 1024 bytes records 1014, which is 7 *
    // 128 + 118.
    PutSevenBitSize(bytes, plan.tagSize - kTagHeaderSize);
    bytes.insert(bytes.end(), frames.begin(), frames.end());
    // Zero padding fills the tag up, so the audio header starts at exactly tagSize.
    bytes.resize(plan.tagSize, 0);

    // The plan's defaults give 0x01000000 | 0x2000 | 0x200 | 0x2E = 0x0100222E.
    const unsigned long word0 = (plan.codecId << 24) | plan.samplingField | plan.channelConfig | plan.frameLength;
    PutBigEndian32(bytes, word0);
    PutBigEndian32(bytes, plan.frameCount);
    bytes.resize(bytes.size() + 8, 0);

    Bytes secure(80, 0);
    for (int i = 0; i < 20; ++i)
        secure[16 + i] = plan.contentId[i];
    bytes.insert(bytes.end(), secure.begin(), secure.end());

    // Audio bytes that differ from place to place, so a misplaced move shows.
    unsigned long state = 12345;
    for (unsigned long i = 0; i < plan.audioBytes; ++i) {
        // Unsigned arithmetic wraps by definition, and the fixed seed makes the same plan give the
        // same bytes on every run.
        state = state * 1103515245UL + 12345;
        bytes.push_back(static_cast<unsigned char>(state >> 16));
    }
    return true;
}

HRESULT CContainerWriter::WriteNew(const std::wstring& path, const Bytes& bytes, bool bReplace)
{
    // Asked with no buffer, the call returns the length needed. The full path matters because a
    // bare file name has no folder part to put the temporary file in.
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return LastError();
    std::vector<wchar_t> folder(n + 1);
    if (GetFullPathNameW(path.c_str(), n + 1, folder.data(), nullptr) == 0)
        return LastError();
    // The temporary file must share the target's folder: the move below does not allow copying, so
    // it would fail across volumes.
    PathRemoveFileSpecW(folder.data());
    wchar_t temp[MAX_PATH];
    if (!GetTempFileNameW(folder.data(), L"xsq", 0, temp))
        return LastError();

    // GetTempFileNameW has already created the file to reserve its name, hence CREATE_ALWAYS
    // rather than CREATE_NEW.
    win::CFileHandle file(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    HRESULT hr = file.Get() == INVALID_HANDLE_VALUE ? LastError() : S_OK;
    DWORD written = 0;
    if (SUCCEEDED(hr) && !::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        hr = LastError();
    // A short count is a full disk even when the call says TRUE.
    if (SUCCEEDED(hr) && written != bytes.size())
        hr = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    if (SUCCEEDED(hr) && !FlushFileBuffers(file.Get()))
        hr = LastError();
    // Close stands first in the condition so that it runs after an earlier error too. The handle
    // shares nothing, so the rename and the delete below need it closed.
    if (!file.Close() && SUCCEEDED(hr))
        hr = LastError();
    // Without bReplace the move itself fails on an existing target, even one that appeared after
    // the caller looked.
    if (SUCCEEDED(hr) && !MoveFileExW(temp, path.c_str(), MOVEFILE_WRITE_THROUGH | (bReplace ? MOVEFILE_REPLACE_EXISTING : 0)))
        hr = LastError();
    if (FAILED(hr))
        DeleteFileW(temp);
    return hr;
}
