// The old data items and alarm rules: records "LDDO" and "ALARMOBJ", the completing queries and the
// conversion to and from the current classes.
#include "olddataitem.h"

#include "lumcstring.h"
#include "objects/alarmobject.h"
#include "objects/datadetailobject.h"
#include "oldformat_access.h"
#include "oldtext.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

// Reads and writes old data items and their alarm rules as tagged records, and copies both field
// by field to and from the current classes. Loading brings each accepted record version into one
// in-memory shape, with defaults for what an older version lacks. Storing picks its layout from
// the item's save catalog version, so that must be set beforehand. Two getters ask the server
// about the column while the form or the condition type is still 0, which needs a session. An item
// owns its alarm rules, so loading or converting into one frees the rules it held before.
const CRuntimeClass COldDataItem::classCOldDataItem = {"COldDataItem", 0xFFFF, nullptr, &CObject::classCObject};
QV_IMPLEMENT_SERIAL(CQDELDataDetailObject, COldDataItem, 1)
QV_IMPLEMENT_SERIAL(CQDEOAlarmObject, CObject, 1)

namespace {

using namespace lum_oldformat;

constexpr char kItemTag[] = "LDDO";
constexpr char kAlarmTag[] = "ALARMOBJ";
// Stands in for the fourth id in records of versions 1 and 2, which store only the item id and one
// table id.
constexpr char kDefaultFourthId[] = "PUMX";
constexpr std::uint16_t kNewVersionsFrom = 10; // the save catalog version of version 10
constexpr std::uint16_t kNewFormsFrom = 17;    // the save catalog version that knows form 0x11C
constexpr std::uint16_t kNewForm = 0x11C;
constexpr std::uint16_t kDateForm = 0x103; // also the form of an unknown form below version 8
constexpr std::uint16_t kNoHavingBits = 0x600;
constexpr std::uint16_t kKindNine = 9;    // not known to version 8
constexpr std::uint16_t kNotNullType = 1; // the version-8 word for kind 9
constexpr std::uint16_t kStateLoaded = 4;
// Marks an accuracy word, a place or a position that could not be determined.
constexpr std::uint16_t kUnknown = 0xFFFF;
constexpr std::uint16_t kRangeType = 2;
constexpr std::uint16_t kListType = 4;
constexpr std::uint16_t kLegacyHighest = 18; // the precision of the first release

// "LDDO": the version each field appears in.
constexpr std::uint16_t kWidthFrom = 2;
constexpr std::uint16_t kTableIdsFrom = 3;
constexpr std::uint16_t kConditionTypeFrom = 4;
constexpr std::uint16_t kRecordDateFrom = 5;
constexpr std::uint16_t kSortFrom = 6;
constexpr std::uint16_t kAccuracyFrom = 7;
constexpr std::uint16_t kFormKnownFrom = 8; // also the into mode
constexpr std::uint16_t kHavingFrom = 9;
constexpr std::uint16_t kAlarmsFrom = 10;

// Items of original type 6 to 9 are given the date form and list conditions by Complete and lose
// their having part on storing. The unset type 0xFFFF lies outside the range, so an item whose
// type was never filled in keeps its having part.
bool TakesNoHaving(std::uint16_t originalType) {
    return originalType >= 6 && originalType <= 9;
}
// Reduces a flag to 0 or 1 in both conversions; a stored 4 or 0xFFFFFFFF becomes 1, so a large
// value never turns into a negative int.
int OneWhenSet(std::uint32_t value) {
    return value != 0 ? 1 : 0;
}

} // namespace

// ---- Alarm rule ------------------------------------------------------------------------------------

void CQDEOAlarmObject::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteRecordHead(kAlarmTag, kVersion);
        // Each condition is followed by its own kind, so strings and numbers alternate; the
        // loading half below must keep exactly this order.
        ar.WriteString(m_condition1);
        ar.WriteDWord(m_kind1);
        ar.WriteString(m_condition2);
        for (std::uint32_t value : {m_kind2, m_textColour, m_backgroundColour, m_image})
            ar.WriteDWord(value);
        return;
    }
    // The returned version is not needed, because 1 is the highest accepted and there is only one
    // layout.
    ar.ReadRecordHead(kAlarmTag, kVersion);
    m_condition1 = ar.ReadString();
    m_kind1 = ar.ReadDWord();
    m_condition2 = ar.ReadString();
    for (std::uint32_t* value : {&m_kind2, &m_textColour, &m_backgroundColour, &m_image})
        *value = ar.ReadDWord();
}

void CQDEOAlarmObject::CopyToCQDEOAlarmObject(CQDEOAlarmObjectNew* alarm) const {
    OldFormatAccess::CopyTo(*this, *alarm);
}

void CQDEOAlarmObject::CopyFromCQDEOAlarmObject(CQDEOAlarmObjectNew* alarm) {
    OldFormatAccess::CopyFrom(*this, *alarm);
}

// The casts between signed and unsigned keep all 32 bits, so a value of -1 in the current class is
// 0xFFFFFFFF here and comes back as -1.
void OldFormatAccess::CopyTo(const CQDEOAlarmObject& from, CQDEOAlarmObjectNew& to) {
    to.m_strCondition1 = LUMCString(from.m_condition1);
    to.m_iConditionKind1 = static_cast<std::int32_t>(from.m_kind1);
    to.m_strCondition2 = LUMCString(from.m_condition2);
    to.m_iConditionKind2 = static_cast<std::int32_t>(from.m_kind2);
    to.m_iTextColor = static_cast<std::int32_t>(from.m_textColour);
    to.m_iBkColor = static_cast<std::int32_t>(from.m_backgroundColour);
    to.m_iImageIndex = static_cast<std::int32_t>(from.m_image);
}

void OldFormatAccess::CopyFrom(CQDEOAlarmObject& to, const CQDEOAlarmObjectNew& from) {
    to.m_condition1 = from.m_strCondition1.bytes();
    to.m_kind1 = static_cast<std::uint32_t>(from.m_iConditionKind1);
    to.m_condition2 = from.m_strCondition2.bytes();
    to.m_kind2 = static_cast<std::uint32_t>(from.m_iConditionKind2);
    to.m_textColour = static_cast<std::uint32_t>(from.m_iTextColor);
    to.m_backgroundColour = static_cast<std::uint32_t>(from.m_iBkColor);
    to.m_image = static_cast<std::uint32_t>(from.m_iImageIndex);
}

// ---- Data item -------------------------------------------------------------------------------------

void CQDELDataDetailObject::GetSortInformation(std::uint16_t* kind, std::uint16_t* word2, std::uint16_t* word3) const {
    // The lowest set bit wins: a first sort word of 6 reports kind 2. With none of the three bits
    // set, kind is left untouched, so callers must give it a value first.
    for (std::uint16_t bit : {1, 2, 4}) {
        if ((m_sort[0] & bit) != 0) {
            *kind = bit;
            break;
        }
    }
    *word2 = m_sort[1];
    *word3 = m_sort[2];
}

void CQDELDataDetailObject::SetSortInformation(std::uint16_t kind, std::uint16_t word2, std::uint16_t word3) {
    m_sort[0] = kind;
    m_sort[1] = word2;
    m_sort[2] = word3;
}

void CQDELDataDetailObject::SetConditionType(int notNull, int range, int list, int null) {
    // Not-null excludes the other choices and is stored as 1 alone. The rest add up as bits: range
    // with null gives 2 + 8 = 10. All four zero gives 0, which makes GetConditionType ask the
    // server.
    m_conditionType =
        notNull != 0 ? 1 : static_cast<std::uint16_t>((range != 0 ? 2 : 0) + (list != 0 ? 4 : 0) + (null != 0 ? 8 : 0));
}

// Asks the server for the column by item and table id and fills in form and condition type. With
// detail set, place, position and original type are stored too. It overwrites any condition type
// already held.
int CQDELDataDetailObject::Complete(bool detail) {
    unsigned int originalType = 0;
    unsigned int form = 0;
    std::uint32_t position = 0;
    std::uint32_t place = 0;
    // Without a session the item counts as not found, so the branch below clears its ids just as
    // if the server did not know it. Set the session before calling a getter that may end up here.
    const int found =
        m_session != nullptr
            ? CQDEIGetInfo().GetDataColInfo(m_session->GetCVT(), m_session->GetRegMegPtr(), LUMCString(m_id),
                                            m_tableId.c_str(), &originalType, &form, &position, &place)
            : 0;
    if (found == 0) {
        m_state = 0;
        // A form of 0 means "not known", so the next GetDataDetail asks again, by then with empty
        // ids.
        m_form = 0;
        m_id.clear();
        m_tableId.clear();
        if (detail) {
            m_place = kUnknown;
            m_position = kUnknown;
        } else {
            m_conditionType = 0;
        }
        return 0;
    }
    m_form = static_cast<std::uint16_t>(form);
    if (detail) {
        m_place = static_cast<std::uint16_t>(place);
        m_position = static_cast<std::uint16_t>(position);
        m_originalType = static_cast<std::uint16_t>(originalType);
    }
    // The local type is tested, not the member, because the member is only updated when detail is
    // set.
    if (TakesNoHaving(static_cast<std::uint16_t>(originalType))) {
        // This replaces the form the server has just reported; these types are handled as dates
        // chosen from a list, the others as a range.
        m_form = kDateForm;
        m_conditionType = kListType;
    } else {
        m_conditionType = kRangeType;
    }
    return 1;
}

int CQDELDataDetailObject::GetDataDetail(std::uint16_t& form, std::string& value1, std::uint16_t& operator1,
                                         std::string& value2, std::uint16_t& operator2) {
    // Only a form of 0 triggers the query; a known form returns 1 without contacting the server.
    const int result = m_form == 0 ? Complete(true) : 1;
    // GetForm masks out the bits 0xE00, the ABC mark among them: a stored 0x903 is returned as
    // 0x103. After a failed query the result is 0.
    form = GetForm();
    value1 = m_value1;
    operator1 = m_operator1;
    value2 = m_value2;
    operator2 = m_operator2;
    return result;
}

int CQDELDataDetailObject::GetDataDetail(std::uint16_t* kind, CPtrArray* strings) {
    *kind = m_conditionKind;
    // The array receives addresses of the item's own strings, not copies. They hold only until the
    // item's condition strings change or the item is deleted, and the caller must not free them.
    strings->RemoveAll();
    for (auto it = m_conditionStrings.rbegin(); it != m_conditionStrings.rend(); ++it)
        strings->Add(&*it);
    return strings->GetSize();
}

int CQDELDataDetailObject::GetConditionType(int* notNull, int* range, int* list, int* null) {
    // Each result is the masked bit itself, so a set range gives 2 and a set null gives 8; test
    // them against zero, not against 1. If the query fails all four are 0.
    const int result = m_conditionType == 0 ? Complete(false) : 1;
    *notNull = m_conditionType & 1;
    *range = m_conditionType & 2;
    *list = m_conditionType & 4;
    *null = m_conditionType & 8;
    return result;
}

void CQDELDataDetailObject::ClearHaving() {
    m_having = 0;
    m_havingValue1.clear();
    m_havingValue2.clear();
    m_havingOperator1 = 0;
    m_havingOperator2 = 0;
    m_havingKind = 0;
    m_havingType = 0;
    m_havingStrings.clear();
}

void CQDELDataDetailObject::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Catalog version 10 and above gets the full layout; anything lower gets version 8, which
        // ends after the into mode. Version 9 can be read but is not written.
        const std::uint16_t version = m_saveCatalogVersion >= kNewVersionsFrom ? kVersion : kVersionBefore10;
        ar.WriteRecordHead(kItemTag, version);
        for (const std::string* text : {&m_id, &m_tableId, &m_parentTableId, &m_fourthId, &m_heading})
            ar.WriteString(*text);
        // A catalog below 17 does not know form 0x11C, so the date form is written instead. The
        // item in memory keeps its own form.
        ar.WriteWord(m_saveCatalogVersion < kNewFormsFrom && m_form == kNewForm ? kDateForm : m_form);
        for (std::uint16_t value : {m_accuracy[0], m_accuracy[1], m_accuracy[2], m_comma})
            ar.WriteWord(value);
        ar.WriteString(m_value1);
        ar.WriteWord(m_operator1);
        ar.WriteString(m_value2);
        ar.WriteWord(m_operator2);
        ar.WriteDWord(m_width);
        // Version 8 has no condition kind 9. The pair is therefore written as kind 0 with type 1,
        // the not-null bit, and only in the record; the members stay as they are.
        const bool kindNine = version < kVersion && m_conditionKind == kKindNine;
        ar.WriteWord(kindNine ? 0 : m_conditionKind);
        WriteList(ar, m_conditionStrings);
        ar.WriteWord(kindNine ? kNotNullType : m_conditionType);
        ar.WriteWord(m_recordDate != 0 ? 1 : 0);
        for (std::uint16_t value : m_sort)
            ar.WriteWord(value);
        ar.WriteDWord(m_intoMode);
        // Having and alarm data have no place in version 8 and are left out; reading such a record
        // gives their defaults.
        if (version < kVersion)
            return;
        // Storing changes the item here: the having members are emptied in memory as well, not
        // just in the record.
        if (TakesNoHaving(m_originalType))
            ClearHaving();
        ar.WriteDWord(m_having);
        ar.WriteString(m_havingValue1);
        ar.WriteWord(m_havingOperator1);
        ar.WriteString(m_havingValue2);
        ar.WriteWord(m_havingOperator2);
        ar.WriteWord(m_havingKind);
        WriteList(ar, m_havingStrings);
        ar.WriteWord(m_havingType);
        for (std::uint32_t value : {m_alarmNormal, m_alarmTotals, m_alarmWord3})
            ar.WriteDWord(value);
        WriteOwned(ar, m_alarms);
        return;
    }
    const std::uint16_t version = ar.ReadRecordHead(kItemTag, kVersion);
    // Kept so that the conversion can pass the record's version on to the current item.
    m_versionRead = version;
    m_id = ar.ReadString();
    m_tableId = ar.ReadString();
    if (version >= kTableIdsFrom) {
        m_parentTableId = ar.ReadString();
        m_fourthId = ar.ReadString();
    } else {
        // With a single table id in the record, the item's table also serves as its parent table.
        m_parentTableId = m_tableId;
        m_fourthId = kDefaultFourthId;
    }
    m_heading = ar.ReadString();
    m_form = ar.ReadWord();
    // From version 8 on, a stored 0 means the form is still to be asked from the server. Older
    // records get a real form here, so they do not trigger that query.
    if (version < kFormKnownFrom && m_form == 0)
        m_form = kDateForm;
    // An ABC item may not carry the bits 0x600: a stored 0xF03 is reduced to 0x903.
    if ((m_form & kAbcForm) != 0)
        m_form &= static_cast<std::uint16_t>(~kNoHavingBits);
    // Older records hold only the third accuracy word; the first two are worked out further down,
    // once the rest of the old description has been read.
    if (version >= kAccuracyFrom) {
        m_accuracy[0] = ar.ReadWord();
        m_accuracy[1] = ar.ReadWord();
    }
    m_accuracy[2] = ar.ReadWord();
    // This extra word exists only in version 1 and sits between the accuracy and the comma word,
    // so it must be read here although it is used later.
    const std::uint16_t legacy1 = version == 1 ? ar.ReadWord() : 0;
    m_comma = ar.ReadWord();
    m_value1 = ar.ReadString();
    m_operator1 = ar.ReadWord();
    m_value2 = ar.ReadString();
    m_operator2 = ar.ReadWord();
    const auto setAccuracy = [&](std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        m_accuracy[0] = a;
        m_accuracy[1] = b;
        m_accuracy[2] = c;
    };
    if (version == 1) {
        // Derives the three accuracy words from version 1's two numbers. A first number of 10 with
        // a second of 2 gives 4, 18, 2; a first number of 0 gives 5, 0, 0. A first number above
        // 18, or a second larger than the first, gives three unknowns.
        if (legacy1 == 0) {
            setAccuracy(5, 0, 0);
        } else if (legacy1 <= kLegacyHighest && m_accuracy[2] <= legacy1) {
            setAccuracy(4, kLegacyHighest, m_accuracy[2]);
        } else {
            setAccuracy(kUnknown, kUnknown, kUnknown);
        }
        m_width = 0xFFFFFFFF;
        m_conditionKind = 0;
    } else {
        // Versions 2 to 6 store a selector word at this point, and it must be consumed even when
        // its value is not recognised. With a third accuracy word of 2, selector 0 gives 4, 18, 0
        // and selector 1 gives 4, 18, 2.
        if (version < kAccuracyFrom) {
            switch (ar.ReadWord()) {
            case 0:
                setAccuracy(4, kLegacyHighest, 0);
                break;
            case 1:
                setAccuracy(4, kLegacyHighest, m_accuracy[2]);
                break;
            case 2:
                setAccuracy(5, 0, 0);
                break;
            default:
                setAccuracy(kUnknown, kUnknown, kUnknown);
                break;
            }
        }
        m_width = ar.ReadDWord();
        m_conditionKind = ar.ReadWord();
    }
    m_state = kStateLoaded;
    // Version 1 has no string list, so an item that is loaded again must not keep its earlier
    // strings.
    m_conditionStrings.clear();
    if (version >= kWidthFrom) {
        try {
            ReadList(ar, m_conditionStrings);
        } catch (...) {
            // A list that was only partly read is dropped before the error goes on to the caller.
            m_conditionStrings.clear();
            throw;
        }
    }
    // Before version 4 the type follows from the content: any condition strings mean a list, none
    // mean a range.
    if (version >= kConditionTypeFrom)
        m_conditionType = ar.ReadWord();
    else
        m_conditionType = m_conditionStrings.empty() ? kRangeType : kListType;
    // The version test comes first, so no word is taken from records that lack the field. Any
    // stored value other than 1 counts as 0.
    m_recordDate = version >= kRecordDateFrom && ar.ReadWord() == 1 ? 1 : 0;
    if (version >= kSortFrom) {
        for (std::uint16_t& value : m_sort)
            value = ar.ReadWord();
    } else {
        SetSortInformation(1, 0, 0);
    }
    m_intoMode = version >= kFormKnownFrom ? ar.ReadDWord() : 0;
    // Resets the having part before the version test, so records below version 9 end up with none
    // instead of what the object held before.
    ClearHaving();
    if (version >= kHavingFrom) {
        m_having = ar.ReadDWord();
        m_havingValue1 = ar.ReadString();
        m_havingOperator1 = ar.ReadWord();
        m_havingValue2 = ar.ReadString();
        m_havingOperator2 = ar.ReadWord();
        m_havingKind = ar.ReadWord();
        ReadList(ar, m_havingStrings);
        m_havingType = ar.ReadWord();
    }
    // Frees the rules from an earlier load; otherwise the new ones would join them. The three
    // values that follow are the defaults for records below version 10.
    DeleteContents();
    m_alarmNormal = 1;
    m_alarmTotals = 0;
    m_alarmWord3 = 0;
    if (version >= kAlarmsFrom) {
        m_alarmNormal = ar.ReadDWord();
        m_alarmTotals = ar.ReadDWord();
        m_alarmWord3 = ar.ReadDWord();
        try {
            ReadOwned(ar, m_alarms, QV_RUNTIME_CLASS(CQDEOAlarmObject));
        } catch (...) {
            // Rules already read belong to the item and are freed before the error is passed on.
            DeleteContents();
            throw;
        }
    }
    // Must stay after the sort words are read, because an ABC item is sorted by 2, 0, 0 whatever
    // the record says.
    if ((m_form & kAbcForm) != 0)
        SetSortInformation(2, 0, 0);
}

void CQDELDataDetailObject::CopyToCQDELDataDetailObject(CQDELDataDetailObjectNew* item) const {
    OldFormatAccess::CopyTo(*this, *item);
}

void CQDELDataDetailObject::CopyFromCQDELDataDetailObject(CQDELDataDetailObjectNew* item) {
    OldFormatAccess::CopyFrom(*this, *item);
}

// Carries over every stored field plus the state, place, position and original type, so the
// current item need not ask the server for what is already known.
void OldFormatAccess::CopyTo(const CQDELDataDetailObject& from, CQDELDataDetailObjectNew& to) {
    to.m_pSession = from.m_session;
    to.m_pDocument = from.m_document;
    to.m_iLoadCatalogVersion = static_cast<int>(from.m_versionRead);
    to.m_nSaveCatalogVersion = from.m_saveCatalogVersion;
    to.m_strID = LUMCString(from.m_id);
    to.m_strTID = LUMCString(from.m_tableId);
    to.m_strPTID = LUMCString(from.m_parentTableId);
    to.m_strRelID = LUMCString(from.m_fourthId);
    to.m_strHead = LUMCString(from.m_heading);
    to.m_nForm = from.m_form;
    for (int i = 0; i < 3; ++i) {
        to.m_nAccuracy[i] = from.m_accuracy[i];
        to.m_nSortInfo[i] = from.m_sort[i];
    }
    to.m_nComma = from.m_comma;
    to.m_strCondValue1 = LUMCString(from.m_value1);
    to.m_nCondOp1 = from.m_operator1;
    to.m_strCondValue2 = LUMCString(from.m_value2);
    to.m_nCondOp2 = from.m_operator2;
    to.m_dwWidth = from.m_width;
    to.m_nCharDataKind = from.m_conditionKind;
    to.m_nStateFlag = from.m_state;
    to.m_nCondType = from.m_conditionType;
    to.m_strHavingValue1 = LUMCString(from.m_havingValue1);
    to.m_nHavingOp1 = from.m_havingOperator1;
    to.m_strHavingValue2 = LUMCString(from.m_havingValue2);
    to.m_nHavingOp2 = from.m_havingOperator2;
    to.m_nCharDataKindHaving = from.m_havingKind;
    to.m_nCondTypeHaving = from.m_havingType;
    to.m_iAlarmReserve = static_cast<int>(from.m_alarmWord3);
    to.m_nPlace = from.m_place;
    to.m_nPosition = from.m_position;
    to.m_nDataTypeOriginal = from.m_originalType;
    // Flags are reduced to 0 or 1 here, while the numeric fields above are copied unchanged.
    to.m_iIsRecordDate = OneWhenSet(from.m_recordDate);
    to.m_iIntoMode = OneWhenSet(from.m_intoMode);
    to.m_iIsHaving = OneWhenSet(from.m_having);
    to.m_iAlarmNormalCell = OneWhenSet(from.m_alarmNormal);
    to.m_iAlarmTotal = OneWhenSet(from.m_alarmTotals);
    to.m_iExistFlag = OneWhenSet(from.m_exist);
    ToCurrent(from.m_conditionStrings, to.m_arrCharData);
    ToCurrent(from.m_havingStrings, to.m_arrCharDataHaving);
    // The target may already hold rules; it is cleared first so that it ends with just the ones
    // from this item.
    to.ClearAlarmObject();
    for (const CQDEOAlarmObject* alarm : from.m_alarms) {
        auto* made = new CQDEOAlarmObjectNew;
        // The new rule joins the target's list before it is filled, so it already has an owner if
        // a string copy throws.
        to.m_arrAlarmList.Add(made);
        CopyTo(*alarm, *made);
    }
}

void OldFormatAccess::CopyFrom(CQDELDataDetailObject& to, const CQDELDataDetailObjectNew& from) {
    to.m_session = from.m_pSession;
    to.m_document = from.m_pDocument;
    to.m_versionRead = static_cast<std::uint32_t>(from.m_iLoadCatalogVersion);
    to.m_saveCatalogVersion = from.m_nSaveCatalogVersion;
    to.m_id = from.m_strID.bytes();
    to.m_tableId = from.m_strTID.bytes();
    to.m_parentTableId = from.m_strPTID.bytes();
    to.m_fourthId = from.m_strRelID.bytes();
    to.m_heading = from.m_strHead.bytes();
    to.m_form = from.m_nForm;
    for (int i = 0; i < 3; ++i) {
        to.m_accuracy[i] = from.m_nAccuracy[i];
        to.m_sort[i] = from.m_nSortInfo[i];
    }
    to.m_comma = from.m_nComma;
    to.m_value1 = from.m_strCondValue1.bytes();
    to.m_operator1 = from.m_nCondOp1;
    to.m_value2 = from.m_strCondValue2.bytes();
    to.m_operator2 = from.m_nCondOp2;
    to.m_width = from.m_dwWidth;
    to.m_conditionKind = from.m_nCharDataKind;
    to.m_state = from.m_nStateFlag;
    to.m_conditionType = from.m_nCondType;
    to.m_havingValue1 = from.m_strHavingValue1.bytes();
    to.m_havingOperator1 = from.m_nHavingOp1;
    to.m_havingValue2 = from.m_strHavingValue2.bytes();
    to.m_havingOperator2 = from.m_nHavingOp2;
    to.m_havingKind = from.m_nCharDataKindHaving;
    to.m_havingType = from.m_nCondTypeHaving;
    to.m_alarmWord3 = static_cast<std::uint32_t>(from.m_iAlarmReserve);
    to.m_place = from.m_nPlace;
    to.m_position = from.m_nPosition;
    to.m_originalType = from.m_nDataTypeOriginal;
    // The same reduction to 0 or 1 applies on the way back, so a converted item stores plain
    // flags.
    to.m_recordDate = OneWhenSet(static_cast<std::uint32_t>(from.m_iIsRecordDate));
    to.m_intoMode = OneWhenSet(static_cast<std::uint32_t>(from.m_iIntoMode));
    to.m_having = OneWhenSet(static_cast<std::uint32_t>(from.m_iIsHaving));
    to.m_alarmNormal = OneWhenSet(static_cast<std::uint32_t>(from.m_iAlarmNormalCell));
    to.m_alarmTotals = OneWhenSet(static_cast<std::uint32_t>(from.m_iAlarmTotal));
    to.m_exist = OneWhenSet(static_cast<std::uint32_t>(from.m_iExistFlag));
    FromCurrent(from.m_arrCharData, to.m_conditionStrings);
    FromCurrent(from.m_arrCharDataHaving, to.m_havingStrings);
    to.DeleteContents();
    for (int i = 0; i < from.m_arrAlarmList.GetSize(); ++i) {
        const auto* alarm = static_cast<const CQDEOAlarmObjectNew*>(from.m_arrAlarmList.GetAt(i));
        // Empty slots are skipped, so the old item may end with fewer rules than the current list
        // has slots.
        if (alarm == nullptr)
            continue;
        auto* made = new CQDEOAlarmObject;
        // The item takes ownership first and the content follows, as in the other direction.
        to.m_alarms.push_back(made);
        CopyFrom(*made, *alarm);
    }
}
