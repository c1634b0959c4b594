// The control points of the older format (internal to LUM_OO_9000): ordinary control points, time
// points and time templates, with their records "LAPO" (13 written from catalog version 10, else 12;
// up to 13 read), "LTPO" (4 from catalog version 10, else 3; up to 4 read) and "LTMPO" (1), and their
// conversion to and from the current classes.
//
// A control point owns its display columns, a time point its closing-date objects; the parent and
// child view points are references only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/fwd.h"
#include "lumvw.h"
#include "mfc_array.h"
#include "mfc_object.h"
#include "olddisplaycol.h"
#include "oldrecord_io.h"

// The root of the old control-point classes; it has no data and is never created by name.
class COldControlPoint : public CObject {
public:
    static const CRuntimeClass classCOldControlPoint;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCOldControlPoint; }
};

class CQDELAdminPointObject : public COldControlPoint {
    QV_DECLARE_SERIAL(CQDELAdminPointObject)
public:
    static constexpr std::uint16_t kVersion = 13;
    static constexpr std::uint16_t kVersionBefore10 = 12;
    static constexpr std::uint16_t kNoSortIndex = 0xFFFF;

    CQDELAdminPointObject(CZovEdizSession* session = nullptr, CZovEdizDoc* document = nullptr)
        : m_session(session), m_document(document) {}
    ~CQDELAdminPointObject() override { lum_oldformat::DeleteAll(m_columns); }
    CQDELAdminPointObject(const CQDELAdminPointObject&) = delete;
    void Serialize(CArchive& ar) override;
    // The serialized fields and lists; the display columns are copied as new columns of this point.
    virtual CQDELAdminPointObject& operator=(const CQDELAdminPointObject& other);
    // 1: a new key is appended, a known one gets the three values.
    virtual int SetRoute(const std::string& key, const std::string& first, const std::string& second,
                         const std::string& third);
    virtual std::uint16_t GetType() const { return m_type; }
    // The category ids and the condition positions, and the labels (pointers to the column's strings)
    // of the display column at the display index; positions not yet chosen are first filled with one
    // word per category, 1 when `flag` is not 0. 1; a display index beyond the display columns throws
    // std::invalid_argument. The last two arguments are not used.
    virtual int GetCondInfo(CDWordArray* ids, CWordArray* condPositions, CPtrArray* labels, int flag,
                            std::string& unused, std::uint32_t unusedWord);

    void DeleteContents();
    std::uint16_t GetSaveCatalogVersion() const { return m_saveCatalogVersion; }
    virtual void SetSaveCatalogVersion(std::uint16_t version) { m_saveCatalogVersion = version; }
    virtual void SetSession(CZovEdizSession* session) { m_session = session; }
    std::uint32_t GetViewPointId() const { return m_viewPointId; }
    void SetViewPointId(std::uint32_t id) { m_viewPointId = id; }
    int GetExistFlag() const { return static_cast<int>(m_exist); }
    void SetExistFlag(int exists) { m_exist = static_cast<std::uint32_t>(exists); }
    void SetMaskMode(int mode) { m_maskMode = mode; }
    CZovEdizDoc* GetDocument() const { return m_document; }
    CQDELAdminPointObject* GetParentViewPoint() const { return m_parent; }
    void SetParentViewPoint(CQDELAdminPointObject* point) { m_parent = point; }
    CQDELAdminPointObject* GetChildViewPoint() const { return m_child; }
    void SetChildViewPoint(CQDELAdminPointObject* point) { m_child = point; }
    // The display columns (still this point's) in the caller's array, emptied first; their count.
    int GetDispray(CObArray* columns) const;
    // Appends a column this point owns; the new count.
    int AddDispray(CQDELDisprayColObject* column);
    // Empties the display-column list without deleting the columns, which the caller takes over.
    void RemoveDisplayAll() { m_columns.clear(); }
    // The category ids and positions; 1. The last three arguments are not used.
    int GetCategoryInfo(CDWordArray* ids, CDWordArray* positions, int unused, std::string& unusedText,
                        std::uint32_t unusedWord) const;
    // 1 and the key's values; 0 and an empty first value for a key not stored.
    int GetRoute(const std::string& key, std::string& first, std::string& second, std::string& third) const;
    virtual int DeleteRoute(const std::string& key);

    void CopyToCQDELAdminPointObject(CQDELAdminPointObjectNew* point) const;
    void CopyFromCQDELAdminPointObject(CQDELAdminPointObjectNew* point);

    CZovEdizSession* m_session = nullptr; // not owned
    CZovEdizDoc* m_document = nullptr;    // not owned
    std::uint16_t m_storedSortUnset = 0;
    std::uint32_t m_storedSortKey1 = 0;
    std::uint32_t m_storedSortKey2 = 0;
    std::uint16_t m_saveCatalogVersion = 0;
    std::uint32_t m_viewPointId = 0;
    std::string m_heading;
    std::uint16_t m_type = 0;
    std::uint32_t m_dataType = 0;
    std::uint16_t m_displayIndex = 0;
    std::uint32_t m_sortAuto = 1;
    std::uint16_t m_sortIndex = kNoSortIndex;
    lum_oldformat::Strings m_sortKeyNames;
    lum_oldformat::DWords m_sortKeyIds1;
    lum_oldformat::DWords m_sortKeyIds2;
    lum_oldformat::Words m_condPositions;
    lum_oldformat::Words m_categoryWords;
    lum_oldformat::DWords m_categoryPositions;
    lum_oldformat::DWords m_categoryIds;
    std::vector<CQDELDisprayColObject*> m_columns; // owned
    lum_oldformat::Strings m_routeKeys;
    lum_oldformat::Strings m_routeValues1;
    lum_oldformat::Strings m_routeValues2;
    lum_oldformat::Strings m_routeValues3;
    CQDELAdminPointObject* m_parent = nullptr; // not owned
    CQDELAdminPointObject* m_child = nullptr;  // not owned
    std::string m_path;
    std::uint32_t m_fixedItem = 0;
    std::uint32_t m_displayTotal = 1;
    std::uint32_t m_recordDate = 0;
    std::uint16_t m_state = 0;
    std::uint32_t m_exist = 1;
    int m_maskMode = 0;
};

class CQDELTimePointObject : public CQDELAdminPointObject {
    QV_DECLARE_SERIAL(CQDELTimePointObject)
public:
    static constexpr std::uint16_t kTimeVersion = 4;
    static constexpr std::uint16_t kTimeVersionBefore10 = 3;

    // The document is not kept.
    CQDELTimePointObject(CZovEdizSession* session = nullptr, CZovEdizDoc* = nullptr);
    ~CQDELTimePointObject() override { lum_oldformat::DeleteAll(m_closeObjects); }
    void Serialize(CArchive& ar) override;
    CQDELAdminPointObject& operator=(const CQDELAdminPointObject& other) override;
    // The assignment above (the base, the periods, the use index and copies of the closing-date
    // objects; calendar types and record version stay): declared so that a copy between two time
    // points owns closing-date objects of its own (an implicit one would share them, and both points
    // would delete them).
    CQDELTimePointObject& operator=(const CQDELTimePointObject& other);
    int DeleteRoute(const std::string& key) override;
    void SetSession(CZovEdizSession* session) override;

    int GetUseIndex() const { return m_useIndex; }
    // The closing-date objects (still this point's) in the caller's array, emptied first.
    void GetCloseObject(CObArray* objects) const;
    void SetDateAgg(const DICDateInfo& from, const DICDateInfo& to);
    void SetDateCond(const DICDateInfo& from, const DICDateInfo& to);
    void GetDateAgg(DICDateInfo* from, DICDateInfo* to) const;
    void GetDateCond(DICDateInfo* from, DICDateInfo* to) const;
    void GetDateCond(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relFrom, DICDateInfo* relTo, int* allFlag,
                     int preferAggregation) const;
    // 1 and the setting of the closing-date object in use; 0 for a use index beyond the objects;
    // std::invalid_argument when none is chosen or marked in use.
    int GetCloseDate(DICCloseDateInfo* setting) const;
    // Appends an object this point owns.
    void AddCloseObject(CQDELCloseObject* object) { m_closeObjects.push_back(object); }

    void CopyToCQDELTimePointObject(CQDELTimePointObjectNew* point) const;
    void CopyFromCQDELTimePointObject(CQDELTimePointObjectNew* point);

    std::uint32_t m_aggSet = 0;
    DICDateInfo m_aggFrom{};
    DICDateInfo m_aggTo{};
    std::uint32_t m_aggAll = 0;
    DICDateInfo m_relAggFrom{};
    DICDateInfo m_relAggTo{};
    std::uint32_t m_condSet = 0;
    DICDateInfo m_condFrom{};
    DICDateInfo m_condTo{};
    std::uint32_t m_condAll = 0;
    DICDateInfo m_relCondFrom{};
    DICDateInfo m_relCondTo{};
    std::vector<CQDELCloseObject*> m_closeObjects; // owned
    int m_useIndex = -1;
    std::uint32_t m_calendar1 = 0;
    std::uint32_t m_calendar2 = 0;
    std::uint32_t m_versionRead = 0;
};

class CQDELTimeTemplateObject : public CQDELTimePointObject {
    QV_DECLARE_SERIAL(CQDELTimeTemplateObject)
public:
    static constexpr std::uint16_t kTemplateVersion = 1;

    explicit CQDELTimeTemplateObject(CZovEdizSession* session = nullptr) : CQDELTimePointObject(session) {}
    void Serialize(CArchive& ar) override;

    void CopyToCQDELTimeTemplateObject(CQDELTimeTemplateObjectNew* point) const;
    void CopyFromCQDELTimeTemplateObject(CQDELTimeTemplateObjectNew* point);
};
