// CQDEFSelCommand: the command object of a detail-list page. Its construction and destruction, the
// fixed grid answers of a flat list, the hand-out of the SELECT texts and the tables they read, the
// statement joiner, the server's WHERE rendering, the result column descriptions, and Open, the
// page's entry into the SELECT generation (selpass.cpp).
//
// The object owns only its texts and lists; the session is never owned. What it holds on the server
// is the aggregation-information block of its handle: Close and a new Open prepare it for reuse, the
// destructor releases it when a session is set. It drops no table: its SELECT reads the server's own.
#include <algorithm>
#include <cstring>
#include <string>

#include "command/selcommand.h"
#include "lumcmfc_convert.h"
#include "newclass_internal.h"
#include "objects/docpage.h"
#include "selpass.h"
#include "session/session.h"

namespace {

// The server leaves the WHERE condition it built from the block's WHERE information in this segment.
constexpr char kWhereSegment[] = "LUMWHER2";
// Where SetResultColInfo registers the result columns of a personal data mart.
constexpr char kResultTable[] = "PUM";

// Result column type codes.
constexpr long kNumberedHeadType = 2;
constexpr long kDataType = 9;

LUMCString Numbered(const char* prefix, unsigned int n) {
    LUMCString name;
    name.Format("%s%u", prefix, n);
    return name;
}

} // namespace

CQDEFSelCommand::CQDEFSelCommand() = default;

CQDEFSelCommand::~CQDEFSelCommand() {
    ClearSelCommand();
    m_displaycolumns = 0;
    m_opened = 0;
    if (CZovEdizSession* session = GetSession(); session != nullptr)
        m_command.FreeAggInfo(session->GetCVT(), session->GetRegMegPtr());
}

int CQDEFSelCommand::Open(int* status, CZovEdizSession* session, CZovEdizDocPageNew* page) {
    if (status == nullptr || session == nullptr || page == nullptr)
        return 0;
    m_numfields.RemoveAll();
    m_numlevels.RemoveAll();
    m_sidefields.RemoveAll();
    m_sidelevels.RemoveAll();
    m_sidetypes.RemoveAll();
    m_rescolnames.RemoveAll();
    m_rescoltypes.RemoveAll();
    m_rescollabels.RemoveAll();
    m_rescolfields.RemoveAll();
    m_rescollevels.RemoveAll();
    m_columnnames.RemoveAll();
    m_reccount = -1;
    m_inrecnum = -1;
    SetSession(session);
    KEST_EXECSTATE_STRUCT* state = session->GetExecStatePtr();
    state->executeStatus.store(1);
    const int made = MakeSelCommand(status, session, page->GetLayoutObject());
    // A cancel that came in while the SELECT was made stops the page even when the SELECT stands.
    if (*status != 1 || made == 0 || state->attention.load() != 0)
        return 0;
    m_opened = 1;
    return 1;
}

long CQDEFSelCommand::GetNumCate(COLTYPE, unsigned int) {
    return 1;
}

unsigned int CQDEFSelCommand::GetTextCate(COLTYPE, unsigned int, unsigned int, LUMCString* text) {
    if (text != nullptr)
        text->Empty();
    return 0;
}

unsigned int CQDEFSelCommand::GetNthFld(COLTYPE axis) {
    return axis == COLTYPE_DATA ? static_cast<unsigned int>(m_displaycolumns) : 0;
}

int CQDEFSelCommand::MakeSelectCommand(TextList* schemas, TextList* tables, LUMCString* select, int, int) {
    if (schemas != nullptr)
        *schemas = m_resultschemas;
    if (tables != nullptr)
        *tables = m_resulttables;
    if (select != nullptr)
        *select = m_selectcommand;
    m_flowinspectorselect = m_martselect;
    return 1;
}

unsigned int CQDEFSelCommand::GetNumHeadPtn() const {
    return 1;
}

void CQDEFSelCommand::Close() {
    ClearSelCommand();
    m_displaycolumns = 0;
    m_opened = 0;
}

unsigned int CQDEFSelCommand::GetTotalTextCate(COLTYPE, unsigned int, unsigned int, LUMCString* text) {
    if (text != nullptr)
        text->Empty();
    return 0;
}

int CQDEFSelCommand::SetResultColInfo(CStringArray& first, CStringArray& second) {
    TextList engineFirst;
    TextList engineSecond;
    MfcToLumc(first, &engineFirst);
    MfcToLumc(second, &engineSecond);
    return SetResultColInfo(engineFirst, engineSecond);
}

// The labels go to the result columns by position. A label beyond the last column has no column to
// name, and a column beyond the last label keeps its label: the five lists stay parallel, which the
// server's registration needs.
int CQDEFSelCommand::SetResultColInfo(TextList& first, TextList& second) {
    const int columns = m_rescollabels.GetSize();
    int at = 0;
    for (const TextList* labels : {&first, &second})
        for (const LUMCString& label : *labels)
            if (at < columns)
                m_rescollabels.SetAt(at++, label);
    CZovEdizSession* session = GetSession();
    if (session == nullptr)
        return 0;
    return m_command.SetResultColInfoX(session->GetCVT(), session->GetRegMegPtr(), LUMCString(lumz::kWorkSchema),
                                       LUMCString(kResultTable), m_rescolnames, m_rescoltypes, m_rescollabels,
                                       m_rescolfields, m_rescollevels);
}

LUMCString CQDEFSelCommand::GetSelectCommand() {
    return m_selectcommand;
}

void CQDEFSelCommand::GetDB(CStringArray* schemas) {
    if (schemas == nullptr)
        return;
    TextList engineSchemas;
    GetDB(&engineSchemas);
    schemas->RemoveAll();
    LumcToMfc(engineSchemas, schemas);
}

void CQDEFSelCommand::GetDB(TextList* schemas) {
    if (schemas != nullptr)
        schemas->InsertAt(0, &m_resultschemas);
}

CQDEICommand* CQDEFSelCommand::GetCommandPtr() {
    return &m_command;
}

LUMCString CQDEFSelCommand::GetSelectCommandForChartLoomix() {
    return m_selectcommand;
}

LUMCString CQDEFSelCommand::GetSelectCommandForMart() {
    return m_martselect;
}

LUMCString CQDEFSelCommand::GetSelectCommandForFlowInspector() {
    return m_flowinspectorselect;
}

void CQDEFSelCommand::GetColumnNames(TextList* names) {
    if (names != nullptr)
        names->InsertAt(0, &m_columnnames);
}

// The head lists must hold an entry for every numbered and side column asked for: a request past them
// appends nothing and answers 0, so the five lists never describe a column the SELECT does not have.
int CQDEFSelCommand::MakeResultColInfo(unsigned int numCount, unsigned int sideCount, unsigned int dataCount, int sub) {
    const auto size = [](const auto& list) { return static_cast<unsigned int>(list.GetSize()); };
    if (numCount > std::min(size(m_numfields), size(m_numlevels)) ||
        sideCount > std::min({size(m_sidefields), size(m_sidelevels), size(m_sidetypes)}))
        return 0;
    for (unsigned int i = 1; i <= numCount; ++i)
        AddResultColInfo(Numbered("NUM", i), kNumberedHeadType, "", m_numfields.GetAt(i - 1),
                         static_cast<long>(m_numlevels.GetAt(i - 1)));
    for (unsigned int i = 1; i <= sideCount; ++i)
        AddResultColInfo(Numbered("SIDE", i), static_cast<long>(m_sidetypes.GetAt(i - 1)), "",
                         m_sidefields.GetAt(i - 1), static_cast<long>(m_sidelevels.GetAt(i - 1)));
    for (unsigned int k = 1; k <= dataCount; ++k) {
        LUMCString name = Numbered("DATA", k);
        name += "A";
        if (sub != 0) {
            LUMCString second;
            second.Format("%dA", sub);
            name += second;
        }
        AddResultColInfo(name, kDataType, "", "", 0);
    }
    return 1;
}

int CQDEFSelCommand::AddResultColInfo(const char* name, long type, const char* label, const char* field, long level) {
    m_rescolnames.Add(LUMCString(name));
    m_rescoltypes.Add(static_cast<unsigned int>(type));
    m_rescollabels.Add(LUMCString(label));
    m_rescolfields.Add(LUMCString(field));
    m_rescollevels.Add(static_cast<unsigned int>(level));
    return 1;
}

long CQDEFSelCommand::GetRecCount() const {
    return m_reccount;
}

int CQDEFSelCommand::ClearSelCommand() {
    m_selectcommand.Empty();
    m_martselect.Empty();
    m_resultschemas.RemoveAll();
    m_resulttables.RemoveAll();
    if (m_agginfo != 0) {
        if (CZovEdizSession* session = GetSession(); session != nullptr)
            m_command.PreparePostAgg(session->GetCVT(), session->GetRegMegPtr());
    }
    m_agginfo = 0;
    return 1;
}

int CQDEFSelCommand::MakeCommand(const char* display, const char* from, const char* where, const char* extra,
                                 LUMCString* out) {
    const auto empty = [](const char* text) { return text == nullptr || *text == '\0'; };
    *out = "SELECT";
    if (empty(display))
        return 0;
    *out += " ";
    *out += display;
    if (empty(from))
        return 0;
    *out += " ";
    *out += from;
    if (!empty(where)) {
        *out += " ";
        *out += where;
    }
    if (!empty(extra)) {
        *out += " ";
        *out += extra;
    }
    return 1;
}

// The segment is server data with a length of its own: its text is read within that length and up
// to a NUL, never past it.
int CQDEFSelCommand::MakeWhereInfo(CZovEdizSession* session, LUMCString* out) {
    long length = 0;
    char* data = nullptr;
    if (session == nullptr || session->GetSegment(kWhereSegment, &length, &data) == 0)
        return 0;
    if (length > 0 && data != nullptr) {
        const std::string text(data, strnlen(data, static_cast<size_t>(length)));
        if (!text.empty()) {
            *out = "(";
            *out += text.c_str();
            *out += ")";
        }
    }
    session->FreeSegment(kWhereSegment, data);
    return 1;
}

int CQDEFSelCommand::MakeSelCommand(int* status, CZovEdizSession* session, CQDEPLayoutNew* layout) {
    if (layout == nullptr)
        return 0;
    lumz::SelectPass pass(*this, status, session, layout);
    return pass.Run();
}
