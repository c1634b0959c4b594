// CQDELTimeTemplateObjectNew: a time point whose contents nothing but destruction or an explicit
// assignment clears, which builds no time display columns, and whose record adds "LTMPO" (tag,
// version 13; read up to 17) behind the time point's.
#include "objects/timetemplate.h"

#include <fstream>

#include "dump_scope.h"
#include "objects/record_io.h"

namespace {
constexpr char kChainElement[] = "CQDELTimeTemplateObjectNew::";
} // namespace

CQDELTimeTemplateObjectNew::CQDELTimeTemplateObjectNew(CZovEdizSession* session) : CQDELTimePointObjectNew(nullptr) {
    LUMO_DUMP_SCOPE("CQDELTimeTemplateObjectNew::CQDELTimeTemplateObjectNew");
    m_strClassName += kChainElement;
    CQDELTimePointObjectNew::SetSession(session);
}

CQDELTimeTemplateObjectNew::CQDELTimeTemplateObjectNew(const CQDELTimeTemplateObjectNew& other)
    : CQDELTimePointObjectNew(other) {}

CQDELTimeTemplateObjectNew& CQDELTimeTemplateObjectNew::operator=(CQDELTimeTemplateObjectNew& source) {
    CQDELTimePointObjectNew::operator=(static_cast<CQDELTimePointObjectNew&>(source));
    return *this;
}

CQDELTimeTemplateObjectNew::~CQDELTimeTemplateObjectNew() {
    LUMO_DUMP_SCOPE("CQDELTimeTemplateObjectNew::~CQDELTimeTemplateObjectNew");
}

// A template keeps its periods, closing-date objects and routes: also where the control point's and
// the time point's own code clear through the virtual table, above all at the start of an assignment.
void CQDELTimeTemplateObjectNew::DeleteContents() {
    LUMO_DUMP_SCOPE("CQDELTimeTemplateObjectNew::DeleteContents");
}

// The clearing does nothing, so the control point's assignment puts the source's category,
// condition, sort-key and route elements in front of those the template holds.
CQDELAdminPointObjectNew& CQDELTimeTemplateObjectNew::operator=(CQDELAdminPointObjectNew& source) {
    LUMO_DUMP_SCOPE("CQDELTimeTemplateObjectNew::operator=");
    DeleteContents();
    CQDELTimePointObjectNew::operator=(source);
    return *this;
}

int CQDELTimeTemplateObjectNew::GetDispray(PtrList* columns, int create) {
    LUMO_DUMP_SCOPE("CQDELTimeTemplateObjectNew::GetDispray");
    const int count = CQDELAdminPointObjectNew::GetDispray(columns, create);
    return count;
}

void CQDELTimeTemplateObjectNew::Serialize2(std::fstream* stream, short mode) {
    LUMO_DUMP_SCOPE("CQDELTimeTemplateObjectNew::Serialize2");
    CQDELTimePointObjectNew::Serialize2(stream, mode);
    if (mode == 1)
        lumo::RecordWriter(*stream).FixedPart(lumo::kTagTimeTemplate);
    else
        lumo::RecordReader(*stream).Part(lumo::kTagTimeTemplate, lumo::kFixedVersionHighest);
}
