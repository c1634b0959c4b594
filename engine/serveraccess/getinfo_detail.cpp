// The single descriptions of CQDEIGetInfo that a saved report reads when it is loaded and checked:
// of a control point (a segment column of a view, or an all-value column), of a data item with its
// group and record text, and of a dictionary entry or group. Each is one request (the data item's
// second form three) whose answer fields land in local fields of the client's widths; only then are
// they converted into the caller's outputs, so a failure leaves the outputs as they were.
#include <string>

#include "description_support.h"
#include "name_fields.h"
#include "serveraccess/getinfo.h"

namespace lumi {
namespace {

constexpr int32_t kWholeDescription = -1; // the display column and its kind of a control point
constexpr int32_t kEntryKindPoint = 1;
constexpr int32_t kEntryKindGroup = 2;
constexpr int32_t kGroupOfDataItem = 0; // the group id of a request by the data item's name
// Stored in place of the record text when the record request fails. As the method still returns 1,
// a caller can tell this case only by the text.
constexpr char kNoRecordText[] = "<<ERROR>>";

// Field sizes of the answers, the NUL included.
constexpr size_t kTextField = 52;
constexpr size_t kCommentField = 256;
constexpr size_t kLongTextField = 260;
// A text of the full 52 characters needs a 53rd byte for its NUL. In the same way the next three
// leave room for 260, 20 and 44 characters.
constexpr size_t kItemHeadingField = 53; // the data-item texts come whole: their width and a NUL
constexpr size_t kItemCommentField = 261;
constexpr size_t kItemUnitField = 21;
constexpr size_t kItemTextField = 45;

// The eighteen outputs of a control-point description as the server sent them, before conversion;
// the fields no output names land in `dropped`.
struct PointDescription {
    // Everything starts at zero, so a field the client does not write comes out as an empty text
    // or 0.
    char heading[kTextField] = {};
    char comment[kCommentField] = {};
    // The times stay numbers until StorePoint has EditTime turn them into text.
    int32_t firstTime = 0;
    int32_t secondTime = 0;
    char text1[kTextField] = {};
    int32_t code1 = 0;
    // The server's kind, not yet the column type that callers see: 2, for instance, is handed out
    // as 3.
    int32_t columnType = 0;
    int32_t code2 = 0;
    // More than an output: GetAggDBType and GetAggDBTypeDataAllValue use it as the schema of their
    // second request.
    char schemaName[kNameField] = {};
    char name2[kNameField] = {};
    char name3[kNameField] = {};
    char name4[kNameField] = {};
    char name7[kNameField] = {};
    int32_t code3 = 0;
    int32_t number3 = 0;
    char text5[kTextField] = {};
    int32_t number4 = 0;
    char lastText[kTextField] = {};
    // The client takes an address for each of its outputs, so these need real storage of the right
    // width although nothing reads them. The all-value request uses only the text and the first
    // name.
    struct {
        char text[kTextField] = {};
        char names[4][kNameField] = {};
        int32_t numbers[2] = {};
    } dropped;
};

// Reads the description of a control point by its id. False means that the request failed, and *d
// must then not be passed on, as the client may have written part of it.
bool ReadSegColPoint(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, PointDescription* d) {
    return Requests(messages, [&](Answer& a) {
               // Long runs of arguments have the same type, so the compiler does not notice two
               // swapped fields. When a field is added or moved, check the order against the
               // client's declaration.
               DICAPGetSegColDescEx(
                   Client(cv), &a.rcode, static_cast<int32_t>(viewId), kWholeDescription, kWholeDescription, d->heading,
                   d->comment, &d->firstTime, &d->secondTime, d->text1, &d->code1, &d->columnType, d->dropped.text,
                   &d->code2, d->schemaName, d->name2, d->name3, d->name4, d->dropped.names[0], d->dropped.names[1],
                   d->name7, &d->code3, d->dropped.names[2], &d->dropped.numbers[0], d->dropped.names[3],
                   &d->dropped.numbers[1], &d->number3, d->text5, &d->number4, d->lastText, a.msgId, a.msgText);
           }) == 1;
}

// The all-value column `column` of a table; false (nothing sent) when a name does not fit.
bool ReadColViewPoint(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, const char* qualifiedTable,
                      const char* column, PointDescription* d) {
    // Lives until the request is over, because the client is given pointers into its two strings.
    QualifiedTable names;
    // The column may itself contain a full stop, as in "SHOP.SHOP_NAME", so it is measured against
    // a width of its own and not against that of a single name.
    if (!SplitFitting(qualifiedTable, &names) || !TextFits(column, kRelativeNameField))
        return false;
    return Requests(messages, [&](Answer& a) {
               // Gives fewer fields than the segment column's description: a single dropped name
               // and no dropped numbers. The fields that callers see are the same, so StorePoint
               // serves both.
               DICAPGetColViewDesc(Client(cv), &a.rcode, static_cast<int32_t>(viewId), names.schema.c_str(),
                                   names.table.c_str(), column, d->heading, d->comment, &d->firstTime, &d->secondTime,
                                   d->text1, &d->code1, &d->columnType, d->dropped.text, &d->code2, d->schemaName,
                                   d->name2, d->name3, d->name4, d->dropped.names[0], d->name7, &d->code3, &d->number3,
                                   d->text5, &d->number4, d->lastText, a.msgId, a.msgText);
           }) == 1;
}

// The caller's outputs of a control-point description, in the order of the methods' arguments.
struct PointOutputs {
    // The members are grouped by type exactly as the arguments follow each other, because the
    // methods fill this with a plain brace list. A changed order here must be repeated in both of
    // those lists.
    LUMCString *heading, *comment, *firstTime, *secondTime, *text1;
    int32_t *code1, *columnType, *code2;
    LUMCString *schemaName, *name2, *name3, *name4, *name7;
    int32_t *code3, *number3;
    LUMCString* text5;
    int32_t* number4;
    LUMCString* lastText;
};

// The common second half of the two control-point methods. It runs only after a successful request
// and writes to every pointer, so none of them may be null.
void StorePoint(CQDEIGetInfo& info, const PointDescription& d, const PointOutputs& out) {
    *out.heading = d.heading;
    *out.comment = d.comment;
    // EditTime is a member of CQDEIGetInfo, which is why the object is passed into this free
    // function.
    info.EditTime(d.firstTime, out.firstTime);
    info.EditTime(d.secondTime, out.secondTime);
    *out.text1 = d.text1;
    // The codes stored with StoreMapped leave the caller's word alone when the number is not in
    // their set. The third code goes through MapCode with a fallback instead, so that output is
    // always written.
    StoreMapped(kPointFirstCodes, d.code1, out.code1);
    // Turns the described kind into the column type of the interface; kind 2 becomes 3.
    StoreMapped(kDescribedColumnTypes, d.columnType, out.columnType);
    StoreMapped(kOneOrTwo, d.code2, out.code2);
    *out.schemaName = d.schemaName;
    *out.name2 = d.name2;
    *out.name3 = d.name3;
    *out.name4 = d.name4;
    *out.name7 = d.name7;
    *out.code3 = static_cast<int32_t>(MapCode(kOneOrTwo, static_cast<uint32_t>(d.code3), kThirdCodeOtherwise));
    *out.number3 = d.number3;
    *out.text5 = d.text5;
    *out.number4 = d.number4;
    *out.lastText = d.lastText;
}

// The description of a data item as DICAPGetSumObjDesc writes it.
struct ItemDescription {
    // These buffers use the wider item sizes, since a data item's texts can fill their whole width
    // before the NUL.
    char heading[kItemHeadingField] = {};
    char comment[kItemCommentField] = {};
    char unit[kItemUnitField] = {};
    // Only GetDetailDataInfo hands this code out; GetDetailDataInfo2 has no output for it.
    int32_t code = 0;
    int32_t typeCode = 0;
    int32_t precision = 0;
    int32_t scale = 0;
    // Places for outputs that the client writes but neither data-item method passes on.
    struct {
        int32_t times[2] = {};
        int32_t numbers[2] = {};
        char texts[2][kItemTextField] = {};
        char lastText[LUMVW_TEXT_SIZE] = {};
    } dropped;
};

// The description of `dataItem` of a table, whose split names land in *names; false (nothing sent)
// when a name does not fit.
bool ReadItem(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable, const char* dataItem,
              QualifiedTable* names, ItemDescription* d) {
    // The split names go back to the caller because GetDetailDataInfo2 needs the same schema and
    // table for its next two requests.
    if (!SplitFitting(qualifiedTable, names) || !TextFits(dataItem, kNameField))
        return false;
    return Requests(messages, [&](Answer& a) {
               // The code comes before the type code, and both are int32_t, so a swap would
               // compile and only show up as wrong mapped values.
               DICAPGetSumObjDesc(Client(cv), &a.rcode, names->schema.c_str(), names->table.c_str(), dataItem,
                                  d->heading, d->comment, &d->dropped.times[0], &d->dropped.times[1], d->unit, &d->code,
                                  &d->typeCode, &d->precision, &d->scale, d->dropped.texts[0], &d->dropped.numbers[0],
                                  &d->dropped.numbers[1], d->dropped.texts[1], d->dropped.lastText, a.msgId, a.msgText);
           }) == 1;
}

// The texts, data type and numbers that both data-item descriptions give.
void StoreItem(const ItemDescription& d, LUMCString* firstText, LUMCString* secondText, int32_t* dataType,
               LUMCString* thirdText, int32_t* firstNumber, int32_t* secondNumber) {
    *firstText = d.heading;
    *secondText = d.comment;
    // A type code outside the set leaves *dataType as the caller had it, while the other outputs
    // are written all the same.
    StoreMapped(kItemDataTypes, d.typeCode, dataType);
    *thirdText = d.unit;
    *firstNumber = d.precision;
    *secondNumber = d.scale;
}

// The description of an entry or a group as the client writes it.
struct EntryDescription {
    // Entries and groups are answered with the same six fields, so one structure and one
    // StoreEntry serve both.
    int32_t code = 0;
    char name[kTextField] = {};
    char text[kLongTextField] = {};
    int32_t firstTime = 0;
    int32_t secondTime = 0;
    char thirdText[kTextField] = {};
};

// Only the kinds 1 and 2 are accepted. Both describing methods test this first, so another kind
// gives 0 without a request.
bool KnownEntryKind(int32_t kind) {
    return kind == kEntryKindPoint || kind == kEntryKindGroup;
}

void StoreEntry(CQDEIGetInfo& info, const EntryDescription& d, int32_t* code, LUMCString* firstText,
                LUMCString* secondText, LUMCString* firstTime, LUMCString* secondTime, LUMCString* thirdText) {
    // Only a code of the set is stored; for another one *code keeps its value although the
    // description counts as read.
    StoreMapped(kOneOrTwo, d.code, code);
    *firstText = d.name;
    *secondText = d.text;
    // As with the control points, the times arrive as numbers and leave as edited text.
    info.EditTime(d.firstTime, firstTime);
    info.EditTime(d.secondTime, secondTime);
    *thirdText = d.thirdText;
}

} // namespace
} // namespace lumi

using namespace lumi;

int CQDEIGetInfo::GetDetailAggInfo2(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, LUMCString* heading,
                                    LUMCString* comment, LUMCString* firstTime, LUMCString* secondTime,
                                    LUMCString* text1, int32_t* code1, int32_t* columnType, int32_t* code2,
                                    LUMCString* schemaName, LUMCString* name2, LUMCString* name3, LUMCString* name4,
                                    LUMCString* name7, int32_t* code3, int32_t* number3, LUMCString* text5,
                                    int32_t* number4, LUMCString* lastText) {
    // The answer is complete in this local before the first output is touched, so a failed request
    // changes nothing for the caller.
    PointDescription d;
    if (!ReadSegColPoint(cv, messages, viewId, &d))
        return 0;
    // The brace list fills PointOutputs by position: five texts, three numbers, five texts, two
    // numbers, a text, a number and a text.
    StorePoint(*this, d,
               {heading, comment, firstTime, secondTime, text1, code1, columnType, code2, schemaName, name2, name3,
                name4, name7, code3, number3, text5, number4, lastText});
    return 1;
}

int CQDEIGetInfo::GetDetailAggInfoDataAllValue(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId,
                                               const char* qualifiedTable, const char* column, LUMCString* heading,
                                               LUMCString* comment, LUMCString* firstTime, LUMCString* secondTime,
                                               LUMCString* text1, int32_t* code1, int32_t* columnType, int32_t* code2,
                                               LUMCString* schemaName, LUMCString* name2, LUMCString* name3,
                                               LUMCString* name4, LUMCString* name7, int32_t* code3, int32_t* number3,
                                               LUMCString* text5, int32_t* number4, LUMCString* lastText) {
    PointDescription d;
    // A 0 from here has two sources: a name that does not fit, with nothing sent, or a request
    // that failed.
    if (!ReadColViewPoint(cv, messages, viewId, qualifiedTable, column, &d))
        return 0;
    StorePoint(*this, d,
               {heading, comment, firstTime, secondTime, text1, code1, columnType, code2, schemaName, name2, name3,
                name4, name7, code3, number3, text5, number4, lastText});
    return 1;
}

int CQDEIGetInfo::GetDetailAggInfo2(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, CString* heading,
                                    CString* comment, CString* firstTime, CString* secondTime, CString* text1,
                                    int32_t* code1, int32_t* columnType, int32_t* code2, CString* schemaName,
                                    CString* name2, CString* name3, CString* name4, CString* name7, int32_t* code3,
                                    int32_t* number3, CString* text5, int32_t* number4, CString* lastText) {
    // Twelve temporaries for the twelve texts; the six numbers go directly to the caller's words.
    LUMCString t[12];
    // The numbers take no slot in t, so the schema name, ninth among the outputs, is t[5], and the
    // last text is t[11]. TextsToMfc below relies on the same order.
    const int result =
        GetDetailAggInfo2(cv, messages, viewId, &t[0], &t[1], &t[2], &t[3], &t[4], code1, columnType, code2, &t[5],
                          &t[6], &t[7], &t[8], &t[9], code3, number3, &t[10], number4, &t[11]);
    // On 0 the CStrings are skipped and the engine form has not written the numbers either, so
    // nothing of the caller's changes.
    if (result == 1)
        TextsToMfc(t, {heading, comment, firstTime, secondTime, text1, schemaName, name2, name3, name4, name7, text5,
                       lastText});
    return result;
}

int CQDEIGetInfo::GetDetailAggInfoDataAllValue(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId,
                                               const char* qualifiedTable, const char* column, CString* heading,
                                               CString* comment, CString* firstTime, CString* secondTime,
                                               CString* text1, int32_t* code1, int32_t* columnType, int32_t* code2,
                                               CString* schemaName, CString* name2, CString* name3, CString* name4,
                                               CString* name7, int32_t* code3, int32_t* number3, CString* text5,
                                               int32_t* number4, CString* lastText) {
    // Same slots as in the MFC form of GetDetailAggInfo2, because both methods have the same
    // outputs in the same order.
    LUMCString t[12];
    const int result = GetDetailAggInfoDataAllValue(cv, messages, viewId, qualifiedTable, column, &t[0], &t[1], &t[2],
                                                    &t[3], &t[4], code1, columnType, code2, &t[5], &t[6], &t[7], &t[8],
                                                    &t[9], code3, number3, &t[10], number4, &t[11]);
    if (result == 1)
        TextsToMfc(t, {heading, comment, firstTime, secondTime, text1, schemaName, name2, name3, name4, name7, text5,
                       lastText});
    return result;
}

// Finds the database kind in two steps: the control point's description names a schema, and that
// schema's extended description holds the kind.
int CQDEIGetInfo::GetAggDBType(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, int32_t* dbKind) {
    PointDescription d;
    // A failed description ends the method here, so no schema request is sent for a name that was
    // not read.
    if (!ReadSegColPoint(cv, messages, viewId, &d))
        return 0;
    // The result is that of the schema request. It can be 1 with *dbKind untouched, when the
    // schema's kind is not in the mapped set.
    return GetSchemaDBType(cv, messages, d.schemaName, dbKind);
}

int CQDEIGetInfo::GetAggDBTypeDataAllValue(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId,
                                           const char* qualifiedTable, const char* column, int32_t* dbKind) {
    PointDescription d;
    if (!ReadColViewPoint(cv, messages, viewId, qualifiedTable, column, &d))
        return 0;
    // The schema asked for is the one in the answer, not the one in qualifiedTable: a column of
    // "SALES.ORDERS" described with the schema "COLSCHEMA" leads to a request for "COLSCHEMA".
    return GetSchemaDBType(cv, messages, d.schemaName, dbKind);
}

// Unlike the describing methods, this one clears its four outputs on failure, so callers find
// zeros there and not their earlier values.
int CQDEIGetInfo::GetDataColInfo(void* cv, CQDEDRegisterMessage* messages, const LUMCString& dataItem,
                                 const char* qualifiedTable, unsigned int* dataType, unsigned int* itemKind,
                                 uint32_t* firstSize, uint32_t* secondSize) {
    // Declared outside the condition because the split fills it there and the request then reads
    // its strings.
    QualifiedTable names;
    int32_t typeCode = 0;
    int32_t kindCode = 0;
    // The client writes the sizes straight into the caller's words.
    const int result =
        SplitFitting(qualifiedTable, &names) && AllFit(kNameField, dataItem)
            ? Requests(messages,
                       [&](Answer& a) {
                           // The sizes are unsigned in this interface and signed in the client's.
                           // The two types have the same width, so the client can write through
                           // the cast pointers without a copy.
                           DICAPGetSumObjType(Client(cv), &a.rcode, names.schema.c_str(), names.table.c_str(), dataItem,
                                              &typeCode, reinterpret_cast<int32_t*>(firstSize),
                                              reinterpret_cast<int32_t*>(secondSize), &kindCode, a.msgId, a.msgText);
                       })
            : 0;
    // Reached for a refused name as well as for a failed request. The clearing is needed because
    // the client may already have written the sizes before it reported the failure.
    if (result == 0) {
        *dataType = *itemKind = 0;
        *firstSize = *secondSize = 0;
        return 0;
    }
    // On success a code outside its set leaves the caller's word unchanged; it does not become 0
    // as on failure.
    StoreMapped(kItemDataTypes, typeCode, dataType);
    StoreMapped(kDescribedItemKinds, kindCode, itemKind);
    return 1;
}

int CQDEIGetInfo::GetDataColInfo(void* cv, CQDEDRegisterMessage* messages, const CString& dataItem,
                                 const char* qualifiedTable, unsigned int* dataType, unsigned int* itemKind,
                                 uint32_t* firstSize, uint32_t* secondSize) {
    // The outputs are all numbers, so only the item name needs converting, and the temporary lives
    // until the call returns.
    return GetDataColInfo(cv, messages, MfcToLumc(dataItem), qualifiedTable, dataType, itemKind, firstSize, secondSize);
}

int CQDEIGetInfo::GetDetailDataInfo(void* cv, CQDEDRegisterMessage* messages, const LUMCString& dataItem,
                                    const char* qualifiedTable, LUMCString* itemName, LUMCString* firstText,
                                    LUMCString* secondText, int32_t* dataType, LUMCString* thirdText,
                                    int32_t* firstNumber, int32_t* secondNumber, int32_t* code) {
    // ReadItem fills the split names, but this method has no further request to use them in.
    QualifiedTable names;
    ItemDescription d;
    // Nothing is stored before this test, so a refused name or a failed request leaves the outputs
    // alone. The item name given back afterwards is the caller's own, not one from the answer.
    if (!ReadItem(cv, messages, qualifiedTable, dataItem, &names, &d))
        return 0;
    *itemName = dataItem;
    // Stores the six outputs shared with GetDetailDataInfo2. The code that follows is mapped with
    // a fallback, so it is written even for an unknown number.
    StoreItem(d, firstText, secondText, dataType, thirdText, firstNumber, secondNumber);
    *code = static_cast<int32_t>(MapCode(kItemCodes, static_cast<uint32_t>(d.code), kItemCodeOtherwise));
    return 1;
}

int CQDEIGetInfo::GetDetailDataInfo(void* cv, CQDEDRegisterMessage* messages, const CString& dataItem,
                                    const char* qualifiedTable, CString* itemName, CString* firstText,
                                    CString* secondText, int32_t* dataType, CString* thirdText, int32_t* firstNumber,
                                    int32_t* secondNumber, int32_t* code) {
    // The item name has a slot as well, t[0], since the engine form gives it back as an output.
    LUMCString t[4];
    const int result = GetDetailDataInfo(cv, messages, MfcToLumc(dataItem), qualifiedTable, &t[0], &t[1], &t[2],
                                         dataType, &t[3], firstNumber, secondNumber, code);
    if (result == 1)
        TextsToMfc(t, {itemName, firstText, secondText, thirdText});
    return result;
}

// Makes three requests in a row: the item, its group and its record. The first two must succeed,
// while a missing record only changes the record text.
int CQDEIGetInfo::GetDetailDataInfo2(void* cv, CQDEDRegisterMessage* messages, const char* dataItem,
                                     const char* qualifiedTable, LUMCString* firstText, LUMCString* secondText,
                                     int32_t* dataType, LUMCString* thirdText, int32_t* firstNumber,
                                     int32_t* secondNumber, LUMCString* recordText, LUMCString* groupName) {
    QualifiedTable names;
    ItemDescription d;
    // Besides the description this fills the names, which the group and record requests below send
    // again with the same data item.
    if (!ReadItem(cv, messages, qualifiedTable, dataItem, &names, &d))
        return 0;
    StoreItem(d, firstText, secondText, dataType, thirdText, firstNumber, secondNumber);

    // The group's number, text and times are required by the client but have no output here; only
    // the group name is used.
    int32_t number = 0, times[2] = {};
    char name[LUMVW_GROUP_NAME_SIZE] = {}, text[LUMVW_GROUP_TEXT_SIZE] = {}, openText[LUMVW_GROUP_NAME_SIZE] = {};
    // Group id 0 together with kind 2 makes the server look the group up by schema, table and data
    // item. A failure here ends the method before the record is asked for.
    if (Requests(messages, [&](Answer& a) {
            DICAPGetGroupDesc(Client(cv), &a.rcode, kEntryKindGroup, kGroupOfDataItem, names.schema.c_str(),
                              names.table.c_str(), dataItem, &number, name, text, &times[0], &times[1], openText,
                              a.msgId, a.msgText);
        }) == 0)
        return 0;
    *groupName = name;

    // The record text completes the description; a data item without one still is described.
    int32_t count = 0, recordType = 0, digits = 0, decimals = 0, value = 0;
    char record[LUMVW_TEXT_SIZE] = {};
    void* anchor = nullptr;
    // A separate Answer and a direct call take the place of Requests, because a failure of this
    // request must not become the result of the method.
    Answer answer;
    DICAPGetDataRecord(Client(cv), &answer.rcode, 0, &anchor, 0, names.schema.c_str(), names.table.c_str(), dataItem,
                       &count, &recordType, &digits, &decimals, record, &value, answer.msgId, answer.msgText);
    // Either branch writes *recordText, so after a return of 1 it holds the record's text or the
    // marker.
    if (answer.ok()) {
        *recordText = record;
    } else {
        *recordText = kNoRecordText;
        // Hands the failure on with the caller's message object, although the method goes on to
        // return 1.
        RegisterFailure(messages, answer);
    }
    return 1;
}

int CQDEIGetInfo::GetDetailDataInfo2(void* cv, CQDEDRegisterMessage* messages, const char* dataItem,
                                     const char* qualifiedTable, CString* firstText, CString* secondText,
                                     int32_t* dataType, CString* thirdText, int32_t* firstNumber, int32_t* secondNumber,
                                     CString* recordText, CString* groupName) {
    // The slots follow the engine form's outputs, in which the record text, t[3], comes before the
    // group name, t[4].
    LUMCString t[5];
    const int result = GetDetailDataInfo2(cv, messages, dataItem, qualifiedTable, &t[0], &t[1], dataType, &t[2],
                                          firstNumber, secondNumber, &t[3], &t[4]);
    if (result == 1)
        TextsToMfc(t, {firstText, secondText, thirdText, recordText, groupName});
    return result;
}

int CQDEIGetInfo::GetDetailEntryInfo(void* cv, CQDEDRegisterMessage* messages, int32_t kind, int32_t entryId,
                                     int32_t* code, LUMCString* firstText, LUMCString* secondText,
                                     LUMCString* firstTime, LUMCString* secondTime, LUMCString* thirdText) {
    // Tested before anything is sent, so an unknown kind costs no request and leaves the outputs
    // as they are.
    if (!KnownEntryKind(kind))
        return 0;
    EntryDescription d;
    if (Requests(messages, [&](Answer& a) {
            // This client function takes unsigned words where the group function takes signed
            // ones. The casts change the type only, since int32_t and uint32_t have the same size,
            // and both methods can share EntryDescription.
            DICAPGetEntryDesc(Client(cv), &a.rcode, static_cast<uint32_t>(kind), static_cast<uint32_t>(entryId),
                              reinterpret_cast<uint32_t*>(&d.code), d.name, d.text,
                              reinterpret_cast<uint32_t*>(&d.firstTime), reinterpret_cast<uint32_t*>(&d.secondTime),
                              d.thirdText, a.msgId, a.msgText);
        }) == 0)
        return 0;
    // Reached only after a successful answer, so the six outputs are never filled from a
    // half-written description.
    StoreEntry(*this, d, code, firstText, secondText, firstTime, secondTime, thirdText);
    return 1;
}

// Kind 1 asks by the group id, while kind 2 can ask by the data item: with group id 0,
// "SALES.ORDERS" and "SALES" the group of that item is described.
int CQDEIGetInfo::GetDetailGroupInfo(void* cv, CQDEDRegisterMessage* messages, int32_t kind, int32_t groupId,
                                     const char* qualifiedTable, const char* dataItem, int32_t* code,
                                     LUMCString* firstText, LUMCString* secondText, LUMCString* firstTime,
                                     LUMCString* secondTime, LUMCString* thirdText) {
    if (!KnownEntryKind(kind))
        return 0;
    // The names travel only with a request by the data item (kind 2).
    QualifiedTable names;
    // Runs for both kinds because the call below passes the names in either case; the outcome
    // counts only for kind 2.
    const bool fits = SplitFitting(qualifiedTable, &names) && AllFit(kNameField, dataItem);
    // For kind 1 a name that does not fit is no obstacle, as the group is then found by its id.
    if (kind == kEntryKindGroup && !fits)
        return 0;
    EntryDescription d;
    // One request whose answer stays in the local description, so on failure the return below
    // leaves the caller's outputs unchanged.
    if (Requests(messages, [&](Answer& a) {
            DICAPGetGroupDesc(Client(cv), &a.rcode, kind, groupId, names.schema.c_str(), names.table.c_str(), dataItem,
                              &d.code, d.name, d.text, &d.firstTime, &d.secondTime, d.thirdText, a.msgId, a.msgText);
        }) == 0)
        return 0;
    StoreEntry(*this, d, code, firstText, secondText, firstTime, secondTime, thirdText);
    return 1;
}

int CQDEIGetInfo::GetDetailEntryInfo(void* cv, CQDEDRegisterMessage* messages, int32_t kind, int32_t entryId,
                                     int32_t* code, CString* firstText, CString* secondText, CString* firstTime,
                                     CString* secondTime, CString* thirdText) {
    // Five slots for the five texts. The code comes before them among the arguments and goes
    // straight to the caller.
    LUMCString t[5];
    const int result = GetDetailEntryInfo(cv, messages, kind, entryId, code, &t[0], &t[1], &t[2], &t[3], &t[4]);
    // The refused kinds end here as well: the engine form returns 0 for them and the CStrings keep
    // their text.
    if (result == 1)
        TextsToMfc(t, {firstText, secondText, firstTime, secondTime, thirdText});
    return result;
}

int CQDEIGetInfo::GetDetailGroupInfo(void* cv, CQDEDRegisterMessage* messages, int32_t kind, int32_t groupId,
                                     const char* qualifiedTable, const char* dataItem, int32_t* code,
                                     CString* firstText, CString* secondText, CString* firstTime, CString* secondTime,
                                     CString* thirdText) {
    // The same five slots in the same order as for an entry, because both engine forms store
    // through StoreEntry.
    LUMCString t[5];
    const int result = GetDetailGroupInfo(cv, messages, kind, groupId, qualifiedTable, dataItem, code, &t[0], &t[1],
                                          &t[2], &t[3], &t[4]);
    if (result == 1)
        TextsToMfc(t, {firstText, secondText, firstTime, secondTime, thirdText});
    // Passed on unchanged, so the MFC form reports refused names and failed requests just as the
    // engine form does.
    return result;
}
