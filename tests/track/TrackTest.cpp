/*
 * Makes one plug-in object per test, puts fixture files into the test's folder and turns the
 * plug-in's answers into plain values. A test writes a file with MakeFile, opens it with Open and
 * then asks through ById, ByIndex or Texts, all on the shared m_file. These readers copy the
 * contents and free the plug-in's memory before they return, so a test never holds a block itself.
 */
#include "TrackTest.h"
#include "WinVariant.h"

void TrackTest::SetUp()
{
    m_file = CreatePlugin<ITvxPcFile>(IID_ITvxPcFile);
    ASSERT_NE(m_file, nullptr);
}

void TrackTest::TearDown()
{
    // googletest runs TearDown even when SetUp failed, and m_file is null then.
    if (m_file)
        m_file->Release();
    // Windows does not delete a file with the read-only attribute, so the folder could not be
    // removed with one left in it.
    for (const std::wstring& path : m_readOnly)
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

std::wstring TrackTest::MakeFile(const std::wstring& name, const CXsqBuilder& builder)
{
    const std::wstring path = m_dir.File(name);
    EXPECT_TRUE(builder.WriteTo(path)) << "cannot write fixture";
    return path;
}

std::wstring TrackTest::MakeFile(const std::wstring& name, const Bytes& bytes)
{
    const std::wstring path = m_dir.File(name);
    WriteAllBytes(path, bytes);
    return path;
}

CXsqBuilder TrackTest::Tagged(const std::string& title, const std::string& artist, const std::string& album)
{
    CXsqBuilder builder;
    if (!title.empty())
        builder.AddFrame(CXsqBuilder::AnsiFrame("TIT2", title));
    if (!artist.empty())
        builder.AddFrame(CXsqBuilder::AnsiFrame("TPE1", artist));
    if (!album.empty())
        builder.AddFrame(CXsqBuilder::AnsiFrame("TALB", album));
    // The padding and the 3000 payload bytes are there whatever texts are given, so a write has
    // data behind the tag that it must preserve.
    builder.Padding(64).PayloadPattern(3000);
    return builder;
}

HRESULT TrackTest::Open(const std::wstring& path, long flag)
{
    CTestBstr name(path);
    return m_file->OpenPcFile(name.Get(), flag);
}

PropertyAnswer TakeValue(HRESULT hr, long id, long count, VARIANT* values)
{
    PropertyAnswer answer;
    answer.hr = hr;
    answer.id = id;
    answer.count = count;
    TakeValues(answer, values);
    return answer;
}

PropertyAnswer TrackTest::ById(long id)
{
    long count = -1;
    // Address 1 is a marker no real block can have. If it is still there after the call, the out
    // pointer was not set, even on failure; it is then replaced by null so that TakeValue does not
    // read from it.
    VARIANT* values = reinterpret_cast<VARIANT*>(1);
    HRESULT hr = m_file->GetPropertyById(id, &count, &values);
    EXPECT_NE(values, reinterpret_cast<VARIANT*>(1)) << "ppValue not cleared";
    if (values == reinterpret_cast<VARIANT*>(1))
        values = nullptr;
    return TakeValue(hr, id, count, values);
}

PropertyAnswer TrackTest::ByIndex(long index)
{
    // Unlike ById, the identifier is an answer too; it stays -1 if the call does not set it.
    long id = -1;
    long count = -1;
    VARIANT* values = reinterpret_cast<VARIANT*>(1);
    HRESULT hr = m_file->GetPropertyByIndex(index, &id, &count, &values);
    EXPECT_NE(values, reinterpret_cast<VARIANT*>(1)) << "ppValue not cleared";
    if (values == reinterpret_cast<VARIANT*>(1))
        values = nullptr;
    return TakeValue(hr, id, count, values);
}

TrackTexts TrackTest::Texts()
{
    TrackTexts texts;
    _ZEL_TRACKINFO* info = nullptr;
    texts.hr = m_file->GetFileInfo(&info);
    // Without a record the three flags keep their default of true, and hr tells why.
    if (!info)
        return texts;
    const struct {
        BSTR value;
        bool* isNull;
        std::wstring* text;
    } fields[] = {
        {info->m_title, &texts.titleNull, &texts.title},
        {info->m_album, &texts.albumNull, &texts.album},
        {info->m_artist_principal, &texts.artistNull, &texts.artist},
    };
    for (const auto& field : fields) {
        *field.isNull = field.value == nullptr;
        if (field.value)
            field.text->assign(field.value, SysStringLen(field.value));
    }
    FreeTrackInfo(info);
    return texts;
}

HRESULT TrackTest::PutText(long id, const wchar_t* text)
{
    win::CVariant value;
    value->vt = VT_BSTR;
    value->bstrVal = text ? SysAllocString(text) : nullptr;
    return m_file->PutPropertyById(id, 1, value.Get());
}

// The number lives in the VARIANT itself, so there is nothing to free afterwards.
HRESULT TrackTest::PutI4(long id, long number, long count)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    return m_file->PutPropertyById(id, count, &value);
}

bool TrackTest::Extend(const std::wstring& path, unsigned long long size)
{
    win::CHandle file(OpenForeign(path, GENERIC_WRITE, 0));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    // The position has to be moved first, as SetEndOfFile cuts or extends the file at the current
    // position.
    return file.IsValid() && SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file.Get());
}

bool TrackTest::SetReadOnly(const std::wstring& path)
{
    // Noted before the attribute is set, so TearDown resets the file whatever the outcome.
    m_readOnly.push_back(path);
    return SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY) != 0;
}
