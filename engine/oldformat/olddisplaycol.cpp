// The old display columns and closing-date objects: records "LDCO" and "LCLO" and their conversion.
#include "olddisplaycol.h"

#include <cstring>

#include "objects/closeobject.h"
#include "objects/displaycolumn.h"
#include "objects/displaytime.h"
#include "oldcontrolpoint.h"
#include "oldformat_access.h"
#include "oldtext.h"

// Stores display columns and closing-date objects as versioned records and copies their settings
// to and from the current classes. Each Serialize writes one version but reads older ones too,
// filling in a default for a field the record lacks. The owning points pass through the archive as
// objects and are left out of the conversions, so a converted object has to be given its owner
// separately. The public Copy methods only forward to OldFormatAccess, which reaches the members
// of the current classes.
QV_IMPLEMENT_SERIAL(CQDELDisprayColObject, CObject, 1)
QV_IMPLEMENT_SERIAL(CQDELDisplayTimeObject, CQDELDisprayColObject, 1)
QV_IMPLEMENT_SERIAL(CQDELCloseObject, CObject, 1)

namespace {

constexpr char kColumnTag[] = "LDCO";
constexpr char kCloseTag[] = "LCLO";
// These thresholds name the first record version that carries a field. They describe files already
// written, so they stay put when kVersion is raised.
constexpr std::uint16_t kColumnWidthFrom = 2;
constexpr std::uint16_t kCloseStringsFrom = 2;
constexpr std::uint16_t kCloseUseFrom = 3;

} // namespace

namespace lum_oldformat {

void WriteDate(CArchive& ar, const DICDateInfo& date) {
    ar.WriteDWord(kDateBytes);
    unsigned char bytes[kDateBytes];
    // The bytes of the structure go into the file as they lie in memory, so a change to the layout
    // of DICDateInfo would change the record.
    std::memcpy(bytes, &date, kDateBytes);
    ar.Write(bytes, kDateBytes);
}

DICDateInfo ReadDate(CArchive& ar) {
    // The length word must match exactly; any other size fails before the date bytes are read.
    if (ar.ReadDWord() != kDateBytes)
        CArchive::Fail();
    DICDateInfo date{};
    unsigned char bytes[kDateBytes];
    ar.Read(bytes, kDateBytes);
    std::memcpy(&date, bytes, kDateBytes);
    return date;
}

} // namespace lum_oldformat

// ---- Display column --------------------------------------------------------------------------------

CQDELDisprayColObject& CQDELDisprayColObject::operator=(const CQDELDisprayColObject& other) {
    if (this != &other) {
        m_id = other.m_id;
        m_heading = other.m_heading;
        m_labels = other.m_labels;
        m_type = other.m_type;
        m_width = other.m_width;
        m_maxCellLength = other.m_maxCellLength;
    }
    return *this;
}

void CQDELDisprayColObject::SetData(std::uint32_t id, const std::string& heading, std::uint16_t type,
                                    CQDELAdminPointObject* owner) {
    m_id = id;
    m_heading = heading;
    m_type = type;
    m_owner = owner;
}

// The pointers lead into m_labels itself, so they hold only until the labels change or the column
// is destroyed.
int CQDELDisprayColObject::GetLabel(CPtrArray* out, int, std::string&, std::uint32_t) {
    out->RemoveAll();
    for (std::string& label : m_labels)
        out->Add(&label);
    return 1;
}

int CQDELDisprayColObject::GetExistFlag() const {
    return m_owner != nullptr ? m_owner->GetExistFlag() : 0;
}

// The flag belongs to the control point, so setting it through one column shows in the other
// columns of that point. Without an owner the call does nothing, and GetExistFlag gives 0.
void CQDELDisprayColObject::SetExistFlag(int exists) {
    if (m_owner != nullptr)
        m_owner->SetExistFlag(exists);
}

void CQDELDisprayColObject::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteRecordHead(kColumnTag, kVersion);
        // The fields carry no names in the record, so this order must match the reading half below
        // step by step.
        ar.WriteDWord(m_id);
        ar.WriteString(m_heading);
        ar.WriteWord(m_type);
        ar.WriteObject(m_owner);
        ar.WriteDWord(m_width);
        lum_oldformat::WriteList(ar, m_labels);
        return;
    }
    const std::uint16_t version = ar.ReadRecordHead(kColumnTag, kVersion);
    m_id = ar.ReadDWord();
    m_heading = ar.ReadString();
    m_type = ar.ReadWord();
    m_owner = lum_oldformat::ReadReference<CQDELAdminPointObject>(ar, QV_RUNTIME_CLASS(CQDELAdminPointObject));
    // Versions 0 and 1 have no width; they get the same value as a newly made column.
    m_width = version >= kColumnWidthFrom ? ar.ReadDWord() : 0xFFFFFFFF;
    // A failed label read leaves no partial list behind. The fields read before it keep their new
    // values, and the exception goes on to the caller.
    try {
        lum_oldformat::ReadList(ar, m_labels);
    } catch (...) {
        m_labels.clear();
        throw;
    }
}

void CQDELDisprayColObject::CopyToCQDELDisprayColObject(CQDELDisprayColObjectNew* column) const {
    OldFormatAccess::CopyTo(*this, *column);
}

void CQDELDisprayColObject::CopyFromCQDELDisprayColObject(CQDELDisprayColObjectNew* column) {
    OldFormatAccess::CopyFrom(*this, *column);
}

void CQDELDisplayTimeObject::CopyToCQDELDisplayTimeObject(CQDELDisplayTimeObjectNew* column) const {
    OldFormatAccess::CopyTo(*this, *column);
}

void CQDELDisplayTimeObject::CopyFromCQDELDisplayTimeObject(CQDELDisplayTimeObjectNew* column) {
    OldFormatAccess::CopyFrom(*this, *column);
}

void OldFormatAccess::CopyTo(const CQDELDisprayColObject& from, CQDELDisprayColObjectNew& to) {
    to.m_dwId = from.m_id;
    to.m_strHead = LUMCString(from.m_heading);
    to.m_nType = from.m_type;
    to.m_dwWidth = from.m_width;
    // The record does not hold this length, so a new column filled from a file passes on 0 here.
    to.m_nMaxCellLength = from.m_maxCellLength;
    lum_oldformat::ToCurrent(from.m_labels, to.m_arrLabel);
}

// The target comes first here, whereas CopyTo takes the source first. The owner of the target is
// left as it was.
void OldFormatAccess::CopyFrom(CQDELDisprayColObject& to, const CQDELDisprayColObjectNew& from) {
    to.m_id = from.m_dwId;
    to.m_heading = from.m_strHead.bytes();
    to.m_type = from.m_nType;
    to.m_width = from.m_dwWidth;
    to.m_maxCellLength = from.m_nMaxCellLength;
    lum_oldformat::FromCurrent(from.m_arrLabel, to.m_labels);
}

// ---- Closing-date object ---------------------------------------------------------------------------

void CQDELCloseObject::DeleteContents() {
    // Only the texts and the use flag are reset. The session, the time point and the closing-date
    // setting stay.
    m_parentTable.clear();
    m_relation.clear();
    m_routeHeading.clear();
    m_routeComment.clear();
    m_use = 0;
}

void CQDELCloseObject::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteRecordHead(kCloseTag, kVersion);
        ar.WriteString(m_parentTable);
        ar.WriteString(m_relation);
        ar.WriteObject(m_timePoint);
        ar.WriteString(m_routeHeading);
        ar.WriteString(m_routeComment);
        ar.WriteDWord(m_use);
        return;
    }
    const std::uint16_t version = ar.ReadRecordHead(kCloseTag, kVersion);
    m_parentTable = ar.ReadString();
    m_relation = ar.ReadString();
    m_timePoint = lum_oldformat::ReadReference<CQDELTimePointObject>(ar, QV_RUNTIME_CLASS(CQDELTimePointObject));
    // Versions 0 and 1 hold date blocks in this place. They must be read although their values are
    // dropped, or the archive would stand at the wrong position for whatever follows.
    if (version >= kCloseStringsFrom) {
        m_routeHeading = ar.ReadString();
        m_routeComment = ar.ReadString();
    } else {
        // Two date blocks of the first release, of no use since.
        lum_oldformat::ReadDate(ar);
        lum_oldformat::ReadDate(ar);
        // Clearing matters when an object already in use is read again: its earlier route texts
        // would otherwise survive.
        m_routeHeading.clear();
        m_routeComment.clear();
    }
    // Version 2 has the route texts but no flag yet, so it reads as 1, like the versions before
    // it.
    m_use = version >= kCloseUseFrom ? ar.ReadDWord() : 1;
}

void CQDELCloseObject::CopyToCQDELCloseObject(CQDELCloseObjectNew* object) const {
    OldFormatAccess::CopyTo(*this, *object);
}

void CQDELCloseObject::CopyFromCQDELCloseObject(CQDELCloseObjectNew* object) {
    OldFormatAccess::CopyFrom(*this, *object);
}

void OldFormatAccess::CopyTo(const CQDELCloseObject& from, CQDELCloseObjectNew& to) {
    // The setting is missing from the record, so this passes on what the object holds in memory:
    // all zero unless it was filled since.
    to.m_CloseDate = from.m_setting;
    to.m_strPtblid = LUMCString(from.m_parentTable);
    to.m_strRelname = LUMCString(from.m_relation);
    to.m_strRouteHead = LUMCString(from.m_routeHeading);
    to.m_strRouteComment = LUMCString(from.m_routeComment);
    // Any value but 0 becomes 1, so a stored 5 arrives as 1. Serialize itself keeps the number
    // unchanged.
    to.m_iUse = from.m_use != 0 ? 1 : 0;
}

void OldFormatAccess::CopyFrom(CQDELCloseObject& to, const CQDELCloseObjectNew& from) {
    to.m_setting = from.m_CloseDate;
    to.m_parentTable = from.m_strPtblid.bytes();
    to.m_relation = from.m_strRelname.bytes();
    to.m_routeHeading = from.m_strRouteHead.bytes();
    to.m_routeComment = from.m_strRouteComment.bytes();
    to.m_use = from.m_iUse != 0 ? 1 : 0;
}
