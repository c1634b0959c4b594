// CZovEdizDoc: query hints per data table and the lists a hint editor needs (document/document.h): the
// hint sentences of the active page's layout, the data tables of the active page with the text under
// which the server knows each of them, the tables joined to one of them, and every schema of the
// server's usable data resources, which the document keeps for the data-item list's schema filter.
//
// A data table is a distinct parent table of a data item that is not calculated; hints exist only for
// data tables (24 otherwise). The lists describe each table by one schema request on the caller's
// thread, without the session's thread gate.
#include <cstdint>
#include <string>
#include <vector>

#include "docframe.h"
#include "docresult.h"
#include "document/document.h"
#include "document/layout.h"
#include "objects/docpage.h"
#include "serveraccess/dictionaryinfo.h"
#include "serveraccess/getinfo.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"

using lum_document::DocFrame;
using lum_document::RequiredActivePage;

namespace {

constexpr int kCodeNoSession = 1;
constexpr int kCodeServer = 1;         // the server could not describe a table
constexpr int kCodeValue = 24;         // KEST_ERROR_VALUE: not a data table
constexpr int kCodeParam = 38;         // KEST_ERROR_PARAM
constexpr int kCodeNoDataTables = 112; // the active page reads no table
constexpr int kCodeOldServer = 149;    // KEST_ERROR_OLD_SERVER
constexpr int kCodeSchemaList = 151;   // the resource or schema listing failed
constexpr std::int32_t kFirstSchemaListServer = 30200000;
constexpr std::int32_t kHintDatabaseKind = 1; // the database kind that takes hints
constexpr std::int32_t kSecondNameFlag = 2;   // with kind 1: the schema's second name names it
constexpr std::int32_t kSchemaRequestKind = 1;
constexpr unsigned int kUsableResource = 1;

using StringArray = CZovEdizDoc::StringArray;

StringArray DataTables(CZovEdizDoc* doc) {
    StringArray tables;
    RequiredActivePage(doc)->GetLayoutObject()->GetPatblid(&tables);
    return tables;
}

// Byte-wise membership.
int IndexOf(const StringArray& texts, const std::string& text) {
    for (int i = 0; i < texts.GetSize(); ++i)
        if (texts[i].bytes() == text)
            return i;
    return -1;
}

void RequireDataTable(CZovEdizDoc* doc, const std::string& table) {
    if (IndexOf(DataTables(doc), table) < 0)
        throw CZovEdizException("", false, kCodeValue);
}

void ErrorRecord(CZovEdizSession* session, const void* doc, unsigned id, const char* text) {
    KestApiTrace(session, doc, KEST_TRACE_ERROR, id, text, "%s", text);
}

// The pointer's low 32 bits, as the 32-bit trace fields hold them.
unsigned TracePointer32(const void* pointer) {
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pointer));
}

} // namespace

// ---- Hint sentences of the active page ------------------------------------------------------------

// `hint` is written only when the table has one.
void CZovEdizDoc::GetHint(std::string table, bool* isUsed, std::string* hint) {
    DocFrame frame(this, m_pSession, lum_document::kDocGetHint, "GetHint");
    frame.Enter("table=%s", table.c_str());
    frame.CheckSession();
    RequireDataTable(this, table);
    StringArray tables;
    StringArray sentences;
    RequiredActivePage(this)->GetLayoutObject()->GetHintSentence(&tables, &sentences);
    const int at = IndexOf(tables, table);
    if (at >= 0 && at < sentences.GetSize()) {
        *isUsed = true;
        *hint = sentences[at].bytes();
        frame.Info("isUsed=%d, hint=%s", 1, hint->c_str());
    } else {
        *isUsed = false;
        frame.Info("isUsed=%d", 0);
    }
    frame.Exit("%s", "");
}

// Replaces, removes or appends the table's hint; the layout is written only when something changed.
void CZovEdizDoc::SetHint(std::string table, bool use, std::string hint) {
    DocFrame frame(this, m_pSession, lum_document::kDocSetHint, "SetHint");
    frame.Enter("table=%s, isUsed=%d, hint=%s", table.c_str(), use ? 1 : 0, hint.c_str());
    frame.CheckSession();
    RequireDataTable(this, table);
    CQDEPLayoutNew* layout = RequiredActivePage(this)->GetLayoutObject();
    StringArray tables;
    StringArray sentences;
    layout->GetHintSentence(&tables, &sentences);
    const int at = IndexOf(tables, table);
    bool changed = true;
    if (at >= 0 && at < sentences.GetSize()) {
        if (use) {
            sentences[at] = LUMCString(hint.c_str());
        } else {
            tables.RemoveAt(at);
            sentences.RemoveAt(at);
        }
    } else if (use) {
        tables.Add(LUMCString(table.c_str()));
        sentences.Add(LUMCString(hint.c_str()));
    } else {
        changed = false;
    }
    if (changed)
        layout->SetHintSentence(tables, sentences);
    frame.Exit("%s", "");
}

// ---- Tables for hint editors ----------------------------------------------------------------------

// The text is A "(" B ")" "." T: A the schema's name, B its second name for a database of kind 1 that
// names it so, else its fourth text, and T the table part of the id.
int CZovEdizDoc::GetInfoOfTableForHint(LUMCString tableId, LUMCString* hint, int* enabled) {
    if (m_pSession == nullptr || m_pSession->GetCVT() == nullptr)
        throw CZovEdizException("", false, kCodeNoSession);
    hint->Empty();
    m_pSession->ClearServerMessage();
    const std::string& id = tableId.bytes();
    const std::size_t dot = id.find('.');
    const std::string schema = dot == std::string::npos ? id : id.substr(0, dot);
    const std::string table = dot == std::string::npos ? id : id.substr(dot + 1);
    LUMCString first;
    LUMCString second;
    LUMCString third;
    LUMCString fourth;
    LUMCString fifth;
    LUMCString host;
    std::int32_t databaseKind = 0;
    std::int32_t flag = 0;
    if (CQDEIGetInfo().GetDetailSchemaInfoEx(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), schema.c_str(), &first,
                                             &second, &third, &fourth, &databaseKind, &fifth, &flag, &host) == 0)
        return 0;
    const LUMCString& named = databaseKind == kHintDatabaseKind && flag == kSecondNameFlag ? second : fourth;
    *hint = LUMCString((first.bytes() + "(" + named.bytes() + ")." + table).c_str());
    *enabled = databaseKind == kHintDatabaseKind ? 1 : 0;
    return 1;
}

void CZovEdizDoc::GetTableListForHint(std::vector<std::string>* tables, std::vector<std::string>* hints,
                                      std::vector<bool>* enabled) {
    DocFrame frame(this, m_pSession, lum_document::kDocGetTableListForHint, "GetTableListForHint");
    frame.Enter("%s", "");
    frame.CheckSession();
    // A missing output would be written through.
    if (tables == nullptr || hints == nullptr || enabled == nullptr)
        throw CZovEdizException("", false, kCodeParam);
    tables->clear();
    hints->clear();
    enabled->clear();
    const StringArray ids = DataTables(this);
    if (ids.GetSize() == 0)
        throw CZovEdizException("", false, kCodeNoDataTables);
    for (const LUMCString& id : ids)
        tables->push_back(id.bytes());
    hints->assign(tables->size(), std::string());
    enabled->assign(tables->size(), false);
    for (std::size_t i = 0; i < tables->size(); ++i) {
        LUMCString hint;
        int on = 0;
        if (GetInfoOfTableForHint(LUMCString((*tables)[i].c_str()), &hint, &on) == 0)
            throw CZovEdizException(m_pSession->GetServerMessage(), true, kCodeServer);
        (*hints)[i] = hint.bytes();
        (*enabled)[i] = on != 0;
        frame.Info("table=%s, disp=%s, enable=%d", (*tables)[i].c_str(), hint.bytes().c_str(), on);
    }
    frame.Exit("%s", "");
}

void CZovEdizDoc::GetJoinedTableListForHint(std::string table, std::vector<std::string>* tables,
                                            std::vector<std::string>* aliases) {
    DocFrame frame(this, m_pSession, lum_document::kDocGetJoinedTableListForHint, "GetJoinedTableListForHint");
    frame.Enter("table=%s", table.c_str());
    frame.CheckSession();
    if (tables == nullptr || aliases == nullptr)
        throw CZovEdizException("", false, kCodeParam);
    tables->clear();
    aliases->clear();
    RequireDataTable(this, table);
    LUMCString parent(table.c_str());
    StringArray related;
    StringArray relations;
    RequiredActivePage(this)->GetLayoutObject()->GetRelatedTableList(parent, &related, &relations);
    tables->assign(static_cast<std::size_t>(related.GetSize()), std::string());
    aliases->assign(static_cast<std::size_t>(related.GetSize()), std::string());
    for (int i = 0; i < related.GetSize(); ++i) {
        LUMCString hint;
        int on = 0;
        if (GetInfoOfTableForHint(related[i], &hint, &on) == 0)
            throw CZovEdizException(m_pSession->GetServerMessage(), true, kCodeServer);
        const auto at = static_cast<std::size_t>(i);
        (*tables)[at] = hint.bytes();
        (*aliases)[at] = i < relations.GetSize() ? relations[i].bytes() : std::string();
        frame.Info("table=%s, alias=%s", (*tables)[at].c_str(), (*aliases)[at].c_str());
    }
    frame.Exit("%s", "");
}

// ---- Schemas of the server's usable data resources ------------------------------------------------

void CZovEdizDoc::GetSchemaList(std::vector<std::string>* schemaNames, std::vector<std::string>* resourceNames,
                                std::vector<std::string>* comments) {
    constexpr unsigned kId = lum_document::kDocGetSchemaList;
    DocFrame frame(this, m_pSession, kId, "GetSchemaList");
    frame.Enter("schemaname=%x,resourcename=%x,comment=%x", TracePointer32(schemaNames), TracePointer32(resourceNames),
                TracePointer32(comments));
    if (schemaNames == nullptr || resourceNames == nullptr || comments == nullptr) {
        ErrorRecord(m_pSession, this, kId, "CZovEdizDoc::GetSchemaList KEST_ERROR_PARAM");
        throw CZovEdizException("", false, kCodeParam);
    }
    frame.CheckSession();
    if (m_pSession->GetKestServerVersion() < kFirstSchemaListServer) {
        ErrorRecord(m_pSession, this, kId, "CZovEdizDoc::GetSchemaList KEST_ERROR_OLD_SERVER");
        throw CZovEdizException("", false, kCodeOldServer);
    }
    m_pSession->ClearServerMessage();
    schemaNames->clear();
    resourceNames->clear();
    comments->clear();
    m_ResourceNames.RemoveAll();
    m_SchemaNames.RemoveAll();
    m_AliasNames.RemoveAll();

    StringArray resources;
    StringArray resourceComments;
    StringArray kindNames;
    LUMCArray<unsigned int, unsigned int> kinds;
    LUMCArray<unsigned int, unsigned int> usages;
    if (m_pSession->GetResourceList(&resources, &resourceComments, &kindNames, &kinds, &usages) == 0) {
        ErrorRecord(m_pSession, this, kId, "CZovEdizDoc::GetSchemaList KEST_ERROR_SCHEMALIST2");
        throw CZovEdizException(m_pSession->GetServerMessage(), true, kCodeSchemaList);
    }
    std::vector<std::string> names;
    std::vector<std::string> owners;
    std::vector<std::string> texts;
    for (int r = 0; r < resources.GetSize(); ++r) {
        if (r >= usages.GetSize() || usages[r] != kUsableResource)
            continue;
        const std::int32_t kind = r < kinds.GetSize() ? static_cast<std::int32_t>(kinds[r]) : 0;
        CQDEIDictionaryInfo::StringList schemas;
        CQDEIDictionaryInfo::StringList aliases;
        CQDEIDictionaryInfo::StringList thirds;
        CQDEIDictionaryInfo::StringList schemaComments;
        if (CQDEIDictionaryInfo().GetSchemaList(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), kSchemaRequestKind,
                                                resources[r], kind, &schemas, &aliases, &thirds,
                                                &schemaComments) == 0) {
            m_ResourceNames.RemoveAll();
            m_SchemaNames.RemoveAll();
            m_AliasNames.RemoveAll();
            ErrorRecord(m_pSession, this, kId, "CZovEdizDoc::GetSchemaList KEST_ERROR_SCHEMALIST1");
            throw CZovEdizException(m_pSession->GetServerMessage(), true, kCodeSchemaList);
        }
        for (int s = 0; s < schemas.GetSize(); ++s) {
            const LUMCString alias = s < aliases.GetSize() ? aliases[s] : LUMCString();
            const LUMCString third = s < thirds.GetSize() ? thirds[s] : LUMCString();
            const LUMCString comment = s < schemaComments.GetSize() ? schemaComments[s] : LUMCString();
            names.push_back(schemas[s].bytes());
            texts.push_back(comment.bytes());
            owners.push_back(resources[r].bytes());
            m_ResourceNames.Add(resources[r]);
            m_SchemaNames.Add(schemas[s]);
            m_AliasNames.Add(alias);
            frame.Info("schemaname=%s, aliasname=%s, text=%s, comment=%s", schemas[s].bytes().c_str(),
                       alias.bytes().c_str(), third.bytes().c_str(), comment.bytes().c_str());
        }
    }
    schemaNames->assign(names.begin(), names.end());
    resourceNames->assign(owners.begin(), owners.end());
    comments->assign(texts.begin(), texts.end());
    frame.Exit("%s", "CZovEdizDoc::GetSchemaList EXIT");
}

// The cache of the last listing, without asking the server.
void CZovEdizDoc::GetSchemaListInfo(StringArray* schemaNames, StringArray* aliasNames, StringArray* resourceNames) {
    if (schemaNames == nullptr || aliasNames == nullptr || resourceNames == nullptr)
        throw CZovEdizException("", false, kCodeParam);
    schemaNames->RemoveAll();
    aliasNames->RemoveAll();
    resourceNames->RemoveAll();
    for (int i = 0; i < m_AliasNames.GetSize(); ++i) {
        schemaNames->Add(i < m_SchemaNames.GetSize() ? m_SchemaNames[i] : LUMCString());
        aliasNames->Add(m_AliasNames[i]);
        resourceNames->Add(i < m_ResourceNames.GetSize() ? m_ResourceNames[i] : LUMCString());
    }
}
