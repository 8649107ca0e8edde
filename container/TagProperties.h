// The texts of a file's tag that the property table keeps (title, artist,
// album), each with the character code it is stored in (0 no value, 1 ANSI
// text of the thread's code page, 2 UTF-16). They stand by the frame order
// of the table, which is also the order the writer puts their frames in.
#pragma once
#include "ZelXsqProperties.h"
#include <cstddef>
#include <string>

// Character codes of TagProperties.
enum : unsigned long {
    kCharCodeNone = 0,
    kCharCodeAnsi = 1,
    kCharCodeUtf16 = 2,
};

// How many rows of the property table are tag texts.
inline constexpr size_t kTagTextCount = static_cast<size_t>(ZelTagTextCount());

// Where the text of a tag-text property stands; a property without a frame
// fails to compile where the id is a constant, and throws otherwise.
constexpr size_t TagSlotOf(long lPropertyId)
{
    const ZelPropertyInfo* pRow = ZelPropertyOf(lPropertyId);
    if (!pRow || !pRow->frame)
        throw "not a tag text";
    return static_cast<size_t>(pRow->frameOrder);
}

struct TagText {
    std::wstring m_strText;
    unsigned long m_ulCharCode = kCharCodeNone;
};

struct TagProperties {
    TagText m_aTexts[kTagTextCount];

    TagText& Text(long lPropertyId) { return m_aTexts[TagSlotOf(lPropertyId)]; }
    const TagText& Text(long lPropertyId) const { return m_aTexts[TagSlotOf(lPropertyId)]; }
};
