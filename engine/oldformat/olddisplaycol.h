// The display columns and closing-date objects of the older format (internal to LUM_OO_9000).
//
// "LDCO" (version 2 written, 0 to 2 read): id, heading, type, the owning control point, from version
// 2 the width (before it -1), the labels. The time display column writes the same record under its
// own class name. The maximum cell length is not stored.
// "LCLO" (version 3 written, 0 to 3 read): parent table id, relation name, the owning time point; in
// version 1 two date blocks that are read and ignored, from version 2 route heading and comment; from
// version 3 the use flag (before it 1). The closing-date setting is not stored: the current class
// asks the server for it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/fwd.h"
#include "lumvw.h"
#include "mfc_array.h"
#include "mfc_object.h"
#include "oldrecord_io.h"

class CQDELAdminPointObject;
class CQDELTimePointObject;

class CQDELDisprayColObject : public CObject {
    QV_DECLARE_SERIAL(CQDELDisprayColObject)
public:
    static constexpr std::uint16_t kVersion = 2;

    CQDELDisprayColObject() = default;
    void Serialize(CArchive& ar) override;
    // The settings; the owner stays.
    virtual CQDELDisprayColObject& operator=(const CQDELDisprayColObject& other);

    void SetData(std::uint32_t id, const std::string& heading, std::uint16_t type, CQDELAdminPointObject* owner);
    void SetAdmitOb(CQDELAdminPointObject* owner) { m_owner = owner; }
    std::uint16_t GetId() const { return static_cast<std::uint16_t>(m_id); }
    void SetId(std::uint32_t id) { m_id = id; }
    std::string GetHead() const { return m_heading; }
    // One pointer per label string, in order, in the caller's array (emptied first); 1. The last
    // three arguments are not used.
    int GetLabel(CPtrArray* out, int unused, std::string& unusedText, std::uint32_t unusedWord);
    int GetExistFlag() const;
    void SetExistFlag(int exists);

    void CopyToCQDELDisprayColObject(CQDELDisprayColObjectNew* column) const;
    void CopyFromCQDELDisprayColObject(CQDELDisprayColObjectNew* column);

    std::uint32_t m_id = 0;
    std::string m_heading;
    lum_oldformat::Strings m_labels;
    std::uint16_t m_type = 0;
    CQDELAdminPointObject* m_owner = nullptr; // not owned
    std::uint32_t m_width = 0xFFFFFFFF;
    std::uint16_t m_maxCellLength = 0;
};

class CQDELDisplayTimeObject : public CQDELDisprayColObject {
    QV_DECLARE_SERIAL(CQDELDisplayTimeObject)
public:
    void CopyToCQDELDisplayTimeObject(CQDELDisplayTimeObjectNew* column) const;
    void CopyFromCQDELDisplayTimeObject(CQDELDisplayTimeObjectNew* column);
};

class CQDELCloseObject : public CObject {
    QV_DECLARE_SERIAL(CQDELCloseObject)
public:
    static constexpr std::uint16_t kVersion = 3;

    // The closing-date setting is all zero until the current class has the server's.
    explicit CQDELCloseObject(CZovEdizSession* session = nullptr) : m_session(session) {}
    ~CQDELCloseObject() override { DeleteContents(); }
    void Serialize(CArchive& ar) override;
    virtual CQDELCloseObject& operator=(const CQDELCloseObject& other) = default;

    void DeleteContents();
    void SetTimeObject(CQDELTimePointObject* point) { m_timePoint = point; }
    void GetUse(int* use) const { *use = static_cast<int>(m_use); }
    void GetCloseDate(DICCloseDateInfo* setting) const { *setting = m_setting; }
    void GetPtblid(std::string* id) const { *id = m_parentTable; }
    void SetSession(CZovEdizSession* session) { m_session = session; }

    void CopyToCQDELCloseObject(CQDELCloseObjectNew* object) const;
    void CopyFromCQDELCloseObject(CQDELCloseObjectNew* object);

    CZovEdizSession* m_session = nullptr; // not owned
    DICCloseDateInfo m_setting{};
    std::string m_parentTable;
    std::string m_relation;
    CQDELTimePointObject* m_timePoint = nullptr; // not owned
    std::string m_routeHeading;
    std::string m_routeComment;
    std::uint32_t m_use = 0;
};
