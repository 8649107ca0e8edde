// Rows for opening and closing a track and reading its properties and record.
#include "SweepCases.h"
#include "PropertyRows.h"
#include <climits>
#include <cstring>

namespace BadInputSweep {

// Adds rows that call the track's file interface with arguments or in states it must refuse, and
// pairs each call with the answers expected. A row added through Open gives one answer for the
// closed state and one shared by both open states, while Each gives closed, read-only and
// read-write separately. OpenCases covers OpenPcFile, and ReadCases covers the property and record
// getters. Together the rows pin the order of the checks as well as the codes: when two things are
// wrong at once, the expected code shows which is looked at first.
void OpenCases(CCaseList& list)
{
    // An open file outranks every bad argument below, so even a null name gets E_UNEXPECTED in
    // both open states.
    const Answer refusedWhileOpen = A(E_UNEXPECTED);
    list.Open(
        "OpenPcFile_NullName", [](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(nullptr, zelOpen_readOnly); },
        A(E_POINTER), refusedWhileOpen);
    // Both arguments are wrong, and E_POINTER shows that the null name is found before the flag.
    list.Open(
        "OpenPcFile_NullNameBadFlag", [](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(nullptr, 0); },
        A(E_POINTER), refusedWhileOpen);
    // 0x101 has a low byte of 1 and 0x10001 a low word of 1, so a check that cut the flag to 8 or
    // 16 bits would see plain 1 in both.
    for (long flag : {0L, 3L, -1L, LONG_MIN, LONG_MAX, 0x101L, 0x10001L}) {
        list.Open(
            "OpenPcFile_Flag" + Hex(flag),
            [flag](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(t.Name(kNameSong), flag); }, A(E_INVALIDARG),
            refusedWhileOpen);
    }
    // The flag is looked at before the name.
    list.Open(
        "OpenPcFile_MissingFileBadFlag",
        [](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(t.Name(kNameMissing), 0); }, A(E_INVALIDARG),
        refusedWhileOpen);
    // Answers for a closed track. A name that leads to no file gives ZEL_E_FILE_NOT_FOUND,
    // including the wildcard, which must not be expanded. Something that exists but cannot be
    // opened as a container gives ZEL_E_ACCESS_FAILED.
    const struct {
        const char* name;
        SweepName file;
        HRESULT hr;
    } names[] = {
        {"EmptyName", kNameEmpty, ZEL_E_FILE_NOT_FOUND},
        {"MissingFile", kNameMissing, ZEL_E_FILE_NOT_FOUND},
        {"NameTooLong", kNameTooLong, ZEL_E_FILE_NOT_FOUND},
        {"NameHuge", kNameHuge, ZEL_E_FILE_NOT_FOUND},
        {"Wildcard", kNameWildcard, ZEL_E_FILE_NOT_FOUND},
        {"Folder", kNameFolder, ZEL_E_ACCESS_FAILED},
        {"NotAContainer", kNameGarbage, ZEL_E_ACCESS_FAILED},
    };
    for (const auto& n : names) {
        // The open mode must not alter the answer, so the seven names make fourteen rows, such as
        // OpenPcFile_Folder_ReadOnly.
        for (long flag : {static_cast<long>(zelOpen_readOnly), static_cast<long>(zelOpen_readWrite)}) {
            // Copied so that the lambda captures a plain value and not a reference into names,
            // which ends with this function.
            const SweepName file = n.file;
            list.Open(
                std::string("OpenPcFile_") + n.name + (flag == zelOpen_readOnly ? "_ReadOnly" : "_ReadWrite"),
                [file, flag](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(t.Name(file), flag); }, A(n.hr),
                refusedWhileOpen);
        }
    }
    // Skipped while closed, because there the arguments are valid and the call would open the
    // file.
    list.Each(
        "OpenPcFile_AnotherFileWhileOpen",
        [](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(t.Name(kNameOther), zelOpen_readWrite); }, kSkip,
        refusedWhileOpen, refusedWhileOpen);
    list.Each(
        "OpenPcFile_SameFileWhileOpen",
        [](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(t.Name(kNameSong), zelOpen_readOnly); }, kSkip,
        refusedWhileOpen, refusedWhileOpen);
}

// A closed track answers E_UNEXPECTED whatever else is wrong, so each bad argument shows its own
// code only in the open states. The WhileClosed rows pass good arguments and skip the open states,
// where the call would succeed.
void ReadCases(CCaseList& list)
{
    const Answer closed = A(E_UNEXPECTED);
    list.Open(
        "GetPropertyCount_Null", [](CSweepTarget& t, Outs&) { return t.File()->GetPropertyCount(nullptr); }, closed,
        A(E_POINTER));
    list.Each(
        "GetPropertyCount_WhileClosed",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyCount(&o.l2); }, closed, kSkip, kSkip);

    list.Open(
        "GetPropertyById_NullCount",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyById(zelProp_title, nullptr, As<VARIANT>(o.p)); },
        closed, A(E_POINTER));
    list.Open(
        "GetPropertyById_NullValue",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyById(zelProp_title, &o.l2, nullptr); }, closed,
        A(E_POINTER));
    list.Open(
        "GetPropertyById_BothNull",
        [](CSweepTarget& t, Outs&) { return t.File()->GetPropertyById(zelProp_title, nullptr, nullptr); }, closed,
        A(E_POINTER));
    // Null pointers are refused before the identifier is looked at.
    list.Open(
        "GetPropertyById_NullCountUndefinedId",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyById(0x2000, nullptr, As<VARIANT>(o.p)); }, closed,
        A(E_POINTER));
    list.Each(
        "GetPropertyById_WhileClosed",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyById(zelProp_title, &o.l2, As<VARIANT>(o.p)); },
        closed, kSkip, kSkip);
    // Identifiers outside the defined range. 0x1300 lies one above 0x12FF, which the next loop
    // expects to be refused with a different code, so the two loops pin that border from both
    // sides.
    for (long id : {0L, -1L, 0x10FFL, 0x1300L, 0x2000L, LONG_MIN, LONG_MAX}) {
        list.Open(
            "GetPropertyById_Undefined" + Hex(id),
            [id](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyById(id, &o.l2, As<VARIANT>(o.p)); }, closed,
            A(kUndefinedByHost, ValueCleared()));
    }
    // These get ZEL_E_UNSUPPORTED_ID, not the undefined answer. NotInTable takes the candidates
    // first, so the loop covers only what it returns.
    for (long id : NotInTable({0x1105L, 0x110BL, 0x110EL, 0x1111L, 0x1200L, 0x1205L, 0x1208L, 0x12FFL})) {
        list.Open(
            "GetPropertyById_Unsupported" + Hex(id),
            [id](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyById(id, &o.l2, As<VARIANT>(o.p)); }, closed,
            A(ZEL_E_UNSUPPORTED_ID, ValueCleared()));
    }

    // Indexes count from zero, so ZEL_PROPERTY_COUNT itself is already out of range. 0x10000 has a
    // low word of 0 and would pass as the first property if the index were cut to 16 bits.
    for (long index : {-1L, ZEL_PROPERTY_COUNT, ZEL_PROPERTY_COUNT + 1, 0x10000L, LONG_MAX, LONG_MIN}) {
        list.Open(
            "GetPropertyByIndex_Index" + Hex(index),
            [index](CSweepTarget& t, Outs& o) {
                return t.File()->GetPropertyByIndex(index, &o.l1, &o.l2, As<VARIANT>(o.p));
            },
            closed, A(E_INVALIDARG, IndexCleared()));
    }
    // This row and the next two null one output each, so a missing check on any single pointer
    // shows up by name.
    list.Open(
        "GetPropertyByIndex_NullId",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyByIndex(8, nullptr, &o.l2, As<VARIANT>(o.p)); },
        closed, A(E_POINTER));
    list.Open(
        "GetPropertyByIndex_NullCount",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyByIndex(8, &o.l1, nullptr, As<VARIANT>(o.p)); },
        closed, A(E_POINTER));
    list.Open(
        "GetPropertyByIndex_NullValue",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyByIndex(8, &o.l1, &o.l2, nullptr); }, closed,
        A(E_POINTER));
    // The index alone would give E_INVALIDARG, as in the loop above. E_POINTER here shows that the
    // pointers are checked before the range.
    list.Open(
        "GetPropertyByIndex_NullIdBadIndex",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyByIndex(ZEL_PROPERTY_COUNT, nullptr, &o.l2, As<VARIANT>(o.p)); },
        closed, A(E_POINTER));
    list.Each(
        "GetPropertyByIndex_WhileClosed",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyByIndex(8, &o.l1, &o.l2, As<VARIANT>(o.p)); },
        closed, kSkip, kSkip);

    list.Open(
        "GetFileInfo_Null", [](CSweepTarget& t, Outs&) { return t.File()->GetFileInfo(nullptr); }, closed,
        A(E_POINTER));
    list.Each(
        "GetFileInfo_WhileClosed",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetFileInfo(As<_ZEL_TRACKINFO>(o.p)); }, closed, kSkip, kSkip);
}

} // namespace BadInputSweep
