// CZovEdizDoc::CreatePersonalMart: the active page's aggregation result as a data mart on the server.
//
// The titles of the result columns (row heads, then data columns) go to the page's command object
// first, which tells the server how to name the mart's columns; then the mart is made from the
// command object's own texts: its source schemas, its SELECT for marts, its key, its aggregation
// table and the head information of the cross-tabulated result, in the session's work-table area.
// A mart kind or a work-table database kind the mart service has no code for is refused with 38
// before anything is sent.
#include "docmart.h"

#include "command/newclass.h"
#include "docframe.h"
#include "document/document.h"
#include "objects/docpage.h"
#include "serveraccess/mart.h"
#include "session/exception.h"
#include "session/session.h"
#include "session/tblserver.h"

namespace lum_document {

CZovEdizSession* LiveSessionOf(CZovEdizDoc* doc) {
    CZovEdizSession* session = doc->GetSession();
    if (session == nullptr || session->GetCVT() == nullptr)
        throw CZovEdizException("", false, kDocCodeNoSession);
    return session;
}

bool MartKindCode(int kind, int* code) {
    constexpr int kCodes[] = {2, 5, 3, 4}; // kinds 1 to 4
    if (kind < 1 || kind > 4)
        return false;
    *code = kCodes[kind - 1];
    return true;
}

bool WorkTableDbKindCode(long kind, int* code) {
    switch (kind) {
    case 1:
        *code = 0;
        return true;
    case 2:
        *code = 1;
        return true;
    case 4:
        *code = 4;
        return true;
    default:
        return false;
    }
}

} // namespace lum_document

namespace {

using lum_document::kMartCodeBadArgument;

// Mart switches and values the document always passes (the mart service names their meaning).
constexpr std::int32_t kNoValue = 0;
constexpr std::int32_t kOn = 1;
constexpr std::int32_t kOff = 0;

CZovEdizDoc::StringArray TitlesOf(CZovEdizDoc* doc, COLTYPE type, int count) {
    CZovEdizDoc::StringArray titles;
    for (int i = 0; i < count; ++i) {
        const char* text = nullptr;
        doc->GetTextCol(type, i, &text);
        titles.Add(LUMCString(text));
    }
    return titles;
}

bool HasOpenResult(CZovEdizDocPageNew* page) {
    if (page == nullptr)
        return false;
    CQDEZNewClass* command = page->GetAggCommandObject();
    return command != nullptr && command->IsOpened() != 0 && page->GetTableObject()->IsTBLOpened() != 0;
}

} // namespace

void CZovEdizDoc::CreatePersonalMart(const char* name, int kind) {
    CZovEdizSession* session = lum_document::LiveSessionOf(this);
    const int rowCount = GetNumCol(COLTYPE_ROW);
    const int dataCount = GetNumCol(COLTYPE_DATA);
    session->ClearServerMessage();
    if (dataCount == 0)
        throw CZovEdizException("", false, lum_document::kMartCodeNoDataColumn);
    StringArray rowTitles = TitlesOf(this, COLTYPE_ROW, rowCount);
    StringArray dataTitles = TitlesOf(this, COLTYPE_DATA, dataCount);
    CZovEdizDocPageNew* page = GetActiveDocument();
    if (!HasOpenResult(page))
        throw CZovEdizException("", false, lum_document::kMartCodeNoResult);
    int databaseKind = 0;
    int martKind = 0;
    if (name == nullptr || !lum_document::MartKindCode(kind, &martKind) ||
        !lum_document::WorkTableDbKindCode(session->GetTempTableDbKind(), &databaseKind))
        throw CZovEdizException("", false, kMartCodeBadArgument);

    CQDEZNewClass* command = page->GetAggCommandObject();
    if (command->SetResultColInfo(rowTitles, dataTitles) == 0)
        throw CZovEdizException(session->GetServerMessage(), true, lum_document::kMartCodeColumnsRefused);
    // Copies, so that the mart service never touches the command object's own arrays.
    const CQDEZNewClass::PointerList* headInfo = command->GetHeadInfo();
    const CQDEZNewClass::NumberList* suppInfo = command->GetSuppInfo();
    LumcHeadArray heads = headInfo != nullptr ? *headInfo : LumcHeadArray();
    LumcFlagArray flags = suppInfo != nullptr ? *suppInfo : LumcFlagArray();
    LUMCString aggTable;
    command->GetAggTableName(&aggTable);
    const LUMCString fromSchema = command->GetFromSchemaForMart();
    const LUMCString none;
    const int made = CQDEIDatamart().CreateDatamartV60L10(
        session->GetCVT(), session->GetRegMegPtr(), databaseKind, session->GetTempTableDbName(), none, none, kNoValue,
        session->GetTempTableScmName(), LUMCString(name), fromSchema, command->GetSelectCommandForMart(), kOn, kOff,
        kOff, kOn, none, martKind, kOn, kOff, static_cast<std::int32_t>(command->GetKeyId()), fromSchema, aggTable,
        &heads, &flags, none, none);
    if (made == 0)
        throw CZovEdizException(session->GetServerMessage(), true, lum_document::kMartCodeRefused);
}
