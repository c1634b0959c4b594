// CQDEIDictionaryInfo: the members of a dictionary group, the display columns of a control point or
// an all-value column, the time display columns, the definition of an all-value column, the schemas
// of a resource and the date-aggregation check of a layout's control points.
//
// None of these touches the object's work lists. Every attribute of a control point converts
// through point_attributes.h, so a group member reads as the same point in every list.
#include <cstring>
#include <vector>

#include "access_frame.h"
#include "all_value_column.h"
#include "lumcmfc_convert.h"
#include "name_fields.h"
#include "point_attributes.h"
#include "serveraccess/dictionaryinfo.h"

namespace lumi {
namespace {

using IdList = CQDEIDictionaryInfo::IdList;
using FlagList = CQDEIDictionaryInfo::FlagList;
using ShortList = CQDEIDictionaryInfo::ShortList;
using StringList = CQDEIDictionaryInfo::StringList;
using UintList = CQDEIDictionaryInfo::UintList;

// Receiving fields, the NUL included.
constexpr size_t kViewNameSize = 52;
// A comment text can take up to 259 characters. The group-member rows never add it to a list, but
// the view call still needs a buffer of its own for it.
constexpr size_t kViewCommentSize = 260;
constexpr size_t kViewColumnSize = 40;
constexpr size_t kDisplayHeadingSize = 55; // the point's display list: at most 54 characters
constexpr size_t kDisplayNameSize = 52;    // the all-value column's display list and time units
constexpr size_t kAllValueRouteSize = 120; // relative name, full stop, column
constexpr size_t kSchemaNameSize = 40;
constexpr size_t kSchemaTextSize = 260;
// Limit for a text that goes in: GetSchemaList checks the resource name against it and then sends
// the name as a fixed field of this size.
constexpr size_t kResourceField = 132;
// Limit for each route that EvalDateAgg sends. It is smaller than kAllValueRouteSize, so a route
// that GetDataAllValueID can deliver may be too long for EvalDateAgg, which then returns 0.
constexpr size_t kRouteField = 80;

// The kindCode of a record that is itself a group; such records are exempt from the omit mark in
// GetAdminPoint.
constexpr uint32_t kGroupKind = 1;
constexpr uint32_t kFirstGroup = 1;

// Works on engine lists and MFC arrays alike, since all it needs is RemoveAll. Each pointer is
// dereferenced without a test, so a caller must supply every output list.
template <class... Lists> void EmptyAll(Lists*... lists) {
    (lists->RemoveAll(), ...);
}

// One record of the view list, as the group-member rows read it; every field is zeroed before a
// read, so that what the dictionary leaves out of a group record reads as 0.
struct ViewRecord {
    // The group-member rows use dictionaryType, kindCode, pointId, marker, dataTypeCode,
    // serverTypeCode, omitMark and name. The other fields are here because the view call takes its
    // outputs by position and needs a target for each one.
    int32_t count = 0, dictionaryType = 0, kindCode = 0;
    uint32_t pointId = 0, n12 = 0, n13 = 0, marker = 0, dataTypeCode = 0, serverTypeCode = 0;
    uint32_t n18[5] = {}, n26 = 0, n30 = 0, n31 = 0, omitMark = 0, n33 = 0, n34 = 0;
    char name[kViewNameSize] = {}, comment[kViewCommentSize] = {}, text14[kViewNameSize] = {};
    char columns[6][kViewColumnSize] = {};
};

// The kind of a display column, from its id and whether any record of the list carries the
// attribute.
unsigned int DisplayKind(bool attributeSeen, unsigned long displayId) {
    // The attribute shifts the numbering by one step for the lowest ids. Display ids 0, 1, 2
    // become kinds 1, 2, 3 when some record carries the attribute, and 2, 3, 3 when none does.
    // Every id above 1 is kind 3 either way.
    if (attributeSeen)
        return displayId == 0 ? 1 : displayId == 1 ? 2 : 3;
    return displayId == 0 ? 2 : 3;
}

// A display-column list: `read(answer, mode, context, &id, name, &attribute)` reads one record.
template <class Read>
int ReadDisplayColumns(CQDEDRegisterMessage* messages, StringList* names, FlagList* kinds, IdList* displayIds,
                       Read&& read) {
    // These variables outlive the single reads: the read step fills id, name and attribute, the
    // row step takes them from here, and attributeSeen gathers over the whole list. The name
    // buffer has the larger of the two display sizes, 55, so it also holds the 52 bytes of the
    // all-value list.
    bool attributeSeen = false;
    int32_t id = 0, attribute = 0;
    char name[kDisplayHeadingSize] = {};
    const int result = ReadList(
        messages,
        [&] {
            // The mark is reset together with the lists, because it describes the rows they hold.
            // If it outlived them, rows read afterwards would get kinds from records that are no
            // longer listed.
            EmptyAll(names, kinds, displayIds);
            attributeSeen = false;
        },
        [&](Answer& a, int32_t mode, void** context) { read(a, mode, context, &id, name, &attribute); },
        [&] {
            // The name and the id are added together, so index i means the same column in both
            // lists. The kind cannot be added here, as it depends on records still to come.
            names->Add(LUMCString(name));
            displayIds->Add(static_cast<uint32_t>(id));
            // One record with attribute 1 is enough, and later records with another value do not
            // undo it.
            attributeSeen = attributeSeen || attribute == 1;
        });
    // Kinds are worked out only after the last record, since a late attribute changes the rows
    // before it. With ids 0 and 1 and the attribute only on the second record, the kinds are 1 and
    // 2; decided row by row, the first would have been 2. Any result other than 1 adds no kinds,
    // so kinds matches the other two lists row for row only on success.
    if (result == 1)
        for (int row = 0; row < displayIds->GetSize(); ++row)
            kinds->Add(DisplayKind(attributeSeen, displayIds->GetAt(row)));
    return result;
}

} // namespace
} // namespace lumi

using namespace lumi;

// ---- group members ----------------------------------------------------------------------------

int CQDEIDictionaryInfo::GetAdminPoint(void* cv, CQDEDRegisterMessage* messages, uint32_t groupId,
                                       StringList* pointNames, FlagList* iconTypes, IdList* pointIds,
                                       FlagList* markerFlags, IdList* dataTypes, ShortList* pointTypes,
                                       IdList* dictionaryTypes, FlagList* recordDateFlags) {
    // Group 0 stands for the first group, so a caller without a group id gets the members of group
    // 1.
    const uint32_t group = groupId == 0 ? kFirstGroup : groupId;
    ViewRecord r;
    return ReadList(
        messages,
        [&] {
            EmptyAll(pointNames, iconTypes, pointIds, markerFlags, dataTypes, pointTypes, dictionaryTypes,
                     recordDateFlags);
        },
        [&](Answer& a, int32_t mode, void** context) {
            // The record is shared by all reads of the list, so without this reset a field left
            // out by the dictionary would keep the value of the previous member, and an old
            // omitMark could drop a row.
            r = ViewRecord{};
            // The arguments are matched by position, not by name. Note that n26 stands between the
            // third and the fourth column text; a change of order would still compile wherever
            // neighbouring types agree.
            DICAPGetView(Client(cv), &a.rcode, mode, context, group, &r.count, &r.dictionaryType, &r.kindCode,
                         &r.pointId, r.name, r.comment, &r.n12, &r.n13, r.text14, &r.marker, &r.dataTypeCode,
                         &r.serverTypeCode, &r.n18[0], &r.n18[1], &r.n18[2], &r.n18[3], &r.n18[4], r.columns[0],
                         r.columns[1], r.columns[2], &r.n26, r.columns[3], r.columns[4], r.columns[5], &r.n30, &r.n31,
                         &r.omitMark, &r.n33, &r.n34, a.msgId, a.msgText);
        },
        [&] {
            // The kind is needed twice, for the omit test and for the conversion, both of which
            // treat the code as unsigned.
            const uint32_t kind = static_cast<uint32_t>(r.kindCode);
            // A marked record is left out unless it is a group: kind 2 with omitMark 1 is skipped,
            // kind 1 with the same mark is listed. The return comes before the first Add, so a
            // skipped record leaves no entry in any of the eight lists.
            if (kind != kGroupKind && r.omitMark == 1)
                return;
            const PointAttributes p =
                ConvertPoint(kind, static_cast<uint32_t>(r.dictionaryType), r.marker, r.dataTypeCode, r.serverTypeCode);
            // Each listed member adds exactly one entry to each of the eight lists. Callers read a
            // member across the lists by its index, so a new condition must cover all the Adds or
            // none.
            pointNames->Add(LUMCString(r.name));
            iconTypes->Add(p.iconType);
            pointIds->Add(r.pointId);
            markerFlags->Add(p.markerFlag);
            dataTypes->Add(p.dataType);
            pointTypes->Add(p.pointType);
            dictionaryTypes->Add(p.dictionaryType);
            recordDateFlags->Add(p.recordDateFlag);
        });
}

int CQDEIDictionaryInfo::GetAdminPoint(void* cv, CQDEDRegisterMessage* messages, uint32_t groupId,
                                       CStringArray* pointNames, CUIntArray* iconTypes, CDWordArray* pointIds,
                                       CUIntArray* markerFlags, CDWordArray* dataTypes, CWordArray* pointTypes,
                                       CDWordArray* dictionaryTypes, CUIntArray* recordDateFlags) {
    // The outputs are emptied before the request, so rows of an earlier call cannot remain when
    // this one brings none. The rows are gathered in engine lists first and then handed over list
    // by list with the result.
    EmptyAll(pointNames, iconTypes, pointIds, markerFlags, dataTypes, pointTypes, dictionaryTypes, recordDateFlags);
    StringList names;
    FlagList icons, markers, recordDates;
    IdList ids, types, dictionary;
    ShortList kinds;
    const int result =
        GetAdminPoint(cv, messages, groupId, &names, &icons, &ids, &markers, &types, &kinds, &dictionary, &recordDates);
    CopyOnSuccess(result, names, pointNames);
    CopyOnSuccess(result, icons, iconTypes);
    CopyOnSuccess(result, ids, pointIds);
    CopyOnSuccess(result, markers, markerFlags);
    CopyOnSuccess(result, types, dataTypes);
    CopyOnSuccess(result, kinds, pointTypes);
    CopyOnSuccess(result, dictionary, dictionaryTypes);
    CopyOnSuccess(result, recordDates, recordDateFlags);
    return result;
}

// ---- display columns --------------------------------------------------------------------------

int CQDEIDictionaryInfo::GetDispCol(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, StringList* names,
                                    FlagList* kinds, IdList* displayIds) {
    return ReadDisplayColumns(
        messages, names, kinds, displayIds,
        [&](Answer& a, int32_t mode, void** context, int32_t* id, char* name, int32_t* attribute) {
            // The id goes to the server as a signed number with the same bits. The server writes
            // straight into the variables of ReadDisplayColumns, which turns them into a row after
            // each read.
            DICAPGetSegColDetail(Client(cv), &a.rcode, mode, context, static_cast<int32_t>(viewId), id, name, attribute,
                                 a.msgId, a.msgText);
        });
}

int CQDEIDictionaryInfo::GetDispColDataAllValue(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId,
                                                const char* qualifiedTable, const char* column, StringList* names,
                                                FlagList* kinds, IdList* displayIds) {
    QualifiedTable table;
    // A name that does not split or fit ends the call with 0 before any request.
    // ReadDisplayColumns has not run at that point, so the caller's lists still hold what they
    // held.
    if (!SplitFitting(qualifiedTable, &table) || !TextFits(column, kRelativeNameField))
        return 0;
    return ReadDisplayColumns(
        messages, names, kinds, displayIds,
        [&](Answer& a, int32_t mode, void** context, int32_t* id, char* name, int32_t* attribute) {
            // The table goes over as separate schema and table texts. Both pointers belong to the
            // local `table`, which lives until the whole list has been read.
            DICAPGetColViewColDetail(Client(cv), &a.rcode, mode, context, static_cast<int32_t>(viewId),
                                     table.schema.c_str(), table.table.c_str(), column, id, name, attribute, a.msgId,
                                     a.msgText);
        });
}

int CQDEIDictionaryInfo::GetDispCol(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, CStringArray* names,
                                    CUIntArray* kinds, CDWordArray* displayIds) {
    EmptyAll(names, kinds, displayIds);
    StringList engineNames;
    FlagList engineKinds;
    IdList engineIds;
    const int result = GetDispCol(cv, messages, viewId, &engineNames, &engineKinds, &engineIds);
    CopyOnSuccess(result, engineNames, names);
    CopyOnSuccess(result, engineKinds, kinds);
    CopyOnSuccess(result, engineIds, displayIds);
    return result;
}

int CQDEIDictionaryInfo::GetDispColTime(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId,
                                        StringList* unitNames, FlagList* numbers, IdList* unitCodes,
                                        IdList* recordCounts) {
    // One set of variables serves every record: the read step writes them and the row step copies
    // them into the lists.
    int32_t count = 0, unitCode = 0, number = 0;
    char name[kDisplayNameSize] = {};
    return ReadList(
        messages, [&] { EmptyAll(unitNames, numbers, unitCodes, recordCounts); },
        [&](Answer& a, int32_t mode, void** context) {
            // The server delivers count, unit code, name and number in that order, while the
            // method's lists run name, number, unit code, count. Match the variables by meaning
            // when changing either side.
            DICAPGetSegColDetailTime(Client(cv), &a.rcode, mode, context, static_cast<int32_t>(viewId), &count,
                                     &unitCode, name, &number, a.msgId, a.msgText);
        },
        [&] {
            unitNames->Add(LUMCString(name));
            numbers->Add(static_cast<uint32_t>(number));
            unitCodes->Add(static_cast<uint32_t>(unitCode));
            recordCounts->Add(static_cast<uint32_t>(count));
        });
}

int CQDEIDictionaryInfo::GetDispColTime(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId,
                                        CStringArray* unitNames, CUIntArray* numbers, CDWordArray* unitCodes,
                                        CDWordArray* recordCounts) {
    EmptyAll(unitNames, numbers, unitCodes, recordCounts);
    StringList names;
    FlagList engineNumbers;
    IdList codes, counts;
    const int result = GetDispColTime(cv, messages, viewId, &names, &engineNumbers, &codes, &counts);
    CopyOnSuccess(result, names, unitNames);
    CopyOnSuccess(result, engineNumbers, numbers);
    CopyOnSuccess(result, codes, unitCodes);
    CopyOnSuccess(result, counts, recordCounts);
    return result;
}

// ---- all-value columns ------------------------------------------------------------------------

int CQDEIDictionaryInfo::GetDataAllValueID(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable,
                                           const char* relativeName, const char* column, uint32_t* pointId,
                                           LUMCString* route) {
    QualifiedTable table;
    if (!SplitFitting(qualifiedTable, &table) || !TextFits(relativeName, kRelativeNameField) ||
        !TextFits(column, kNameField))
        return 0;
    // The server writes into locals, and the caller's outputs are set only in the last step of the
    // request. The early return above leaves them untouched as well.
    int32_t id = 0;
    char text[kAllValueRouteSize] = {};
    return OneRequest(
        messages,
        [&](Answer& a) {
            DICAPGetColAllValueID(Client(cv), &a.rcode, table.schema.c_str(), table.table.c_str(), relativeName, column,
                                  &id, text, a.msgId, a.msgText);
        },
        [&] {
            *pointId = static_cast<uint32_t>(id);
            *route = text;
        });
}

int CQDEIDictionaryInfo::GetDataAllValueInfo(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable,
                                             const char* relativeName, const char* column, uint32_t* pointId,
                                             LUMCString* route, int32_t* dictionaryType, LUMCString* pointName,
                                             int* markerFlag, int32_t* dataType, unsigned short* pointType,
                                             int32_t* recordDateFlag) {
    QualifiedTable table;
    // The three names are checked before anything is sent. On a 0 from here none of the eight
    // outputs has been written, so callers must look at the result before using them.
    if (!SplitFitting(qualifiedTable, &table) || !TextFits(relativeName, kRelativeNameField) ||
        !TextFits(column, kNameField))
        return 0;
    int32_t id = 0, dictionary = 0, marker = 0, serverTypeCode = 0, dataTypeCode = 0;
    char text[kAllValueRouteSize] = {}, name[kDisplayNameSize] = {};
    return OneRequest(
        messages,
        [&](Answer& a) {
            // The server type code comes before the data type code in this call, whereas
            // ConvertPoint in GetAdminPoint takes them the other way round. Both are plain
            // integers, so the compiler would not notice a swap.
            DICAPGetColAllValueInfo(Client(cv), &a.rcode, table.schema.c_str(), table.table.c_str(), relativeName,
                                    column, &id, text, &dictionary, name, &marker, &serverTypeCode, &dataTypeCode,
                                    a.msgId, a.msgText);
        },
        [&] {
            // This one code decides two outputs, the data type and the record-date flag, which
            // therefore always come from the same answer.
            const uint32_t code = static_cast<uint32_t>(dataTypeCode);
            *pointId = static_cast<uint32_t>(id);
            *route = text;
            // This conversion gets the output pointer instead of returning a value, so the
            // decision whether and what to store lies with it. The neighbouring conversions return
            // a value that is always assigned.
            StoreAllValueDictionaryType(dictionary, dictionaryType);
            *pointName = name;
            *markerFlag = static_cast<int>(MarkerFlagOf(static_cast<uint32_t>(marker)));
            *dataType = static_cast<int32_t>(PointDataTypeOf(code));
            *pointType = PointTypeOf(static_cast<uint32_t>(serverTypeCode));
            *recordDateFlag = static_cast<int32_t>(PointRecordDateOf(code));
        });
}

int CQDEIDictionaryInfo::GetDataAllValueInfo(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable,
                                             const char* relativeName, const char* column, uint32_t* pointId,
                                             CString* route, int32_t* dictionaryType, CString* pointName,
                                             int* markerFlag, int32_t* dataType, unsigned short* pointType,
                                             int32_t* recordDateFlag) {
    // Only the two texts need engine strings in between. The numeric outputs are passed straight
    // through, so the engine overload writes them into the caller's variables itself.
    LUMCString engineRoute, engineName;
    const int result =
        GetDataAllValueInfo(cv, messages, qualifiedTable, relativeName, column, pointId, &engineRoute, dictionaryType,
                            &engineName, markerFlag, dataType, pointType, recordDateFlag);
    // Texts are converted on result 1 only; with any other result the caller's two CStrings keep
    // their contents.
    if (result == 1) {
        LumcToMfc(engineRoute, route);
        LumcToMfc(engineName, pointName);
    }
    return result;
}

// ---- schemas ----------------------------------------------------------------------------------

int CQDEIDictionaryInfo::GetSchemaList(void* cv, CQDEDRegisterMessage* messages, int32_t /*unused*/,
                                       LUMCString resourceName, int32_t dbKind, StringList* schemaNames,
                                       StringList* aliasNames, StringList* thirdTexts, StringList* comments) {
    // The lists are emptied ahead of the length check, so a resource name that is too long returns
    // 0 with empty lists, unlike the display-column methods, where a refused name leaves the lists
    // alone.
    EmptyAll(schemaNames, aliasNames, thirdTexts, comments);
    if (!TextFits(resourceName, kResourceField))
        return 0;
    // Built once and used by each read of the list, so it has to stay in scope until ReadList
    // returns.
    const FixedField<kResourceField> resource(resourceName);
    // Targets for outputs the call insists on but the rows do not use. The call takes the first of
    // `numbers` before the texts and the other five after them.
    int32_t unused1 = 0, unused2 = 0, recordCount = 0, numbers[6] = {};
    char alias[kSchemaNameSize] = {}, schema[kSchemaNameSize] = {}, third[kSchemaTextSize] = {},
         comment[kSchemaTextSize] = {};
    return ReadList(
        messages, [&] { EmptyAll(schemaNames, aliasNames, thirdTexts, comments); },
        [&](Answer& a, int32_t mode, void** context) {
            // Here context comes before mode, the reverse of the other list calls in this code,
            // and the alias comes before the schema name. The final kKeepRows argument, which no
            // other list here passes, sets how ReadList treats the rows when the list fails.
            DICAPGetSchemaList(Client(cv), &a.rcode, &unused1, &unused2, kListReadNext, context, mode, resource.bytes,
                               dbKind, &recordCount, &numbers[0], alias, schema, third, comment, &numbers[1],
                               &numbers[2], &numbers[3], &numbers[4], &numbers[5], a.msgId, a.msgText);
        },
        [&] {
            // The schema name leads although the server delivers the alias first. All four lists
            // grow together, so one index describes one schema.
            schemaNames->Add(LUMCString(schema));
            aliasNames->Add(LUMCString(alias));
            thirdTexts->Add(LUMCString(third));
            comments->Add(LUMCString(comment));
        },
        FailedList::kKeepRows);
}

int CQDEIDictionaryInfo::GetSchemaList(void* cv, CQDEDRegisterMessage* messages, int32_t unused, CString resourceName,
                                       int32_t dbKind, CStringArray* schemaNames, CStringArray* aliasNames,
                                       CStringArray* thirdTexts, CStringArray* comments) {
    // Local engine lists take the rows, and the result then goes with each of them to its MFC
    // array. The unused number is passed on only to match the signature.
    StringList names, aliases, thirds, engineComments;
    const int result = GetSchemaList(cv, messages, unused, MfcToLumc(resourceName), dbKind, &names, &aliases, &thirds,
                                     &engineComments);
    CopyOnSuccess(result, names, schemaNames);
    CopyOnSuccess(result, aliases, aliasNames);
    CopyOnSuccess(result, thirds, thirdTexts);
    CopyOnSuccess(result, engineComments, comments);
    return result;
}

// ---- date aggregation -------------------------------------------------------------------------

int CQDEIDictionaryInfo::EvalDateAgg(void* cv, CQDEDRegisterMessage* messages, int* evaluable, LUMCString& schema,
                                     LUMCString& table, UintList& itemValues, UintList& unitCodes, IdList& pointIds,
                                     StringList& routes) {
    // The item values and the point ids set the two counts. Unit codes are read by the first count
    // and routes by the second, which is why each is checked against its own.
    const int items = itemValues.GetSize();
    const int points = pointIds.GetSize();
    // All checks come before the arrays are built. A return of 0 from here or from the route loop
    // leaves *evaluable as it was, so it must not be read as a verdict.
    if (!ListsCover(items, unitCodes) || !ListsCover(points, routes) || !AllFit(kNameField, schema, table) ||
        !IdsFit(pointIds))
        return 0;
    for (int i = 0; i < points; ++i)
        if (!TextFits(routes.GetAt(i), kRouteField))
            return 0;

    // Both arrays live for this call only; the server's answer comes back over the column entries.
    std::vector<DICDateAggPair> itemEntries(static_cast<size_t>(items));
    // Values and unit codes are paired by index: values 4 and 7 with units 2 and 3 become the
    // entries {4, 2} and {7, 3}. The braces fill the members in their declared order, so that
    // order matters.
    for (int i = 0; i < items; ++i)
        itemEntries[static_cast<size_t>(i)] = {static_cast<int32_t>(itemValues.GetAt(i)),
                                               static_cast<int32_t>(unitCodes.GetAt(i))};
    std::vector<DICDateAggRecord> columns(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        DICDateAggRecord& column = columns[static_cast<size_t>(i)];
        // The zeroes also end the name, because the copy below takes the characters of the route
        // without its NUL.
        std::memset(&column, 0, sizeof column); // the result field is the server's to write
        column.value = static_cast<int32_t>(pointIds.GetAt(i));
        const char* route = routes.GetAt(i);
        std::memcpy(column.name, route, std::strlen(route)); // fits: checked above
    }
    return OneRequest(
        messages,
        [&](Answer& a) {
            // The server gets each count next to its array. An empty list gives a count of 0, and
            // data() may then be null, so the count alone says whether there is an entry.
            DICAPEvalDateAgg(Client(cv), &a.rcode, schema, table, items, itemEntries.data(), points, columns.data(),
                             a.msgId, a.msgText);
        },
        [&] {
            *evaluable = 1;
            // The layout counts as evaluable only if no column has verdict 0. Verdicts 1, 0, 1
            // give 0, and the loop stops at the second column; with no points at all the answer
            // stays 1.
            for (const DICDateAggRecord& column : columns)
                if (column.verdict == 0) {
                    *evaluable = 0;
                    break;
                }
        });
}

int CQDEIDictionaryInfo::EvalDateAgg(void* cv, CQDEDRegisterMessage* messages, int* evaluable, CString& schema,
                                     CString& table, CUIntArray& itemValues, CUIntArray& unitCodes,
                                     CDWordArray& pointIds, CStringArray& routes) {
    // Named locals are needed because the engine overload takes its texts and lists by non-const
    // reference, which a temporary cannot bind to. They are inputs only: nothing is copied back to
    // the MFC arguments, and the verdict goes directly into the caller's evaluable.
    LUMCString engineSchema = MfcToLumc(schema), engineTable = MfcToLumc(table);
    UintList values, units;
    IdList ids;
    StringList engineRoutes;
    MfcToLumc(itemValues, &values);
    MfcToLumc(unitCodes, &units);
    MfcToLumc(pointIds, &ids);
    MfcToLumc(routes, &engineRoutes);
    return EvalDateAgg(cv, messages, evaluable, engineSchema, engineTable, values, units, ids, engineRoutes);
}
