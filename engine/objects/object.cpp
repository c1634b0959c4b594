// CZovedizObject: the class-name chain, the unique id and the unique-id line that begins every
// object record.
#include <fstream>

#include "callframe.h"
#include "objects/zovedizobject.h"
#include "objects/record_io.h"

namespace {
constexpr char kRootName[] = "CZovedizObject::";
} // namespace

// The unique id has no meaning before the page numbers or loads the object; 0 keeps it defined.
CZovedizObject::CZovedizObject() : m_strClassName(kRootName), m_uUID(0) {}

CZovedizObject::CZovedizObject(const CZovedizObject& other) = default;

CZovedizObject& CZovedizObject::operator=(const CZovedizObject& other) {
    if (this != &other) {
        m_strClassName = other.m_strClassName;
        m_uUID = other.m_uUID;
    }
    return *this;
}

CZovedizObject::~CZovedizObject() = default;

void CZovedizObject::Serialize2(std::fstream* stream, short mode) {
    lumo::DumpLine("LUM_O - CZovedizObject:::Serialize2 Start");
    if (mode == 1) {
        lumo::RecordWriter(*stream).Int(static_cast<std::int32_t>(m_uUID));
    } else {
        m_uUID = static_cast<std::uint32_t>(lumo::RecordReader(*stream).Int());
    }
    lumo::DumpLine("LUM_O - CZovedizObject:::Serialize2 End");
}

LUMCString CZovedizObject::GetClassNameA() const {
    lumo::DumpLine("LUM_O - CZovedizObject:::GetClassNameA Start");
    return m_strClassName;
}

int CZovedizObject::IsKindOf(LUMCString name) const {
    lumo::DumpLine("LUM_O - CZovedizObject:::IsKindOf Start");
    const int found = m_strClassName.bytes().find(name.bytes()) != std::string::npos ? 1 : 0;
    lumo::DumpLine("LUM_O - CZovedizObject:::IsKindOf End");
    return found;
}

void CZovedizObject::SetUID(unsigned int uid) {
    lumo::DumpLine("LUM_O - CZovedizObject:::SetUID Start");
    m_uUID = uid;
}

unsigned int CZovedizObject::GetUID() const {
    lumo::DumpLine("LUM_O - CZovedizObject:::GetUID Start");
    return m_uUID;
}
