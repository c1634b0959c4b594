// CQDEIDictionaryInfo: the data items of the dictionary (the measures a report places in its data
// columns) from three requests: the older item list (1201), the narrowing item list (3267) and the
// item list along the joins (3244), chosen by the server version, a group code, a table or names.
//
// The item-kind table gives the five 0/1 values of the narrowing request; its row, chosen by the
// server version (40300000) and the caller's mode (2 or not), is also the older list's mode:
//   row 1: older server, mode not 2   1, 1, 1, 1, 0
//   row 2: older server, mode 2       1, 0, 1, 1, 0
//   row 3: newer server, mode not 2   1, 1, 1, 1, 1
//   row 4: newer server, mode 2       1, 0, 1, 1, 1
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "access_frame.h"
#include "lumcmfc_convert.h"
#include "point_attributes.h"
#include "qualified_table.h"
#include "server_version.h"
#include "serveraccess/dictionaryinfo.h"

namespace lumi {
namespace {

using IdList = CQDEIDictionaryInfo::IdList;
using FlagList = CQDEIDictionaryInfo::FlagList;
using StringList = CQDEIDictionaryInfo::StringList;

constexpr size_t kNameField = 40; // a name with its NUL, in the requests and the records
// These output buffers hold one byte more than the text fields of a join record, which are 52,
// 260, 20 and 80 bytes wide in the test's answers, so a completely filled field still has room for
// its NUL.
constexpr size_t kHeadingSize = 53;
constexpr size_t kLongTextSize = 261;
constexpr size_t kText20Size = 21;
constexpr size_t kText80Size = 81;
constexpr size_t kNameSize = kNameField + 1; // the join list's name outputs

// Request kinds of the join list and of the narrowing list.
constexpr int32_t kJoinKindGroup = 111;
constexpr int32_t kJoinKindTable = 112;
constexpr int32_t kCondKindAll = 0;
constexpr int32_t kCondKindNarrow = 4;
// The older list's modes without a table: per server form.
constexpr int32_t kOlderAllMode = 1;
// The number of row 3, the newer server with a mode other than 2. GetDataColRxB has no mode
// parameter, so it uses this and the value above directly instead of going through ItemKindRowOf.
constexpr int32_t kNewerAllMode = 3;
// The fixed attributes of the narrowing list's rows in GetDataCol.
constexpr unsigned int kCondItemKind = 1;
constexpr unsigned int kCondDataType = 4;
constexpr uint32_t kLinkModeAtEnd = 2;
// The join depth that the last record placed counts as having before the first (with an empty
// parent reference).
constexpr uint32_t kNoDepthYet = 0xFFFFFFFFu;
// The one mode with a meaning of its own: it picks the row whose second value is 0. Any other
// number counts as "not 2".
constexpr unsigned int kModeSecondValueOff = 2;

struct ItemKindRow {
    int32_t number;
    int32_t values[5];
};
constexpr ItemKindRow kItemKindRows[] = {
    {1, {1, 1, 1, 1, 0}}, {2, {1, 0, 1, 1, 0}}, {3, {1, 1, 1, 1, 1}}, {4, {1, 0, 1, 1, 1}}};

// The index is built from two steps: 2 for a newer server, plus 1 for mode 2. Version 40300000
// with mode 2 gives 2 + 1 = 3, the entry with number 4 and the values 1, 0, 1, 1, 1. The order of
// kItemKindRows must therefore stay as it is.
const ItemKindRow& ItemKindRowOf(uint32_t version, unsigned int mode) {
    const size_t newer = IsNewerForm(Gate::kColumnKindRow, version) ? 2 : 0;
    return kItemKindRows[newer + (mode == kModeSecondValueOff ? 1 : 0)];
}

// The seven values of the narrowing request: the row's five, then 0 and 0.
struct CondSwitches {
    int32_t values[7] = {};
    // Copies the five values of the row; the last two elements keep the 0 of their initializer.
    explicit CondSwitches(const ItemKindRow& row) { std::memcpy(values, row.values, sizeof row.values); }
};

// A version that can't be read comes back as 0, so the callers go on with the older forms instead
// of failing.
uint32_t VersionOf(void* cv, CQDEDRegisterMessage* messages) {
    uint32_t version = 0;
    ReadServerVersion(cv, messages, VersionUnreadable::kCountsAsZero, &version);
    return version;
}

// The dot is written even for an empty schema: "" and "T" give ".T", and two empty names give ".".
// A caller that wants an empty text has to pass an empty LUMCString instead, as the older list
// does for its second table.
LUMCString Qualified(const char* schema, const char* table) {
    return LUMCString(std::string(schema) + "." + table);
}

// The comparison is strict because the request field of 40 bytes also holds the NUL: 39 characters
// pass and 40 do not. Callers test this before they send anything.
bool NamesFit(const QualifiedTable& parts) {
    return parts.schema.size() < kNameField && parts.table.size() < kNameField;
}

// The nine outputs of GetDataCol and GetDataColRxB.
struct ItemRows {
    // The lists belong to the caller and are used without a null check, so all nine must be given.
    // They are parallel: index i in one list and index i in another describe the same item, which
    // holds as long as rows are changed through Clear and Add alone.
    IdList* itemIds;
    StringList* headings;
    FlagList* itemKinds;
    StringList* itemNames;
    StringList* tableNames;
    StringList* secondTableNames;
    StringList* qualifiers;
    FlagList* dataTypes;
    FlagList* recordDateFlags;

    void Clear() const {
        itemIds->RemoveAll();
        headings->RemoveAll();
        itemKinds->RemoveAll();
        itemNames->RemoveAll();
        tableNames->RemoveAll();
        secondTableNames->RemoveAll();
        qualifiers->RemoveAll();
        dataTypes->RemoveAll();
        recordDateFlags->RemoveAll();
    }
    // Puts exactly one entry into each of the nine lists, also where a value is empty or 0;
    // leaving one out would shift the later rows of that list against the others.
    void Add(uint32_t id, const char* heading, unsigned int kind, const char* name, const LUMCString& table,
             const LUMCString& secondTable, const char* qualifier, unsigned int dataType,
             unsigned int recordDate) const {
        itemIds->Add(id);
        headings->Add(LUMCString(heading));
        itemKinds->Add(kind);
        itemNames->Add(LUMCString(name));
        tableNames->Add(table);
        secondTableNames->Add(secondTable);
        qualifiers->Add(LUMCString(qualifier));
        dataTypes->Add(dataType);
        recordDateFlags->Add(recordDate);
    }
};

// One record of the join list (3244) and the call that reads it.
struct JoinRecord {
    // One object serves a whole list: each read writes its outputs into these members, so a record
    // has to be copied into the rows before the next one is read.
    int32_t itemCount = 0;
    int32_t itemId = 0;
    char name[kNameSize] = {}, table[kNameSize] = {}, schema[kNameSize] = {}, heading[kHeadingSize] = {};
    char longText[kLongTextSize] = {}, text20[kText20Size] = {};
    int32_t values[6] = {}; // a number, data-type code, two numbers, kind value, class code
    char text80[kText80Size] = {};
    int32_t joinValues[2] = {}; // join depth, link mode
    char qualifier[kText20Size] = {}, parentReference[kText80Size] = {};
    char table2[kNameSize] = {}, schema2[kNameSize] = {};

    // The codes arrive as signed numbers; the accessors give them as unsigned, the form that the
    // conversions and the tree placement compare with.
    uint32_t dataTypeCode() const { return static_cast<uint32_t>(values[1]); }
    uint32_t kindValue() const { return static_cast<uint32_t>(values[4]); }
    uint32_t classCode() const { return static_cast<uint32_t>(values[5]); }
    uint32_t joinDepth() const { return static_cast<uint32_t>(joinValues[0]); }
    uint32_t linkMode() const { return static_cast<uint32_t>(joinValues[1]); }

    // Passes the members themselves as the output buffers of the call. `mode` and `context` come
    // from ReadList, which steps through the list with them. The group code is only cast to the
    // signed type of the interface.
    void Read(void* cv, Answer& a, int32_t mode, void** context, int32_t kind, uint32_t groupCode,
              const char* schemaName, const char* tableName) {
        DICAPGetSumObjJoinAll(static_cast<PUMCVT*>(cv), &a.rcode, mode, context, kind, static_cast<int32_t>(groupCode),
                              schemaName, tableName, &itemCount, &itemId, name, table, schema, heading, longText,
                              text20, values, text80, joinValues, qualifier, parentReference, table2, schema2, a.msgId,
                              a.msgText);
    }
    // Converts the raw codes on the way into the rows: kind value, data-type code and class code
    // become the item kind, the data type and the record-date flag. In the tests kind value 2
    // gives kind 1, data-type code 40 gives type 4 and class code 3 gives flag 1.
    void AddTo(const ItemRows& rows) const {
        rows.Add(static_cast<uint32_t>(itemId), heading, ItemKindOf(kindValue()), name, Qualified(schema, table),
                 Qualified(schema2, table2), qualifier, ItemDataTypeOf(dataTypeCode()), ItemRecordDateOf(classCode()));
    }
};

// The join list of `kind` read into the rows of GetDataCol and GetDataColRxB.
int ReadJoinItems(void* cv, CQDEDRegisterMessage* messages, int32_t kind, uint32_t groupCode, const char* schemaName,
                  const char* tableName, const ItemRows& rows) {
    // Declared outside the lambdas because two of them share it: the second fills it and the third
    // adds it to the rows. Both hold it by reference, so it has to live until ReadList returns.
    JoinRecord r;
    return ReadList(
        messages, [&] { rows.Clear(); },
        [&](Answer& a, int32_t mode, void** context) {
            r.Read(cv, a, mode, context, kind, groupCode, schemaName, tableName);
        },
        [&] { r.AddTo(rows); });
}

// The older item list in `listMode`: no second table, no qualifier, record-date flag 0.
int ReadOlderItems(void* cv, CQDEDRegisterMessage* messages, int32_t listMode, const ItemRows& rows) {
    // These locals play the part of JoinRecord for the older request: the reading lambda fills
    // them and the last lambda turns them into a row before the next read.
    int32_t itemId = 0, dataTypeCode = 0, kindValue = 0;
    char name[kNameSize] = {}, table[kNameSize] = {}, schema[kNameSize] = {}, heading[kHeadingSize] = {};
    return ReadList(
        messages, [&] { rows.Clear(); },
        [&](Answer& a, int32_t mode, void** context) {
            DICAPGetSumObj(static_cast<PUMCVT*>(cv), &a.rcode, mode, context, listMode, &itemId, name, table, schema,
                           heading, &dataTypeCode, &kindValue, a.msgId, a.msgText);
        },
        [&] {
            // The second table is an empty text here, not the "." that Qualified would make of two
            // empty names.
            rows.Add(static_cast<uint32_t>(itemId), heading, ItemKindOf(static_cast<uint32_t>(kindValue)), name,
                     Qualified(schema, table), LUMCString(), "", ItemDataTypeOf(static_cast<uint32_t>(dataTypeCode)),
                     0);
        });
}

// The narrowing list; `record` receives each record before `append` runs.
struct CondRecord {
    // The record carries no item name, kind or data type. GetDataCol therefore fills those columns
    // with fixed values, and GetDataColNarrow has no such columns.
    int32_t itemId = 0;
    char table[kNameField] = {}, schema[kNameField] = {}, heading[kHeadingSize] = {};
};
// `names` is one packed buffer of fields of kNameField bytes, NUL-padded, with no separators.
// `clear` and `failed` are left to the caller because the two users differ: GetDataCol replaces
// its rows, while GetDataColNarrow appends to what is there.
template <class Clear, class Append>
int ReadCondItems(void* cv, CQDEDRegisterMessage* messages, int32_t kind, const std::vector<char>& names,
                  const char* text, const ItemKindRow& row, CondRecord* record, Clear&& clear, Append&& append,
                  FailedList failed) {
    const CondSwitches switches(row);
    // The count follows from the buffer size: 80 bytes are two names. The size must be a multiple
    // of 40, or the last partial name would not be counted.
    const auto count = static_cast<int32_t>(names.size() / kNameField);
    // A null text counts as length 0 and is handed on as a null pointer, so strlen is not called
    // on it.
    const auto length = static_cast<int32_t>(text == nullptr ? 0 : std::strlen(text));
    return ReadList(
        messages, clear,
        [&](Answer& a, int32_t mode, void** context) {
            DICAPGetSumObjCond(static_cast<PUMCVT*>(cv), &a.rcode, mode, context, count,
                               names.empty() ? nullptr : names.data(), kind, length, text, switches.values,
                               &record->itemId, record->table, record->schema, record->heading, a.msgId, a.msgText);
        },
        append, failed);
}

} // namespace
} // namespace lumi

using namespace lumi;

// The version is read first, even when a group code makes it irrelevant, so a call costs one
// version request in every case. After that the group code decides: nonzero asks the join list and
// ignores `mode`; zero goes on to the choice by version.
int CQDEIDictionaryInfo::GetDataCol(void* cv, CQDEDRegisterMessage* messages, uint32_t groupCode, IdList* itemIds,
                                    StringList* headings, FlagList* itemKinds, StringList* itemNames,
                                    StringList* tableNames, StringList* secondTableNames, StringList* qualifiers,
                                    FlagList* dataTypes, FlagList* recordDateFlags, unsigned int mode) {
    const uint32_t version = VersionOf(cv, messages);
    const ItemRows rows{itemIds,          headings,   itemKinds, itemNames,      tableNames,
                        secondTableNames, qualifiers, dataTypes, recordDateFlags};
    // Empties the rows before any list is asked for, so nothing from an earlier call can remain
    // beside the new rows.
    rows.Clear();
    if (groupCode != 0)
        return ReadJoinItems(cv, messages, kJoinKindGroup, groupCode, "", "", rows);
    // The row and the kind of request hang on two different gates. In the tests the row changes at
    // 40300000 and the request at 50100000, so version 50099999 with mode 2 still sends the older
    // request, but with number 4 instead of 2. Changing one gate must not move the other.
    const ItemKindRow& row = ItemKindRowOf(version, mode);
    if (!IsNewerForm(Gate::kItemListRequest, version))
        return ReadOlderItems(cv, messages, row.number, rows);
    CondRecord r;
    return ReadCondItems(
        cv, messages, kCondKindAll, {}, nullptr, row, &r, [&] { rows.Clear(); },
        [&] {
            // The narrowing record gives the id, the heading and the table; the other columns get
            // an empty name, second table and qualifier, kind 1, type 4 and record-date flag 0, so
            // that all nine lists grow together.
            rows.Add(static_cast<uint32_t>(r.itemId), r.heading, kCondItemKind, "", Qualified(r.schema, r.table),
                     LUMCString(), "", kCondDataType, 0);
        },
        FailedList::kEmpty);
}

// With a table name this asks the join list for that table at every version. Without one it asks
// the older list, also on servers where GetDataCol would already send the narrowing request.
int CQDEIDictionaryInfo::GetDataColRxB(void* cv, CQDEDRegisterMessage* messages, const char* tableName, IdList* itemIds,
                                       StringList* headings, FlagList* itemKinds, StringList* itemNames,
                                       StringList* tableNames, StringList* secondTableNames, StringList* qualifiers,
                                       FlagList* dataTypes, FlagList* recordDateFlags) {
    const ItemRows rows{itemIds,          headings,   itemKinds, itemNames,      tableNames,
                        secondTableNames, qualifiers, dataTypes, recordDateFlags};
    // A null pointer and an empty text both mean "no table". The split then receives null, and its
    // parts must pass NamesFit for the call to go on.
    const bool named = tableName != nullptr && tableName[0] != '\0';
    const QualifiedTable parts = SplitTableFirst(named ? tableName : nullptr);
    // A schema or table of 40 or more characters ends the call with 0 before the server is asked
    // anything, and without a message. The rows are still emptied, as on any other result of 0.
    if (!NamesFit(parts)) {
        rows.Clear();
        return 0;
    }
    const uint32_t version = VersionOf(cv, messages);
    rows.Clear();
    if (named)
        return ReadJoinItems(cv, messages, kJoinKindTable, 0, parts.schema.c_str(), parts.table.c_str(), rows);
    return ReadOlderItems(cv, messages, IsNewerForm(Gate::kColumnKindRow, version) ? kNewerAllMode : kOlderAllMode,
                          rows);
}

// Builds a tree as a flat list. Rows stand in display order, a child somewhere behind its parent,
// and `levels` gives the indentation. A record's place depends on the rows placed before it, so
// the order in which the server sends the records matters.
int CQDEIDictionaryInfo::GetDataColJoinAll(void* cv, CQDEDRegisterMessage* messages, uint32_t groupCode,
                                           const char* tableName, unsigned int selector, IdList* itemIds,
                                           StringList* headings, StringList* itemNames, StringList* tableNames,
                                           StringList* secondTableNames, StringList* qualifiers, FlagList* dataTypes,
                                           FlagList* recordDateFlags, IdList* levels, StringList* longTexts) {
    // The clearing of the ten lists is a lambda because it is needed twice: once at the start, so
    // that a refused name also leaves them empty, and once as the clearing step of ReadList.
    const auto clear = [&] {
        itemIds->RemoveAll();
        headings->RemoveAll();
        itemNames->RemoveAll();
        tableNames->RemoveAll();
        secondTableNames->RemoveAll();
        qualifiers->RemoveAll();
        dataTypes->RemoveAll();
        recordDateFlags->RemoveAll();
        levels->RemoveAll();
        longTexts->RemoveAll();
    };
    clear();
    // Selectors 0, 1, 2 and 4 ask for the kinds 111, 113, 114 and 115. Selector 3 and any number
    // beyond the table give kind 0; the size check keeps such a number from reading past the
    // array. A table name does not change the kind here, unlike in GetDataColRxB.
    constexpr int32_t kKindOfSelector[] = {111, 113, 114, 0, 115};
    const int32_t kind = selector < std::size(kKindOfSelector) ? kKindOfSelector[selector] : 0;
    const QualifiedTable parts = SplitTableFirst(tableName);
    if (!NamesFit(parts))
        return 0;

    // The last record placed: its row, join depth and parent reference; and the level given by the
    // last parent found, which a record taking the shortcut behind it receives (0 before any).
    int lastRow = -1;
    uint32_t lastDepth = kNoDepthYet;
    std::string lastReference;
    // Changes only when a search finds a parent, not when a record goes to the end. After a record
    // of level 0 at the end, a record with the same depth and reference thus gets the level of the
    // last parent found earlier.
    unsigned long parentLevel = 0;
    JoinRecord r;
    return ReadList(
        messages, clear,
        [&](Answer& a, int32_t mode, void** context) {
            r.Read(cv, a, mode, context, kind, groupCode, parts.schema.c_str(), parts.table.c_str());
        },
        [&] {
            // A copy is needed, since the next read overwrites the buffer while lastReference
            // still has to be compared.
            const std::string reference = r.parentReference;
            int at = 0;
            unsigned long level = 0;
            // These records need no parent: they go to the end with level 0 whatever their
            // reference says. With selector 0 that holds for every record, and the result is a
            // plain list in the server's order.
            if (r.joinDepth() == 0 || selector == 0 || r.linkMode() == kLinkModeAtEnd) {
                at = itemIds->GetSize();
            } else if (r.joinDepth() == lastDepth && reference == lastReference) {
                // A sibling of the last record placed goes directly behind it, without a search,
                // which keeps consecutive siblings in the server's order. With A in row 0 and B in
                // row 1 under it, C with B's depth and reference goes to row 2 with B's level.
                at = lastRow + 1;
                level = parentLevel;
            } else {
                // Looks through all rows for one whose "qualifier.name" equals the reference and
                // whose level is below this record's depth. The loop doesn't stop at a hit, so the
                // last match wins: of two rows A in 0 and 1, the one in row 1 becomes the parent.
                int parent = -1;
                for (int i = 0; i < itemIds->GetSize(); ++i)
                    if (levels->GetAt(i) < r.joinDepth() &&
                        qualifiers->GetAt(i).bytes() + "." + itemNames->GetAt(i).bytes() == reference)
                        parent = i;
                // Leaves just this lambda, before any list is touched, so the ten lists stay
                // parallel and the reading goes on. The last-placed state is unchanged too: the
                // next record is still compared with the last one that was really placed.
                if (parent < 0)
                    return; // no row to hang from: the record is dropped
                // Directly behind the parent means in front of children it already has. With the
                // rows A, B, E, where B hangs under A, a later child F of A goes to row 1 and
                // gives A, F, B, E.
                at = parent + 1;
                // The level counts from the parent row found, not from the depth the server sent:
                // a record of depth 3 under a row of level 0 gets level 1.
                level = levels->GetAt(parent) + 1;
                parentLevel = level;
            }
            // All ten lists take the new entry at the same index. Rows from there on move down by
            // one, but lastRow needs no correction, because it is set to the new row right after.
            itemIds->InsertAt(at, static_cast<uint32_t>(r.itemId));
            headings->InsertAt(at, LUMCString(r.heading));
            itemNames->InsertAt(at, LUMCString(r.name));
            tableNames->InsertAt(at, Qualified(r.schema, r.table));
            secondTableNames->InsertAt(at, Qualified(r.schema2, r.table2));
            qualifiers->InsertAt(at, LUMCString(r.qualifier));
            dataTypes->InsertAt(at, ItemDataTypeOf(r.dataTypeCode()));
            recordDateFlags->InsertAt(at, ItemRecordDateOf(r.classCode()));
            levels->InsertAt(at, level);
            longTexts->InsertAt(at, LUMCString(r.longText));
            // Remembered for every record placed, also for one put at the end, so a sibling behind
            // that one takes the shortcut as well.
            lastRow = at;
            lastDepth = r.joinDepth();
            lastReference = reference;
        });
}

// Sends the narrowing request at every version; the version only decides the fifth value of the
// row. New rows are added behind those the caller's lists already hold, so several calls can
// collect into the same lists.
int CQDEIDictionaryInfo::GetDataColNarrow(void* cv, CQDEDRegisterMessage* messages, const StringList* /*unusedList*/,
                                          const StringList* names, int32_t /*unusedValue*/, const char* conditionText,
                                          IdList* itemIds, StringList* tableNames, StringList* headings,
                                          unsigned int mode) {
    std::vector<char> fields;
    if (names != nullptr) {
        // The buffer starts as all zeros, which gives each name its NUL and its padding. Two names
        // take 80 bytes, the second from offset 40. With null `names` it stays empty and the
        // request carries a count of 0.
        fields.assign(static_cast<size_t>(names->GetSize()) * kNameField, '\0');
        for (int i = 0; i < names->GetSize(); ++i) {
            const LUMCString& name = names->GetAt(i);
            // A name of 40 characters or more refuses the whole call. Nothing has been sent by
            // then, and the caller's lists keep their rows, unlike after a failed request.
            if (!TextFits(name, kNameField))
                return 0;
            std::memcpy(fields.data() + static_cast<size_t>(i) * kNameField, static_cast<const char*>(name),
                        std::strlen(name));
        }
    }
    const ItemKindRow& row = ItemKindRowOf(VersionOf(cv, messages), mode);
    CondRecord r;
    // The clearing step is empty and the rows are kept on failure because these lists may hold
    // rows of earlier calls, which a clear at the start of reading would lose.
    const int result = ReadCondItems(
        cv, messages, kCondKindNarrow, fields, conditionText, row, &r, [] {},
        [&] {
            itemIds->Add(static_cast<uint32_t>(r.itemId));
            tableNames->Add(Qualified(r.schema, r.table));
            headings->Add(LUMCString(r.heading));
        },
        FailedList::kKeepRows);
    // A failed request empties the lists completely, including the rows that earlier calls put
    // there.
    if (result == 0) {
        itemIds->RemoveAll();
        tableNames->RemoveAll();
        headings->RemoveAll();
    }
    return result;
}

// ---- MFC forms -----------------------------------------------------------------------------------

int CQDEIDictionaryInfo::GetDataCol(void* cv, CQDEDRegisterMessage* messages, uint32_t groupCode, CDWordArray* itemIds,
                                    CStringArray* headings, CUIntArray* itemKinds, CStringArray* itemNames,
                                    CStringArray* tableNames, CStringArray* secondTableNames, CStringArray* qualifiers,
                                    CUIntArray* dataTypes, CUIntArray* recordDateFlags, unsigned int mode) {
    // Local engine lists take the result first; the conversion then replaces what the caller's
    // arrays held.
    IdList ids;
    StringList heads, names, tables, seconds, quals;
    FlagList kinds, types, recordDates;
    const int result = GetDataCol(cv, messages, groupCode, &ids, &heads, &kinds, &names, &tables, &seconds, &quals,
                                  &types, &recordDates, mode);
    // On 0 the engine lists are empty, and so the outputs become.
    LumcToMfc(ids, itemIds);
    LumcToMfc(heads, headings);
    LumcToMfc(kinds, itemKinds);
    LumcToMfc(names, itemNames);
    LumcToMfc(tables, tableNames);
    LumcToMfc(seconds, secondTableNames);
    LumcToMfc(quals, qualifiers);
    LumcToMfc(types, dataTypes);
    LumcToMfc(recordDates, recordDateFlags);
    return result;
}

int CQDEIDictionaryInfo::GetDataColRxB(void* cv, CQDEDRegisterMessage* messages, const char* tableName,
                                       CDWordArray* itemIds, CStringArray* headings, CUIntArray* itemKinds,
                                       CStringArray* itemNames, CStringArray* tableNames,
                                       CStringArray* secondTableNames, CStringArray* qualifiers, CUIntArray* dataTypes,
                                       CUIntArray* recordDateFlags) {
    IdList ids;
    StringList heads, names, tables, seconds, quals;
    FlagList kinds, types, recordDates;
    const int result = GetDataColRxB(cv, messages, tableName, &ids, &heads, &kinds, &names, &tables, &seconds, &quals,
                                     &types, &recordDates);
    // Runs for a result of 0 as well: the engine form has then emptied its lists, so old contents
    // of the arrays disappear too.
    LumcToMfc(ids, itemIds);
    LumcToMfc(heads, headings);
    LumcToMfc(kinds, itemKinds);
    LumcToMfc(names, itemNames);
    LumcToMfc(tables, tableNames);
    LumcToMfc(seconds, secondTableNames);
    LumcToMfc(quals, qualifiers);
    LumcToMfc(types, dataTypes);
    LumcToMfc(recordDates, recordDateFlags);
    return result;
}

int CQDEIDictionaryInfo::GetDataColJoinAll(void* cv, CQDEDRegisterMessage* messages, uint32_t groupCode,
                                           const char* tableName, unsigned int selector, CDWordArray* itemIds,
                                           CStringArray* headings, CStringArray* itemNames, CStringArray* tableNames,
                                           CStringArray* secondTableNames, CStringArray* qualifiers,
                                           CUIntArray* dataTypes, CUIntArray* recordDateFlags, CDWordArray* levels,
                                           CStringArray* longTexts) {
    // The ids and the levels have the same list type, so the compiler would not notice if the two
    // were swapped in the call or in the conversions below.
    IdList ids, rowLevels;
    StringList heads, names, tables, seconds, quals, texts;
    FlagList types, recordDates;
    const int result = GetDataColJoinAll(cv, messages, groupCode, tableName, selector, &ids, &heads, &names, &tables,
                                         &seconds, &quals, &types, &recordDates, &rowLevels, &texts);
    LumcToMfc(ids, itemIds);
    LumcToMfc(heads, headings);
    LumcToMfc(names, itemNames);
    LumcToMfc(tables, tableNames);
    LumcToMfc(seconds, secondTableNames);
    LumcToMfc(quals, qualifiers);
    LumcToMfc(types, dataTypes);
    LumcToMfc(recordDates, recordDateFlags);
    LumcToMfc(rowLevels, levels);
    LumcToMfc(texts, longTexts);
    return result;
}

int CQDEIDictionaryInfo::GetDataColNarrow(void* cv, CQDEDRegisterMessage* messages, const CStringArray* firstList,
                                          const CStringArray* names, int32_t unusedValue, const char* conditionText,
                                          CDWordArray* itemIds, CStringArray* tableNames, CStringArray* headings,
                                          unsigned int mode) {
    // As many names as the first list holds, and only with a first list.
    StringList engineFirst, engineNames;
    // The contents of the first list don't reach the request; its size alone sets how many names
    // are sent. If either list is null, the engine form gets null for both and no names go out.
    const bool paired = firstList != nullptr && names != nullptr;
    if (paired) {
        // Checked before the loop, since it reads names at every index of the first list. The
        // outputs are left as they are.
        if (names->GetSize() < firstList->GetSize())
            return 0;
        for (int i = 0; i < firstList->GetSize(); ++i) {
            engineFirst.Add(MfcToLumc(firstList->GetAt(i)));
            engineNames.Add(MfcToLumc(names->GetAt(i)));
        }
    }
    IdList ids;
    StringList tables, heads;
    // On 0 the engine form empties its lists, but those are the locals here. The caller's arrays
    // keep their rows, which differs from the engine form.
    if (GetDataColNarrow(cv, messages, paired ? &engineFirst : nullptr, paired ? &engineNames : nullptr, unusedValue,
                         conditionText, &ids, &tables, &heads, mode) == 0)
        return 0;
    // Adds row by row instead of converting whole lists, because that conversion would replace the
    // rows already in the arrays.
    for (int i = 0; i < ids.GetSize(); ++i) {
        itemIds->Add(static_cast<uint32_t>(ids.GetAt(i)));
        tableNames->Add(LumcToMfc(tables.GetAt(i)));
        headings->Add(LumcToMfc(heads.GetAt(i)));
    }
    return 1;
}
