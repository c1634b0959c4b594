// The data items of the older format and their alarm rules (internal to LUM_OO_9000): records "LDDO"
// (10 written from catalog version 10, else 8; up to 10 read) and "ALARMOBJ" (1), the two queries that
// complete an item whose form or condition type is not known yet, and the conversion to and from the
// current classes. A data item owns its alarm rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/fwd.h"
#include "mfc_array.h"
#include "mfc_object.h"
#include "oldrecord_io.h"

class CQDEOAlarmObject : public CObject {
    QV_DECLARE_SERIAL(CQDEOAlarmObject)
public:
    static constexpr std::uint16_t kVersion = 1;
    void Serialize(CArchive& ar) override;

    void CopyToCQDEOAlarmObject(CQDEOAlarmObjectNew* alarm) const;
    void CopyFromCQDEOAlarmObject(CQDEOAlarmObjectNew* alarm);

    std::string m_condition1 = "0";
    std::uint32_t m_kind1 = 1;
    std::string m_condition2 = "0";
    std::uint32_t m_kind2 = 0;
    std::uint32_t m_textColour = 255;
    std::uint32_t m_backgroundColour = 65535;
    std::uint32_t m_image = 0;
};

// The root of the old data-item class; no data, nothing stored.
class COldDataItem : public CObject {
public:
    static const CRuntimeClass classCOldDataItem;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCOldDataItem; }
};

class CQDELDataDetailObject : public COldDataItem {
    QV_DECLARE_SERIAL(CQDELDataDetailObject)
public:
    static constexpr std::uint16_t kVersion = 10;
    static constexpr std::uint16_t kVersionBefore10 = 8;

    CQDELDataDetailObject() = default;
    ~CQDELDataDetailObject() override { DeleteContents(); }
    CQDELDataDetailObject(const CQDELDataDetailObject&) = delete;
    CQDELDataDetailObject& operator=(const CQDELDataDetailObject&) = delete;
    void Serialize(CArchive& ar) override;
    virtual void SetSession(CZovEdizSession* session) { m_session = session; }
    virtual std::string GetHead() const { return m_heading; }
    // The form (completed from the server when not known yet), the two condition values and
    // operators; 0 when the server does not know the item.
    virtual int GetDataDetail(std::uint16_t& form, std::string& value1, std::uint16_t& operator1, std::string& value2,
                              std::uint16_t& operator2);
    // The condition kind and the condition strings from the last to the first; their number.
    int GetDataDetail(std::uint16_t* kind, CPtrArray* strings);

    void DeleteContents() { lum_oldformat::DeleteAll(m_alarms); }
    std::uint16_t GetForm() const { return static_cast<std::uint16_t>(m_form & 0xF1FF); }
    int IsABC() const { return (m_form & kAbcForm) != 0 ? 1 : 0; }
    void GetSortInformation(std::uint16_t* kind, std::uint16_t* word2, std::uint16_t* word3) const;
    void SetSortInformation(std::uint16_t kind, std::uint16_t word2, std::uint16_t word3);
    void SetConditionType(int notNull, int range, int list, int null);
    // The four bits of the condition type (completed from the server when 0); 0 when the server does
    // not know the item.
    int GetConditionType(int* notNull, int* range, int* list, int* null);
    std::uint16_t GetSaveCatalogVersion() const { return m_saveCatalogVersion; }
    void SetSaveCatalogVersion(std::uint16_t version) { m_saveCatalogVersion = version; }
    int GetExistFlag() const { return static_cast<int>(m_exist); }
    void SetExistFlag(int exists) { m_exist = static_cast<std::uint32_t>(exists); }

    void CopyToCQDELDataDetailObject(CQDELDataDetailObjectNew* item) const;
    void CopyFromCQDELDataDetailObject(CQDELDataDetailObjectNew* item);

    static constexpr std::uint16_t kAbcForm = 0x800;

    CZovEdizSession* m_session = nullptr; // not owned
    CZovEdizDoc* m_document = nullptr;    // not owned
    std::uint32_t m_versionRead = 0;
    std::string m_id;
    std::string m_tableId;
    std::string m_parentTableId;
    std::string m_fourthId;
    std::string m_heading;
    std::uint16_t m_form = 0;
    std::uint16_t m_accuracy[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    std::uint16_t m_comma = 1;
    std::string m_value1;
    std::uint16_t m_operator1 = 0;
    std::string m_value2;
    std::uint16_t m_operator2 = 0;
    std::uint32_t m_width = 0xFFFFFFFF;
    std::uint16_t m_conditionKind = 0;
    std::uint16_t m_state = 0;
    lum_oldformat::Strings m_conditionStrings;
    std::uint16_t m_conditionType = 0;
    std::uint32_t m_recordDate = 0;
    std::uint16_t m_sort[3] = {1, 0, 0};
    std::uint32_t m_intoMode = 0;
    std::uint32_t m_having = 0;
    std::string m_havingValue1;
    std::uint16_t m_havingOperator1 = 0;
    std::string m_havingValue2;
    std::uint16_t m_havingOperator2 = 0;
    std::uint16_t m_havingKind = 0;
    lum_oldformat::Strings m_havingStrings;
    std::uint16_t m_havingType = 0;
    std::uint32_t m_alarmNormal = 1;
    std::uint32_t m_alarmTotals = 0;
    std::uint32_t m_alarmWord3 = 0;
    std::vector<CQDEOAlarmObject*> m_alarms; // owned
    std::uint16_t m_saveCatalogVersion = 0;
    std::uint32_t m_exist = 1;
    std::uint16_t m_place = 0xFFFF;
    std::uint16_t m_position = 0xFFFF;
    std::uint16_t m_originalType = 0xFFFF;

private:
    // 1 with the column's description from the server; 0 marks the item not found.
    int Complete(bool detail);
    void ClearHaving();
};
