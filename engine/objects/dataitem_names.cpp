// CDataItem: how clients know a data item: its name (the heading of the report), its parent table,
// its schema, table and item id, the kind of database behind the table, and whether the dictionary
// still holds it. Every value comes from the implementation's accessors; only the database type is
// mapped for clients.
#include <string>

#include "callframe.h"
#include "code_page.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "objects/datadetailobject.h"
#include "objects/dataitem.h"
#include "session/session.h"

namespace {

constexpr int kErrorParam = 38;
constexpr int kMaxNameLength = 64;

// Database types clients see: the stored codes that pass through, the text database (8, or 65544
// when the session's text-database kind is 0x2000) and 256 for anything else.
constexpr long kTextDatabase = 8;
constexpr long kTextDatabaseOfKind = 0x10008;
constexpr int kTextDbKind = 0x2000;
constexpr long kOtherDatabase = 0x100;
constexpr unsigned long kPassedTypes[] = {0, 1, 2, 4, 5, 6, 7, 80, 81};

} // namespace

// ---- Name -----------------------------------------------------------------------------------------

void CDataItem::GetName(LUMCString* name) {
    LUMO_DUMP_SCOPE("CDataItem::GetName");
    *name = GetHead();
}

CString CDataItem::GetName() {
    LUMCString name;
    GetName(&name);
    return LumcToMfc(name);
}

void CDataItem::GetName(std::string* name) {
    lumo::ApiFrame frame(this, lumo::kDiGetName);
    frame.Enter("%s", "");
    LUMCString engineName;
    GetName(&engineName);
    *name = engineName.bytes();
    frame.Exit("pName=%s", name->c_str());
}

void CDataItem::SetName(LUMCString name) {
    LUMO_DUMP_SCOPE("CDataItem::SetName");
    if (CZovEdizSession* session = GetSession())
        session->ClearServerMessage();
    if (name.GetLength() > kMaxNameLength)
        throw lumo::Refusal(kErrorParam);
    SetHead(name);
}

void CDataItem::SetName(CString name) {
    SetName(MfcToLumc(name));
}

void CDataItem::SetName(const char* name) {
    SetName(LUMCString(name));
}

// ---- Tables and identity ------------------------------------------------------------------------

void CDataItem::GetParentTable(LUMCString* table) {
    GetPTID(table);
}

CString CDataItem::GetParentTable() {
    LUMCString table;
    GetParentTable(&table);
    return LumcToMfc(table);
}

void CDataItem::GetParentTable(std::string* table) {
    LUMCString engineTable;
    GetParentTable(&engineTable);
    *table = engineTable.bytes();
}

// The schema ends at the first "." that is not the second byte of a double-byte character.
void CDataItem::GetSchemaTableName(LUMCString* schema, LUMCString* table) {
    LUMCString id;
    GetTID(id);
    const std::string& bytes = id.bytes();
    const std::size_t dot = qv::platform::FindFirstOfOutsideDoubleByte(qv::platform::GetACP(), bytes, ".");
    if (dot == std::string::npos) {
        *schema = id;
        *table = LUMCString();
        return;
    }
    *schema = LUMCString(bytes.substr(0, dot));
    *table = LUMCString(bytes.substr(dot + 1));
}

void CDataItem::GetDBInfo(LUMCString* schema, LUMCString* table, LUMCString* itemId) {
    LUMO_DUMP_SCOPE("CDataItem::GetDBInfo");
    GetID(*itemId);
    GetSchemaTableName(schema, table);
}

void CDataItem::GetDBInfo(std::string* schema, std::string* table, std::string* itemId) {
    LUMCString s, t, id;
    GetDBInfo(&s, &t, &id);
    *schema = s.bytes();
    *table = t.bytes();
    *itemId = id.bytes();
}

void CDataItem::GetDBInfo(CString* schema, CString* table, CString* itemId) {
    LUMCString s, t, id;
    GetDBInfo(&s, &t, &id);
    LumcToMfc(s, schema);
    LumcToMfc(t, table);
    LumcToMfc(id, itemId);
}

long CDataItem::GetDBType() {
    lumo::ApiFrame frame(this, lumo::kDiGetDBType);
    frame.Enter("%s", "");
    if (IsExpDataItem()) {
        frame.Trace("%s", "ExpDataItem");
        return kOtherDatabase;
    }
    auto* item = dynamic_cast<CQDELDataDetailObjectNew*>(this);
    if (item == nullptr || std::string(GetClassNameA()).find("CQDELDataDetailObjectNew") == std::string::npos) {
        frame.Trace("%s", "This is not CQDELDataDetailObjectNew");
        return kOtherDatabase;
    }
    const unsigned long stored = item->GetDBType();
    long answer = kOtherDatabase;
    if (stored == static_cast<unsigned long>(kTextDatabase)) {
        CZovEdizSession* session = GetSession();
        answer = session != nullptr && session->GetTextDBKind() == kTextDbKind ? kTextDatabaseOfKind : kTextDatabase;
    } else {
        bool passed = false;
        for (unsigned long type : kPassedTypes)
            passed = passed || type == stored;
        if (passed)
            answer = static_cast<long>(stored);
        else
            frame.Trace("%s", "Unknown code");
    }
    frame.Exit("return %ld", answer);
    return answer;
}

// ---- Existence ----------------------------------------------------------------------------------

// Called through pointers that may be stale: the sanitizer's type check of the call would read the
// object before the frame could refuse it.
__attribute__((no_sanitize("vptr"))) bool CDataItem::CheckExist() {
    lumo::ApiFrame frame(this, lumo::kDiCheckExist);
    const LUMCString name = frame.IsLive() ? GetHead() : LUMCString();
    frame.EnterOnce("DataItem:%s", static_cast<const char*>(name));
    const bool exists = CheckExist_Internal();
    frame.Exit("%s", exists ? "return true" : "return false");
    return exists;
}

bool CDataItem::CheckExist_Internal() {
    return GetExistFlag() != 0;
}
