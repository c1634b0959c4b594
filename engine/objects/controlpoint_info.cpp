// CControlPoint: what the server dictionary says about a control point. Its own description is read
// once and kept in the implementation's description record (with the related control points it
// names); its entry, the headings of its columns, its schema, its table and its database kind are
// asked again on every call.
//
// Every method clears the session's message buffer before its first request, so the message of a
// failure belongs to this call and not to an earlier request that failed without an exception. A
// control point without a session is refused (code 1) before any request.
#include <string>

#include "callframe.h"
#include "controlpoint_internal.h"
#include "group_internal.h"
#include "objects/adminpoint.h"
#include "objects/controlpoint.h"
#include "objects/controlpointinfo.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

namespace {

// Thrown by the description and by GetDBType, both for a failed request and for an all-value
// column that has no route to ask with.
constexpr int kCodeDictionaryFailure = 89;
// Sent together with the id in an entry request: entries are looked up by kind and id, so the id
// alone would not select this one.
constexpr int32_t kEntryKindControlPoint = 2;
constexpr int kStatusNoRecord = 1; // the implementation made no description record

// Database kinds that GetDBType hands out as the dictionary gives them.
constexpr int32_t kPassedKinds[] = {0, 1, 2, 4, 5, 6, 7, 80, 81};
constexpr int32_t kTextDataKind = 8;
// Handed out in place of 8 when the session's text-database kind is kQueryEngineTextDB; with
// another kind the caller gets the plain 8.
constexpr long kTextDataThroughQueryEngine = 0x10008;
constexpr long kOtherKind = 0x100;
constexpr int kQueryEngineTextDB = 0x2000;
// Start value of the kind in GetDBType. If a request succeeds without setting it, the caller gets
// 0x100; a start value of 0 would pass through as a reported kind.
constexpr int32_t kNoKindReported = -1; // none of the kinds above

// The session's client handle and message buffer, as every dictionary request takes them.
struct Dictionary {
    void* cv;
    CQDEDRegisterMessage* messages;
};

constexpr char kInvalidCall[] = "INVALID CALL";
constexpr char kInavlidCall[] = "INAVLID CALL"; // GetDBType's text, as it has always been written

// The session of the frame. A control point without one is refused before any request, with the
// ERROR record that the method writes for a destroyed object.
Dictionary Require(lumo::ApiFrame& frame, const char* refusal = kInvalidCall) {
    // The frame gives no session for a destroyed object as well as for an unbound one, so this
    // single check refuses both without reading the object.
    CZovEdizSession* session = frame.Session();
    if (session == nullptr) {
        frame.Error("%s", refusal);
        throw lumo::Refusal(lumo::kCodeInvalidCall);
    }
    return {session->GetCVT(), session->GetRegMegPtr()};
}

// The heading for the trace: read only from a live object.
LUMCString TraceHeading(const lumo::ApiFrame& frame, CControlPoint& point) {
    // On a destroyed object GetName would read freed memory. The entry record is written before
    // the refusal, so it needs a heading either way and gets an empty one.
    return frame.IsLive() ? point.GetName() : LUMCString();
}

// "schema.table" of the master table.
LUMCString TableText(const QDEO_ControlPointInfo& info) {
    // The dot is added unconditionally: empty names give ".". The text is used in requests only
    // once a column name is known to be present.
    return info.m_strSchema + "." + info.m_strTable;
}

// A column's heading and comment as the dictionary describes the data item; the heading is the
// column's name when the dictionary gives none or the request fails.
struct ColumnDescription {
    LUMCString heading;
    LUMCString comment;
};

// The answer of the request is not looked at, so a failure throws nothing and may leave its
// message in the session's buffer. The clearing at the start of each method keeps that message out
// of a later failure.
ColumnDescription DescribeColumn(const Dictionary& dic, const LUMCString& column, const LUMCString& table) {
    ColumnDescription d;
    LUMCString unit, record, group;
    // The request fills these as well, but nobody here uses them.
    int32_t type = 0, precision = 0, scale = 0;
    CQDEIGetInfo().GetDetailDataInfo2(dic.cv, dic.messages, column, table, &d.heading, &d.comment, &type, &unit,
                                      &precision, &scale, &record, &group);
    // For column AREA_NAME with an empty heading in the dictionary, the caller gets "AREA_NAME" as
    // the heading, while a comment that was delivered is kept.
    if (d.heading.IsEmpty())
        d.heading = column;
    return d;
}

void Assign(std::string* out, const LUMCString& text) {
    *out = text.bytes();
}

// The all-value column's table text and column: the first entries of its two route lists. False
// when either list is empty.
bool FirstRoute(CControlPoint& point, LUMCString* table, LUMCString* column) {
    // With the routes S.T to COL and X.Y to OTHER this gives "S.T" and "COL"; later routes play no
    // part in the request.
    CControlPoint::TextList keys;
    CControlPoint::TextList routes;
    point.GetRouteArray(&keys, &routes);
    // Checked before GetAt(0), which needs a first entry in each list. On false the outputs are
    // left unwritten, and both callers turn it into code 89.
    if (keys.GetSize() == 0 || routes.GetSize() == 0)
        return false;
    *table = keys.GetAt(0);
    *column = routes.GetAt(0);
    return true;
}

// A related control point named by the description: a new one bound to this point's session and
// document, with its dictionary id. Null for an empty name.
CQDELAdminPointObjectNew* MakeRelated(CControlPoint& point, const LUMCString& name, int32_t id) {
    // The name decides only whether a point is made. It is not stored in the new object, so
    // callers take the related name from the record.
    if (name.IsEmpty())
        return nullptr;
    // The pointer goes into the description record, which owns it from then on: the related points
    // are destroyed together with the control point that has the record.
    auto* related = new CQDELAdminPointObjectNew(point.GetSession(), point.GetDocument());
    related->SetViewPointId(static_cast<std::uint32_t>(id));
    return related;
}

// The control point's description: its record, or one read from the dictionary and kept in a new
// record. A failed request throws code 89 with the session's message (on server when there is one)
// and makes no record.
QDEO_ControlPointInfo& Description(CControlPoint& point, const lumo::ApiFrame& frame, const Dictionary& dic) {
    // A kept record is returned without a request, so this object does not notice a later change
    // of the description in the dictionary.
    if (QDEO_ControlPointInfo* kept = point.GetControlPointInfoPtr())
        return *kept;

    // The answer is gathered in a local and copied into a record only after success. A failed
    // request therefore leaves no half-filled record that the next call would take for a complete
    // one.
    QDEO_ControlPointInfo d; // code, dictionary type and kind stay 0 when the dictionary passes none
    const std::uint32_t id = point.GetViewPointId();
    CQDEIGetInfo info;
    int read = 0;
    // The request for an all-value column carries a table and a column besides the id, and these
    // come from the point's first route. Other points are described by their id alone.
    if (info.IsDataAllValue(id) != 0) {
        LUMCString table, column;
        // Nothing has been sent at this stage, so the exception has no message and is marked as
        // not coming from the server.
        if (!FirstRoute(point, &table, &column))
            throw CZovEdizException("", false, kCodeDictionaryFailure);
        read = info.GetDetailAggInfoDataAllValue(
            dic.cv, dic.messages, id, table, column, &d.m_strName, &d.m_strComment, &d.m_strFirstDate,
            &d.m_strSecondDate, &d.m_strText, &d.m_iCode, &d.m_iDicType, &d.m_iKind, &d.m_strSchema, &d.m_strTable,
            &d.m_strCodeColumn, &d.m_strLabelColumn, &d.m_strSortKeyColumn, &d.m_iOrderCode, &d.m_iRelatedId1,
            &d.m_strRelatedName1, &d.m_iRelatedId2, &d.m_strRelatedName2);
    } else {
        read = info.GetDetailAggInfo2(dic.cv, dic.messages, id, &d.m_strName, &d.m_strComment, &d.m_strFirstDate,
                                      &d.m_strSecondDate, &d.m_strText, &d.m_iCode, &d.m_iDicType, &d.m_iKind,
                                      &d.m_strSchema, &d.m_strTable, &d.m_strCodeColumn, &d.m_strLabelColumn,
                                      &d.m_strSortKeyColumn, &d.m_iOrderCode, &d.m_iRelatedId1, &d.m_strRelatedName1,
                                      &d.m_iRelatedId2, &d.m_strRelatedName2);
    }
    // Zero is the failure answer of both requests. The frame builds the exception from the
    // session's message buffer, which the calling method cleared before the request.
    if (read == 0)
        throw frame.ServerFailure(kCodeDictionaryFailure);

    // Creating the record returns nothing, so the pointer is fetched again and checked; a record
    // that was not made ends in an internal error instead of a write through null.
    point.CreateControlPointInfo();
    QDEO_ControlPointInfo* record = point.GetControlPointInfoPtr();
    if (record == nullptr)
        throw frame.InternalError(kStatusNoRecord);
    *record = d;
    // The related points are made after the record was assigned from d, because that assignment
    // would overwrite their pointers. Either pointer is null when its name is empty.
    record->m_pRelated1 = MakeRelated(point, d.m_strRelatedName1, d.m_iRelatedId1);
    record->m_pRelated2 = MakeRelated(point, d.m_strRelatedName2, d.m_iRelatedId2);
    return *record;
}

// A kind in the list is returned as it is, so 80 stays 80. Kind 8 becomes 0x10008 or stays 8
// depending on the session, and a kind such as 3, or the start value -1, becomes 0x100.
long MappedKind(int32_t kind, int textDbKind) {
    for (int32_t passed : kPassedKinds)
        if (kind == passed)
            return kind;
    // Kind 8 is deliberately absent from kPassedKinds; if it were listed there, the loop would
    // return it before the session's text-database kind is considered.
    if (kind == kTextDataKind)
        return textDbKind == kQueryEngineTextDB ? kTextDataThroughQueryEngine : kTextDataKind;
    return kOtherKind;
}

// Which column of the master table a column method describes.
enum class MasterColumn { kCode, kLabel, kSortKey };

// The reference points into the record, so it may be used only while that record exists.
const LUMCString& ColumnOf(const QDEO_ControlPointInfo& info, MasterColumn which) {
    switch (which) {
    case MasterColumn::kCode:
        return info.m_strCodeColumn;
    case MasterColumn::kLabel:
        return info.m_strLabelColumn;
    // The sort key leaves the switch for the return below it, which also gives a result for a
    // value outside the three names.
    case MasterColumn::kSortKey:
        break;
    }
    return info.m_strSortKeyColumn;
}

// The outputs of the column methods; `order` only for the sort-key column.
struct ColumnOutputs {
    std::string* heading;
    std::string* schema;
    std::string* table;
    int* order;
    std::string* comment;
    std::string* column;
};

// The description record of this control point, read first when there is none (its exception
// passes).
QDEO_ControlPointInfo& EnsureDescription(CControlPoint& point) {
    // With a kept record the entry and heading requests of a full read are saved too, not only the
    // description request.
    if (QDEO_ControlPointInfo* kept = point.GetControlPointInfoPtr())
        return *kept;
    // Outputs nobody reads: the eight texts and eight numbers exist so that the full method can be
    // called for its side effect, the record. That call opens its own frame, so its trace records
    // appear nested within those of the calling method.
    std::string texts[8];
    int numbers[8] = {};
    // Receives a pointer that belongs to the record, so it is not deleted here.
    CControlPoint* related = nullptr;
    point.GetControlPointInformation_Internal(&texts[0], &numbers[0], &texts[1], &numbers[1], &numbers[2], &numbers[3],
                                              &numbers[4], &numbers[5], &numbers[6], &numbers[7], &texts[2], &texts[3],
                                              &texts[4], &texts[5], &texts[6], &related, &texts[7]);
    // Not null here: the call above either leaves a record on the point or throws.
    return *point.GetControlPointInfoPtr();
}

// Shared body of the code, label and sort-key methods. They differ in which column name is taken
// from the record and in whether an order is handed out; each caller opens the frame first and
// writes the exit record after a normal return.
void DescribeMasterColumn(CControlPoint& point, lumo::ApiFrame& frame, MasterColumn which, const ColumnOutputs& out) {
    const Dictionary dic = Require(frame);
    // The session check comes before the outputs are cleared, so a refused call leaves the
    // caller's values untouched. A description that fails later leaves them empty.
    for (std::string* text : {out.heading, out.schema, out.table, out.comment, out.column})
        text->clear();
    // 2 is the answer unless the dictionary's order code says otherwise, and it remains the answer
    // when there is no sort-key column.
    if (out.order != nullptr)
        *out.order = 2;
    frame.ClearServerMessage();

    const QDEO_ControlPointInfo& info = EnsureDescription(point);
    const LUMCString& column = ColumnOf(info, which);
    // An unnamed column is no error. The texts stay empty, order stays 2, and neither a heading
    // nor a schema request is sent.
    if (column.IsEmpty())
        return;
    const ColumnDescription d = DescribeColumn(dic, column, TableText(info));
    LUMCString realSchema;
    // The record holds the plain schema name, while callers get the text this request builds:
    // "S(S2)" for schema S with second name S2, and just "T1" when there is no second name.
    CQDEIGetInfo().GetRealSchema(dic.cv, dic.messages, info.m_strSchema, &realSchema);

    Assign(out.heading, d.heading);
    Assign(out.schema, realSchema);
    Assign(out.table, info.m_strTable);
    // The numbers cross over: order code 2 gives 1, while the codes 0 and 1 leave the 2 set above.
    if (out.order != nullptr && info.m_iOrderCode == 2)
        *out.order = 1;
    Assign(out.comment, d.comment);
    Assign(out.column, column);
}

} // namespace

// The public forms only call the internal ones. Like every guarded method, these are called through
// pointers that may be stale: the sanitizer's type check of the call would read the object first.

__attribute__((no_sanitize("vptr"))) void
CControlPoint::GetControlPointGroupInformation(std::string* name, int* kind, std::string* text, int* firstYear,
                                               int* firstMonth, int* firstDay, int* secondYear, int* secondMonth,
                                               int* secondDay, std::string* comment) {
    // The public form opens no frame, so a call writes one set of trace records, not two.
    GetControlPointGroupInformation_Internal(name, kind, text, firstYear, firstMonth, firstDay, secondYear, secondMonth,
                                             secondDay, comment);
}

__attribute__((no_sanitize("vptr"))) void
CControlPoint::GetControlPointGroupInformation_Internal(std::string* name, int* kind, std::string* text, int* firstYear,
                                                        int* firstMonth, int* firstDay, int* secondYear,
                                                        int* secondMonth, int* secondDay, std::string* comment) {
    lumo::ApiFrame frame(this, lumo::kCpGetControlPointGroupInformation);
    const LUMCString heading = TraceHeading(frame, *this);
    frame.Enter("ControlPoint:%s", static_cast<const char*>(heading));
    const Dictionary dic = Require(frame);
    frame.ClearServerMessage();

    // The shared helper fills the outputs from two callbacks, one that sends the request and one
    // that splits a date text. A failed request does not throw: the texts end up empty, the kind 1
    // and the dates 0.
    lumo::FillEntryInformation(
        {name, kind, text, firstYear, firstMonth, firstDay, secondYear, secondMonth, secondDay, comment},
        [&](int32_t* code, LUMCString* t) {
            // The helper must supply room for five texts. Only an answer of exactly 1 counts as
            // read.
            return CQDEIGetInfo().GetDetailEntryInfo(dic.cv, dic.messages, kEntryKindControlPoint,
                                                     static_cast<int32_t>(GetViewPointId()), code, &t[0], &t[1], &t[2],
                                                     &t[3], &t[4]) == 1;
        },
        [this](const std::string& date, int* y, int* m, int* d) { DivideTimeString(date, y, m, d); });
    // Reached only on a normal return; a refusal throws past it, so the trace then shows an error
    // record instead of an exit record.
    frame.Exit("%s", "");
}

__attribute__((no_sanitize("vptr"))) void
CControlPoint::GetControlPointInformation(std::string* name, int* kind, std::string* text, int* firstYear,
                                          int* firstMonth, int* firstDay, int* secondYear, int* secondMonth,
                                          int* secondDay, int* type, std::string* groupName, std::string* codeHeading,
                                          std::string* labelHeading, std::string* sortKeyHeading,
                                          std::string* relatedName, CControlPoint** related, std::string* comment) {
    GetControlPointInformation_Internal(name, kind, text, firstYear, firstMonth, firstDay, secondYear, secondMonth,
                                        secondDay, type, groupName, codeHeading, labelHeading, sortKeyHeading,
                                        relatedName, related, comment);
}

__attribute__((no_sanitize("vptr"))) void CControlPoint::GetControlPointInformation_Internal(
    std::string* name, int* kind, std::string* text, int* firstYear, int* firstMonth, int* firstDay, int* secondYear,
    int* secondMonth, int* secondDay, int* type, std::string* groupName, std::string* codeHeading,
    std::string* labelHeading, std::string* sortKeyHeading, std::string* relatedName, CControlPoint** related,
    std::string* comment) {
    lumo::ApiFrame frame(this, lumo::kCpGetControlPointInformation);
    const LUMCString heading = TraceHeading(frame, *this);
    frame.Enter("ControlPoint:%s", static_cast<const char*>(heading));
    const Dictionary dic = Require(frame);
    frame.ClearServerMessage();

    // May throw, and no output has been written by then, so a failed call leaves the caller's
    // values as they were. The column, schema and table methods differ in this: they clear their
    // outputs first.
    const QDEO_ControlPointInfo& info = Description(*this, frame, dic);
    Assign(name, info.m_strName);
    // Any other kind leaves the caller's variable alone: a caller that passed in 9 still has 9
    // after the dictionary reports 3. Callers should therefore preset it.
    if (info.m_iKind == 1 || info.m_iKind == 2)
        *kind = info.m_iKind;
    Assign(text, info.m_strText);
    // The record keeps the dates as text, and they are split anew on each call. An empty text
    // gives 0, 0, 0.
    DivideTimeString(info.m_strFirstDate.bytes(), firstYear, firstMonth, firstDay);
    DivideTimeString(info.m_strSecondDate.bytes(), secondYear, secondMonth, secondDay);
    *type = static_cast<int>(lumo::ControlPointTypeOf(static_cast<unsigned long>(info.m_iDicType)));

    // The entry is read through its own full method, so it has its own trace records and clears
    // the message buffer again. Its outputs go to locals because only the name is wanted, and the
    // other values must not replace those of the description.
    std::string entryName, entryText, entryComment;
    int entryKind = 0, dates[6] = {};
    GetControlPointGroupInformation_Internal(&entryName, &entryKind, &entryText, &dates[0], &dates[1], &dates[2],
                                             &dates[3], &dates[4], &dates[5], &entryComment);
    *groupName = entryName;

    const LUMCString table = TableText(info);
    // The two arrays run in parallel: the heading at index i describes the column at index i.
    // Changing the order in one requires the same change in the other.
    std::string* const headings[] = {codeHeading, labelHeading, sortKeyHeading};
    const LUMCString* const columns[] = {&info.m_strCodeColumn, &info.m_strLabelColumn, &info.m_strSortKeyColumn};
    for (int i = 0; i < 3; ++i) {
        // An unnamed column gets an empty heading without a request; DescribeColumn would
        // otherwise ask the dictionary for an item with no name.
        if (columns[i]->IsEmpty())
            headings[i]->clear();
        else
            Assign(headings[i], DescribeColumn(dic, *columns[i], table).heading);
    }

    // Only the first related point is handed out, though the record keeps two. The pointer still
    // belongs to the record, so the caller must not delete it and must not use it after this
    // control point is gone. It is null when the name is empty.
    Assign(relatedName, info.m_strRelatedName1);
    *related = info.m_pRelated1;
    Assign(comment, info.m_strComment);
    frame.Exit("%s", "");
}

__attribute__((no_sanitize("vptr"))) void
CControlPoint::GetControlPointCodeInformation(std::string* heading, std::string* schema, std::string* table,
                                              std::string* comment, std::string* column) {
    GetControlPointCodeInformation_Internal(heading, schema, table, comment, column);
}

__attribute__((no_sanitize("vptr"))) void
CControlPoint::GetControlPointCodeInformation_Internal(std::string* heading, std::string* schema, std::string* table,
                                                       std::string* comment, std::string* column) {
    lumo::ApiFrame frame(this, lumo::kCpGetControlPointCodeInformation);
    const LUMCString name = TraceHeading(frame, *this);
    frame.Enter("ControlPoint:%s", static_cast<const char*>(name));
    // The null stands for the order output, which this column does not have; the shared body skips
    // both writes to it.
    DescribeMasterColumn(*this, frame, MasterColumn::kCode, {heading, schema, table, nullptr, comment, column});
    frame.Exit("%s", "");
}

__attribute__((no_sanitize("vptr"))) void
CControlPoint::GetControlPointLabelInformation(std::string* heading, std::string* schema, std::string* table,
                                               std::string* comment, std::string* column) {
    GetControlPointLabelInformation_Internal(heading, schema, table, comment, column);
}

__attribute__((no_sanitize("vptr"))) void
CControlPoint::GetControlPointLabelInformation_Internal(std::string* heading, std::string* schema, std::string* table,
                                                        std::string* comment, std::string* column) {
    lumo::ApiFrame frame(this, lumo::kCpGetControlPointLabelInformation);
    const LUMCString name = TraceHeading(frame, *this);
    frame.Enter("ControlPoint:%s", static_cast<const char*>(name));
    // Same shared body as for the code column, again without an order output; only the column name
    // taken from the record differs.
    DescribeMasterColumn(*this, frame, MasterColumn::kLabel, {heading, schema, table, nullptr, comment, column});
    frame.Exit("%s", "");
}

__attribute__((no_sanitize("vptr"))) void
CControlPoint::GetControlPointSortKeyInformation(std::string* heading, std::string* schema, std::string* table,
                                                 int* order, std::string* comment, std::string* column) {
    GetControlPointSortKeyInformation_Internal(heading, schema, table, order, comment, column);
}

__attribute__((no_sanitize("vptr"))) void
CControlPoint::GetControlPointSortKeyInformation_Internal(std::string* heading, std::string* schema, std::string* table,
                                                          int* order, std::string* comment, std::string* column) {
    lumo::ApiFrame frame(this, lumo::kCpGetControlPointSortKeyInformation);
    const LUMCString name = TraceHeading(frame, *this);
    frame.Enter("ControlPoint:%s", static_cast<const char*>(name));
    // The sort key is the one column for which the caller's order pointer is passed on. It is
    // written unconditionally once the session check has passed.
    DescribeMasterColumn(*this, frame, MasterColumn::kSortKey, {heading, schema, table, order, comment, column});
    frame.Exit("%s", "");
}

__attribute__((no_sanitize("vptr"))) void CControlPoint::GetControlPointSchemaInformation(std::string* schema,
                                                                                          std::string* comment,
                                                                                          std::string* text,
                                                                                          std::string* path) {
    GetControlPointSchemaInformation_Internal(schema, comment, text, path);
}

__attribute__((no_sanitize("vptr"))) void CControlPoint::GetControlPointSchemaInformation_Internal(std::string* schema,
                                                                                                   std::string* comment,
                                                                                                   std::string* text,
                                                                                                   std::string* path) {
    lumo::ApiFrame frame(this, lumo::kCpGetControlPointSchemaInformation);
    const LUMCString heading = TraceHeading(frame, *this);
    frame.Enter("ControlPoint:%s", static_cast<const char*>(heading));
    const Dictionary dic = Require(frame);
    // Cleared after the session check but before the description is read: a refused call keeps the
    // caller's texts, a failed description leaves them empty.
    for (std::string* out : {schema, comment, text, path})
        out->clear();
    frame.ClearServerMessage();

    const QDEO_ControlPointInfo& info = EnsureDescription(*this);
    // Without a schema name there is nothing to ask for. The four outputs stay empty, and the call
    // still ends normally with its exit record.
    if (!info.m_strSchema.IsEmpty()) {
        // The request delivers more than the method hands out; the second and third names and the
        // two kinds are dropped here.
        LUMCString name, secondName, schemaComment, thirdName, furtherText, serverPath;
        int32_t dbKind = 0, siteKind = 0;
        CQDEIGetInfo().GetDetailSchemaInfoEx(dic.cv, dic.messages, info.m_strSchema, &name, &secondName, &schemaComment,
                                             &thirdName, &dbKind, &furtherText, &siteKind, &serverPath);
        // The schema output is the name from this answer, not the combined form with the second
        // name that the column methods give.
        Assign(schema, name);
        Assign(comment, schemaComment);
        Assign(text, furtherText);
        Assign(path, serverPath);
    }
    frame.Exit("%s", "");
}

__attribute__((no_sanitize("vptr"))) void CControlPoint::GetControlPointTableInformation(std::string* table,
                                                                                         std::string* comment) {
    GetControlPointTableInformation_Internal(table, comment);
}

__attribute__((no_sanitize("vptr"))) void
CControlPoint::GetControlPointTableInformation_Internal(std::string* table, std::string* comment) {
    lumo::ApiFrame frame(this, lumo::kCpGetControlPointTableInformation);
    const LUMCString heading = TraceHeading(frame, *this);
    frame.Enter("ControlPoint:%s", static_cast<const char*>(heading));
    const Dictionary dic = Require(frame);
    table->clear();
    comment->clear();
    frame.ClearServerMessage();

    // On a point that has no record yet, this reads the whole description first, including its
    // entry and column headings, before the table itself is asked about.
    const QDEO_ControlPointInfo& info = EnsureDescription(*this);
    if (!info.m_strTable.IsEmpty()) {
        LUMCString tableComment;
        CQDEIGetInfo().GetDetailTableInfo(dic.cv, dic.messages, info.m_strSchema, info.m_strTable, &tableComment);
        // The table name comes from the kept record and only the comment from this request, so the
        // name is given even when the dictionary has no comment for it.
        Assign(table, info.m_strTable);
        Assign(comment, tableComment);
    }
    frame.Exit("%s", "");
}

// Works from the point's id or first route and neither uses nor makes the description record, so
// asking for the kind does not spare a later method its description request.
__attribute__((no_sanitize("vptr"))) long CControlPoint::GetDBType() {
    lumo::ApiFrame frame(this, lumo::kCpGetDBType);
    frame.Enter("%s", "");
    const Dictionary dic = Require(frame, kInavlidCall);
    frame.ClearServerMessage();

    const std::uint32_t id = GetViewPointId();
    CQDEIGetInfo info;
    int32_t kind = kNoKindReported;
    int read = 0;
    // The same choice as for the description: an all-value column is asked about with its first
    // route, other points with their id alone.
    if (info.IsDataAllValue(id) != 0) {
        frame.Trace("%s", "DataItem");
        LUMCString table, column;
        if (!FirstRoute(*this, &table, &column))
            throw CZovEdizException("", false, kCodeDictionaryFailure);
        read = info.GetAggDBTypeDataAllValue(dic.cv, dic.messages, id, table, column, &kind);
    } else {
        frame.Trace("%s", "Controlpoint");
        read = info.GetAggDBType(dic.cv, dic.messages, id, &kind);
    }
    // Unlike a failed description, this exception carries no message text, yet it is marked as
    // coming from the server. The missing route above has no text either but is marked as local,
    // so the mark tells the two apart.
    if (read == 0)
        throw CZovEdizException("", true, kCodeDictionaryFailure);

    // Cannot be null here, since Require has already refused a frame without a session.
    CZovEdizSession* session = frame.Session();
    const long result = MappedKind(kind, session->GetTextDBKind());
    frame.Exit("return %ld", result);
    return result;
}

// The answer is always true, so it says nothing about whether the text was a date. "2008/04/01"
// gives 2008, 4, 1; "12" gives 12, 0, 0; an empty text gives three zeros.
bool CControlPoint::DivideTimeString(std::string text, int* first, int* second, int* third) {
    lumo::DivideDateText(text, first, second, third);
    return true;
}
