// CDataItem: what the server dictionary says about a data item: its description with the text of
// its data type and its record text, the group it belongs to, its schema and its table. Nothing is
// kept: every call asks the dictionary again and writes all its outputs.
//
// Every method clears the session's message buffer before its first request, so the message of a
// failure (code 89) belongs to this call. A calculated item has no dictionary entry and is refused
// (code 19) before any request; an item without a session is refused (code 1) as well.
#include <string>

#include "callframe.h"
#include "code_page.h"
#include "dataitem_internal.h"
#include "group_internal.h"
#include "objects/dataitem.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

namespace {

constexpr int kCodeDictionaryFailure = 89;

// The group of a data item: asked by the item (kind 2), without a group id.
constexpr int32_t kGroupOfItem = 2;
constexpr int32_t kNoGroupId = 0;

// A record text longer than this is cut on a character boundary and marked.
constexpr std::size_t kMaxRecordText = 64;
constexpr char kCutMark[] = "...";

// The session's client handle and message buffer, as every dictionary request takes them.
struct Dictionary {
    void* cv;
    CQDEDRegisterMessage* messages;
};

constexpr char kInvalidCall[] = "INVALID CALL";

// The frame's common steps before the request: a calculated item is refused, then an item without a
// session (with the ERROR record of a destroyed object), and the message buffer is emptied.
Dictionary Begin(lumo::ApiFrame& frame, CDataItem& item, const char* refusal = kInvalidCall) {
    if (item.IsExpDataItem())
        throw lumo::Refusal(lumo::kErrorType);
    CZovEdizSession* session = frame.Session();
    if (session == nullptr) {
        frame.Error("%s", refusal);
        throw lumo::Refusal(lumo::kCodeInvalidCall);
    }
    frame.ClearServerMessage();
    return {session->GetCVT(), session->GetRegMegPtr()};
}

// The name for the trace: read only from a live object.
LUMCString TraceName(const lumo::ApiFrame& frame, CDataItem& item) {
    LUMCString name;
    if (frame.IsLive())
        item.GetName(&name);
    return name;
}

// The first bytes of `text` up to kMaxRecordText that split no two-byte character of the code page,
// and the mark; a text within the limit whole. A lead byte takes its trail byte with it, so it is
// taken only while both fit.
std::string CutRecordText(const std::string& text) {
    if (text.size() <= kMaxRecordText)
        return text;
    std::size_t taken = 0;
    while (taken < text.size()) {
        const bool lead = qv::platform::IsDBCSLeadByte(static_cast<unsigned char>(text[taken]));
        const std::size_t width = lead ? 2 : 1;
        if (taken + width > kMaxRecordText)
            break;
        taken += width;
    }
    return text.substr(0, taken) + kCutMark;
}

void Assign(std::string* out, const LUMCString& text) {
    *out = text.bytes();
}

} // namespace

// The public forms only call the internal ones. Like every guarded method, these are called through
// pointers that may be stale: the sanitizer's type check of the call would read the object first.

__attribute__((no_sanitize("vptr"))) void CDataItem::GetDataItemInformation(std::string* text1, std::string* text3,
                                                                            std::string* record, std::string* text2,
                                                                            std::string* dataType, std::string* itemId,
                                                                            std::string* schema, std::string* table,
                                                                            std::string* group) {
    GetDataItemInformation_Internal(text1, text3, record, text2, dataType, itemId, schema, table, group);
}

__attribute__((no_sanitize("vptr"))) void
CDataItem::GetDataItemInformation_Internal(std::string* text1, std::string* text3, std::string* record,
                                           std::string* text2, std::string* dataType, std::string* itemId,
                                           std::string* schema, std::string* table, std::string* group) {
    lumo::DataItemDump dump("GetDataItemInformation_Internal");
    lumo::ApiFrame frame(this, lumo::kDiGetDataItemInformation);
    const LUMCString name = TraceName(frame, *this);
    frame.Enter("DataItem:%s", static_cast<const char*>(name));
    const Dictionary dic = Begin(frame, *this);

    LUMCString schemaName, tableName, id, qualifiedTable;
    GetSchemaTableName(&schemaName, &tableName);
    GetID(id);
    GetTID(qualifiedTable);
    // The schema's display name is a courtesy: without it the description still stands.
    LUMCString realSchema;
    CQDEIGetInfo info;
    info.GetRealSchema(dic.cv, dic.messages, schemaName, &realSchema);

    LUMCString first, second, third, recordText, groupName;
    int32_t type = 0, digits = 0, decimals = 0;
    if (info.GetDetailDataInfo2(dic.cv, dic.messages, id, qualifiedTable, &first, &second, &type, &third, &digits,
                                &decimals, &recordText, &groupName) == 0)
        throw frame.ServerFailure(kCodeDictionaryFailure);

    Assign(text1, first);
    Assign(text3, third);
    // "<<ERROR>>" stands in for a record the dictionary could not give; it is shown as it is.
    *record = CutRecordText(recordText.bytes());
    Assign(text2, second);
    *dataType = CreateDataTypeString(type, digits, decimals);
    Assign(itemId, id);
    Assign(schema, realSchema);
    Assign(table, tableName);
    Assign(group, groupName);
    frame.Exit("%s", "");
}

__attribute__((no_sanitize("vptr"))) void
CDataItem::GetDataItemGroupInformation(std::string* name, int* kind, std::string* third, int* year1, int* month1,
                                       int* day1, int* year2, int* month2, int* day2, std::string* last) {
    GetDataItemGroupInformation_Internal(name, kind, third, year1, month1, day1, year2, month2, day2, last);
}

__attribute__((no_sanitize("vptr"))) void
CDataItem::GetDataItemGroupInformation_Internal(std::string* name, int* kind, std::string* third, int* year1,
                                                int* month1, int* day1, int* year2, int* month2, int* day2,
                                                std::string* last) {
    lumo::DataItemDump dump("GetDataItemGroupInformation_Internal");
    lumo::ApiFrame frame(this, lumo::kDiGetDataItemGroupInformation);
    const LUMCString itemName = TraceName(frame, *this);
    frame.Enter("DataItem:%s", static_cast<const char*>(itemName));
    const Dictionary dic = Begin(frame, *this);

    // The defaults stand even when the request fails.
    lumo::FillEntryInformation(
        {name, kind, third, year1, month1, day1, year2, month2, day2, last},
        [&](int32_t* code, LUMCString* t) {
            LUMCString id, qualifiedTable;
            GetID(id);
            GetTID(qualifiedTable);
            if (CQDEIGetInfo().GetDetailGroupInfo(dic.cv, dic.messages, kGroupOfItem, kNoGroupId, qualifiedTable, id,
                                                  code, &t[0], &t[1], &t[2], &t[3], &t[4]) == 0)
                throw frame.ServerFailure(kCodeDictionaryFailure);
            return true;
        },
        [this](const std::string& date, int* y, int* m, int* d) { DivideTimeString(date, y, m, d); });
    frame.Exit("%s", "");
}

__attribute__((no_sanitize("vptr"))) void
CDataItem::GetDataItemSchemaInformation(std::string* name, std::string* text3, std::string* text5, std::string* text6) {
    GetDataItemSchemaInformation_Internal(name, text3, text5, text6);
}

__attribute__((no_sanitize("vptr"))) void CDataItem::GetDataItemSchemaInformation_Internal(std::string* name,
                                                                                           std::string* text3,
                                                                                           std::string* text5,
                                                                                           std::string* text6) {
    lumo::DataItemDump dump("GetDataItemSchemaInformation_Internal");
    lumo::ApiFrame frame(this, lumo::kDiGetDataItemSchemaInformation);
    const LUMCString itemName = TraceName(frame, *this);
    frame.Enter("DataItem:%s", static_cast<const char*>(itemName));
    const Dictionary dic = Begin(frame, *this);

    LUMCString schemaName, tableName;
    GetSchemaTableName(&schemaName, &tableName);
    LUMCString first, second, third, fourth, fifth, host;
    int32_t dbKind = 0, schemaFlag = 0;
    if (CQDEIGetInfo().GetDetailSchemaInfoEx(dic.cv, dic.messages, schemaName, &first, &second, &third, &fourth,
                                             &dbKind, &fifth, &schemaFlag, &host) == 0)
        throw frame.ServerFailure(kCodeDictionaryFailure);

    *name = first.bytes();
    if (!second.IsEmpty())
        *name += "(" + second.bytes() + ")";
    Assign(text3, third);
    Assign(text5, fifth);
    Assign(text6, host);
    frame.Exit("%s", "");
}

__attribute__((no_sanitize("vptr"))) void CDataItem::GetDataItemTableInformation(std::string* name,
                                                                                 std::string* description) {
    GetDataItemTableInformation_Internal(name, description);
}

__attribute__((no_sanitize("vptr"))) void CDataItem::GetDataItemTableInformation_Internal(std::string* name,
                                                                                          std::string* description) {
    lumo::DataItemDump dump("GetDataItemTableInformation_Internal");
    lumo::ApiFrame frame(this, lumo::kDiGetDataItemTableInformation);
    const LUMCString itemName = TraceName(frame, *this);
    frame.Enter("DataItem:%s", static_cast<const char*>(itemName));
    const Dictionary dic = Begin(frame, *this, "");

    LUMCString schemaName, tableName, comment;
    GetSchemaTableName(&schemaName, &tableName);
    if (CQDEIGetInfo().GetDetailTableInfo(dic.cv, dic.messages, schemaName, tableName, &comment) == 0)
        throw frame.ServerFailure(kCodeDictionaryFailure);
    Assign(name, tableName);
    Assign(description, comment);
    frame.Exit("%s", "");
}
