// CQDELDisplayTimeObjectNew: the display column of a time control point; what a control point needs
// to make and copy one.
#include "objects/displaytime.h"

#include "dump_scope.h"

CQDELDisplayTimeObjectNew::CQDELDisplayTimeObjectNew() {
    m_strClassName += "CQDELDisplayTimeObjectNew::";
}

// No fields of its own: the display column's assignment, whatever the source's class.
CQDELDisprayColObjectNew& CQDELDisplayTimeObjectNew::operator=(const CQDELDisprayColObjectNew& source) {
    LUMO_DUMP_SCOPE("CQDELDisplayTimeObjectNew::operator=");
    return CQDELDisprayColObjectNew::operator=(source);
}

// The display column's record "LDCO": the page's class-name chain line tells the loader the class.
void CQDELDisplayTimeObjectNew::Serialize2(std::fstream* stream, short mode) {
    LUMO_DUMP_SCOPE("CQDELDisplayTimeObjectNew::Serialize2");
    CQDELDisprayColObjectNew::Serialize2(stream, mode);
}
