// The write side of an input: writes that must be refused, the text write and
// its checks on disk and on the open track, and a fresh object reading the
// rewritten file back.
#include "InputRunnerParts.h"
#include "WriteCheck.h"
#include "TestDir.h"
#include "WriteJournal.h"
#include "ZelXsqDefs.h"
#include <algorithm>
#include <cstring>

using namespace InputRunnerParts;

namespace {

// A file's bytes in memory, as the journal code looks for a journal in them.
class CBytesSource : public CJournalSource {
public:
    // Keeps a reference, so the bytes must outlive the source and stay unchanged meanwhile.
    explicit CBytesSource(const FuzzBytes& bytes) : m_bytes(bytes) {}
    bool Size(ULONGLONG* pullSize) override
    {
        *pullSize = m_bytes.size();
        return true;
    }
    bool ReadAt(ULONGLONG ullAt, void* pData, DWORD ulSize) override
    {
        // The subtraction comes after the first test and so cannot wrap. With 100 bytes, a read of
        // 20 at 90 is refused whole, as only 10 are left; nothing is copied in part.
        if (ullAt > m_bytes.size() || ulSize > m_bytes.size() - ullAt)
            return false;
        std::memcpy(pData, m_bytes.data() + ullAt, ulSize);
        return true;
    }

private:
    const FuzzBytes& m_bytes;
};

} // namespace

// Tells whether a failed write was right to fail. It repeats the write on a longer copy, joins the
// tag made there to the original's remaining bytes, and looks for a journal in the result. If the
// repeat does not succeed either, the answer is false and WriteText reports the failure.
bool CInputRunner::WouldBringBackAJournal(const FuzzBytes& before, long id, long count, VARIANT* value)
{
    // One byte more: the copy's end no longer stands where a journal's
    // sizes could point, and the tag the write makes does not depend on it.
    Stage("the same write on a copy that cannot carry a journal");
    const std::wstring copy = m_path + L"-copy.xsq";
    FuzzBytes longer = before;
    longer.push_back(0);
    WriteFileBytes(copy, longer);
    FuzzBytes written;
    {
        CPluginObject plugin;
        CBstrHolder path(copy);
        if (!NewPlugin(plugin, " for the copy") || plugin.file->OpenPcFile(path.Get(), zelOpen_readWrite) != S_OK ||
            plugin.file->PutPropertyById(id, count, value) != S_OK)
            return false;
        plugin.file->ClosePcFile();
        written = ReadAllBytes(copy);
    }
    DeleteFileW(copy.c_str());
    // The tag's stated size may exceed the file, so it is limited to the file's length; otherwise
    // the subtraction below would wrap.
    const size_t tag = std::min<size_t>(TagTotalSize(before), before.size());
    if (written.size() < 1024)
        return false;
    // Lays out the file the refused write would have made: the first 1024 bytes from the copy,
    // then what followed the old tag. A file of 5000 bytes with a tag of 300 gives 1024 + 4700 =
    // 5724 bytes. The rest comes from before, not from written, which has the extra byte at its
    // end.
    FuzzBytes made(1024 + before.size() - tag);
    std::copy(written.begin(), written.begin() + 1024, made.begin());
    std::copy(before.begin() + tag, before.end(), made.begin() + 1024);
    CBytesSource source(made);
    CWriteJournal journal;
    return journal.Find(source) != CWriteJournal::kNone;
}

// Offers a well-formed text with count 1, so the value gives no cause for the refusal. The exact
// code is required, and the file on disk must still equal before.
void CInputRunner::RefusedWrite(ITvxPcFile* file, long id, HRESULT expected, const FuzzBytes& before,
    const char* pszWhat)
{
    Stage("PutPropertyById (refused)");
    CBstrHolder text(std::wstring(L"refused"));
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    // The VARIANT only borrows the string, which the holder frees; clearing the VARIANT as well
    // would free it twice.
    value.bstrVal = text.Get();
    const HRESULT hr = file->PutPropertyById(id, 1, &value);
    const std::string what = Format("%s (0x%lX)", pszWhat, id);
    Check(HostMethod::PutPropertyById, hr, what.c_str());
    if (hr != expected)
        Fail(what + " gave " + Hr(hr) + ", expected " + Hr(expected));
    for (const std::string& problem : CheckUnchanged(before, ReadAllBytes(m_path)))
        Fail(what + ": " + problem);
}

// Returns true only when the plug-in accepted the write, and false when the file had to stay as it
// was. The output after is filled in both cases, while text is set for kText alone and otherwise
// stays as the caller passed it. The property must be one of kRows, since its row is used
// untested.
bool CInputRunner::WriteText(ITvxPcFile* file, const FuzzInput& input, const TrackReading& reading,
    ExpectedText& text, FuzzBytes& after)
{
    const TextWrite& w = input.write;
    const PropertyRow* row = RowOf(w.propertyId);
    CBstrHolder given(w.text);
    VARIANT value;
    VariantInit(&value);
    bool bRefused = false;
    switch (w.kind) {
    case TextWrite::kText:
        value.vt = VT_BSTR;
        value.bstrVal = given.Get();
        // This is what the file must hold: the units before the first zero, at most 62. A zero at
        // unit 10 leaves 10 units; a text of 70 without a zero leaves 62.
        text = UpToZero(w.text).substr(0, 62);
        break;
    case TextWrite::kNullBstr:
        value.vt = VT_BSTR;
        value.bstrVal = nullptr;
        break;
    case TextWrite::kNullValue:
        break;
    case TextWrite::kZeroValue:
        // Only the first 32 bits of the value count; the ones behind them do not.
        value.vt = w.vt;
        // A text of 3 units gives 4 << 32, whose low 32 bits are zero. Adding one keeps the upper
        // half non-zero for an empty text too.
        value.llVal = static_cast<LONGLONG>(w.text.size() + 1) << 32;
        break;
    case TextWrite::kWrongType:
        value.vt = w.vt;
        // The number is never zero, which sets this case apart from kZeroValue, where the write is
        // expected to succeed.
        value.lVal = w.text.empty() ? 7 : static_cast<long>(w.text.size());
        bRefused = true;
        break;
    case TextWrite::kWrongCount:
        value.vt = VT_BSTR;
        value.bstrVal = given.Get();
        bRefused = true;
        break;
    }
    // The null and zero kinds pass the input's own count as well, and must succeed whatever it is.
    const long count = w.kind == TextWrite::kText ? 1 : w.count;
    // Indexed by w.kind, so the order must follow the enumerators of TextWrite.
    const char* kinds[] = {"text", "null BSTR", "no VARIANT", "zero value", "not a BSTR", "count not 1"};
    const std::string what = std::string(row->name) + " write (" + kinds[w.kind] + ")";

    Stage("PutPropertyById (text)");
    const HRESULT hr = file->PutPropertyById(w.propertyId, count, w.kind == TextWrite::kNullValue ? nullptr : &value);
    Check(HostMethod::PutPropertyById, hr, what.c_str());
    Stage("reading the file after the text write");
    after = ReadAllBytes(m_path);
    if (bRefused || FAILED(hr)) {
        // A write is refused, losing nothing, when its file would end with
        // a journal an open would take for its own.
        const bool bCarried = !bRefused && hr == ZEL_E_WRITE_FAILED &&
            WouldBringBackAJournal(input.file, w.propertyId, count, w.kind == TextWrite::kNullValue ? nullptr : &value);
        // The result must match exactly unless bCarried explains it. The costly repeat on a copy
        // runs only for ZEL_E_WRITE_FAILED on a write that should have succeeded.
        if (hr != (bRefused ? E_INVALIDARG : S_OK) && !bCarried)
            Fail(what + " gave " + Hr(hr) + ", expected " + (bRefused ? "E_INVALIDARG" : "S_OK"));
        for (const std::string& problem : CheckUnchanged(input.file, after))
            Fail(what + ": " + problem);
        return false;
    }
    for (const std::string& problem : CheckRewrite(input.file, after, row->frame, text))
        Fail(what + ": " + problem);

    // The open track now answers with the text as the host gave it, and with
    // the new size.
    Stage("GetPropertyById after the write");
    PropertyReading p = ReadById(file, w.propertyId);
    // Unlike the file, the open track keeps the text uncut: after a write of 100 units it must
    // answer with all 100, though the file holds 62. A removed or empty text must read as
    // ZEL_E_NO_VALUE.
    const std::u16string kept = text ? UpToZero(w.text) : std::u16string();
    if (kept.empty() ? p.hr != ZEL_E_NO_VALUE : p.hr != S_OK || p.text != Wide(kept))
        Fail(what + ": reading it on the open track gave " + p.Describe() + ", not what was written");
    p = ReadById(file, zelProp_fileSize);
    if (p.hr != S_OK || static_cast<size_t>(p.i4) != after.size())
        Fail(Format("%s: the open track gives the size as %s, the file has %lu bytes", what.c_str(),
            p.Describe().c_str(), static_cast<unsigned long>(after.size())));
    Stage("GetFileInfo after the write");
    _ZEL_TRACKINFO* info = nullptr;
    const HRESULT hrInfo = file->GetFileInfo(&info);
    // A text write must not change whether the record can be made, so a file whose record failed
    // before must fail with the same code now.
    if (hrInfo != reading.infoHr || (info && static_cast<size_t>(info->m_fileSize) != after.size()))
        Fail(what + ": GetFileInfo on the open track gave " + Hr(hrInfo) + " after the write, " +
            Hr(reading.infoHr) + " before, or an old size");
    FreeTrackInfo(info);
    return true;
}

// Here text is the form cut for the file, since a new object knows only what is on disk.
void CInputRunner::ReadBack(const FuzzBytes& after, const TrackReading& before, long propertyId,
    const ExpectedText& text)
{
    // A fresh object over the rewritten file, as the host would later see it.
    CPluginObject plugin;
    if (!NewPlugin(plugin, " for the read-back"))
        return;
    CBstrHolder path(m_path);
    Stage("CanRead of the rewritten file");
    long answer = -1;
    HRESULT hr = plugin.object->CanRead(path.Get(), &answer);
    if (hr != S_OK || answer != zelCanRead_readable)
        Fail(Format("rewritten file: CanRead gave %s with answer 0x%lX, expected readable", Hr(hr).c_str(), answer));
    Stage("OpenPcFile of the rewritten file");
    hr = plugin.file->OpenPcFile(path.Get(), zelOpen_readOnly);
    if (hr != S_OK) {
        Fail("rewritten file: OpenPcFile(readOnly) gave " + Hr(hr));
        return;
    }
    // ReadTrack already checks these answers against the new bytes; the loop below adds the
    // comparison with the state before the write.
    const TrackReading now = ReadTrack(plugin.file.Get(), after, "rewritten file");
    for (long i = 0; i < kPropertyCount; ++i) {
        const PropertyReading& b = before.props[i];
        const PropertyReading& a = now.props[i];
        const std::string what = std::string("rewritten file: ") + kRows[i].name + " is " + a.Describe();
        // The written property is tested first because it is a kText row too and would otherwise
        // be held to its old text.
        if (kRows[i].id == propertyId) {
            const bool bEmpty = !text || text->empty();
            if (bEmpty ? a.hr != ZEL_E_NO_VALUE : (a.hr != S_OK || a.text != Wide(*text)))
                Fail(what + ", not the text written");
        } else if (kRows[i].expect == Expect::kText) {
            // Other texts may come back cut by the re-encoding, so equality would be too strict,
            // but none may appear or vanish.
            if (a.hr != b.hr || (a.hr == S_OK && !IsRewrittenText(b.text, a.text)))
                Fail(what + ", before the write it was " + b.Describe());
        } else if (i == static_cast<long>(kFileSizeIndex)) {
            continue; // checked against the bytes on disk by ReadTrack
        } else if (!a.SameAnswer(b)) {
            // Audio numbers, fixed values and the content identifier must survive the write
            // exactly.
            Fail(what + ", before the write it was " + b.Describe());
        }
    }
    Stage("ClosePcFile of the rewritten file");
    plugin.file->ClosePcFile();
}
