// The old control points: records "LAPO", "LTPO" and "LTMPO", the route and closing-date operations
// and the conversion to and from the current classes.
#include "oldcontrolpoint.h"

#include <stdexcept>

#include "objects/adminpoint.h"
#include "objects/closeobject.h"
#include "objects/displaycolumn.h"
#include "objects/displaytime.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "oldformat_access.h"
#include "oldtext.h"

// Stores, copies and converts the three kinds of control point of an old layout. Their records
// follow the inheritance: a time point writes the ordinary point's record and then its own, and a
// template adds a third, so reading has to go in the same order. When reading, the version in each
// head decides which fields are present and which get defaults; when writing, the save catalog
// version picks between two record versions. A point owns its display columns and closing-date
// objects, but its parent and child are plain references.
const CRuntimeClass COldControlPoint::classCOldControlPoint = {"COldControlPoint", 0xFFFF, nullptr,
                                                               &CObject::classCObject};
QV_IMPLEMENT_SERIAL(CQDELAdminPointObject, COldControlPoint, 1)
QV_IMPLEMENT_SERIAL(CQDELTimePointObject, CQDELAdminPointObject, 1)
QV_IMPLEMENT_SERIAL(CQDELTimeTemplateObject, CQDELTimePointObject, 1)

namespace {

using namespace lum_oldformat;

constexpr char kPointTag[] = "LAPO";
constexpr char kTimeTag[] = "LTPO";
constexpr char kTemplateTag[] = "LTMPO";
constexpr std::uint16_t kNewVersionsFrom = 10; // the save catalog version of the newer records
// Stands for no sort key, both in records and when an old version has no such field.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
// The 16-bit form of "no index", since -1 cannot be stored in a WORD.
constexpr std::uint16_t kNoneWord = 0xFFFF;

// "LAPO": the version each field appears in.
constexpr std::uint16_t kSortFlagFrom = 2;
constexpr std::uint16_t kSortKey2From = 3;
constexpr std::uint16_t kSortAutoFrom = 4;
constexpr std::uint16_t kDWordViewPointFrom = 5; // also: category positions no longer 16-bit
constexpr std::uint16_t kRoutesFrom = 6;
constexpr std::uint16_t kTwoDWordsFrom = 7; // 7 and 8: two DWORDs where 9 has the view-point links
constexpr std::uint16_t kMoreRoutesFrom = 8;
constexpr std::uint16_t kLinksFrom = 9;
constexpr std::uint16_t kPathFrom = 10;
constexpr std::uint16_t kRecordDateFrom = 11;
constexpr std::uint16_t kFixedItemFrom = 12;
constexpr std::uint16_t kDisplayTotalFrom = 13;
// "LTPO".
constexpr std::uint16_t kAllFlagsFrom = 2;
constexpr std::uint16_t kCalendarFrom = 3;
constexpr std::uint16_t kRelativeFrom = 4;
constexpr std::uint32_t kRelativeAllFlag = 2; // not known to version 3

// Shared by the constructor and by the reading of older records, so a new point and one read
// without relative dates hold the same values. All other members are zero.
DICDateInfo RelativeDefault() {
    DICDateInfo date{};
    date.form = 2;
    date.unit = 4;
    return date;
}

// Tests the whole value before it is narrowed: 0x10000 gives 1, while a plain cast to 16 bits
// would give 0.
std::uint16_t FlagWord(std::uint32_t value) {
    return value != 0 ? 1 : 0;
}
// Brings flags to 0 or 1 for the conversions, in both directions.
int OneWhenSet(std::uint32_t value) {
    return value != 0 ? 1 : 0;
}

// A list into the caller's array, emptied first.
template <class T, class Array> void CopyOut(const std::vector<T>& list, Array* out) {
    out->RemoveAll();
    out->SetSize(static_cast<int>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        out->SetAt(static_cast<int>(i), list[i]);
}

// The array holds void pointers, so T must be the class the elements were stored as; deleting
// through void* would run no destructor.
template <class T> void DeleteCurrent(LUMCArray<void*, void*>& list) {
    for (int i = 0; i < list.GetSize(); ++i)
        delete static_cast<T*>(list.GetAt(i));
    list.RemoveAll();
}

} // namespace

// ---- Ordinary control point ------------------------------------------------------------------------

void CQDELAdminPointObject::DeleteContents() {
    DeleteAll(m_columns);
    for (Strings* list : {&m_sortKeyNames, &m_routeKeys, &m_routeValues1, &m_routeValues2, &m_routeValues3})
        list->clear();
    for (DWords* list : {&m_sortKeyIds1, &m_sortKeyIds2, &m_categoryPositions, &m_categoryIds})
        list->clear();
    m_condPositions.clear();
    m_categoryWords.clear();
    // The neighbours are not owned, so they are neither deleted nor told; their own links to this
    // point are the caller's concern.
    m_parent = nullptr;
    m_child = nullptr;
    m_viewPointId = 0;
    m_heading.clear();
    m_type = 0;
    m_dataType = 0;
    m_displayIndex = 0;
    m_sortIndex = kNoSortIndex;
    m_sortAuto = 1;
    m_exist = 1;
    m_path.clear();
}

CQDELAdminPointObject& CQDELAdminPointObject::operator=(const CQDELAdminPointObject& other) {
    if (this == &other)
        return *this;
    // The columns are copied aside first. If a copy throws, the copies made so far are deleted and
    // this point is unchanged.
    std::vector<CQDELDisprayColObject*> columns;
    try {
        for (const CQDELDisprayColObject* column : other.m_columns) {
            // The runtime class picks the type, so a time column stays a time column in the copy.
            auto* copy = column->IsKindOf(QV_RUNTIME_CLASS(CQDELDisplayTimeObject)) ? new CQDELDisplayTimeObject
                                                                                    : new CQDELDisprayColObject;
            // Stored before it is filled, so that the handler can delete it if the assignment
            // throws.
            columns.push_back(copy);
            *copy = *column;
            // Set after the assignment, so the copy ends up naming this point as its owner.
            copy->SetAdmitOb(this);
        }
    } catch (...) {
        DeleteAll(columns);
        throw;
    }
    DeleteAll(m_columns);
    m_columns = std::move(columns);
    // Session, document and save catalog version are not taken over from the other point.
    m_storedSortUnset = other.m_storedSortUnset;
    m_storedSortKey1 = other.m_storedSortKey1;
    m_storedSortKey2 = other.m_storedSortKey2;
    m_viewPointId = other.m_viewPointId;
    m_heading = other.m_heading;
    m_type = other.m_type;
    m_dataType = other.m_dataType;
    m_displayIndex = other.m_displayIndex;
    m_sortAuto = other.m_sortAuto;
    m_sortIndex = other.m_sortIndex;
    m_sortKeyNames = other.m_sortKeyNames;
    m_sortKeyIds1 = other.m_sortKeyIds1;
    m_sortKeyIds2 = other.m_sortKeyIds2;
    m_condPositions = other.m_condPositions;
    m_categoryWords = other.m_categoryWords;
    m_categoryPositions = other.m_categoryPositions;
    m_categoryIds = other.m_categoryIds;
    m_routeKeys = other.m_routeKeys;
    m_routeValues1 = other.m_routeValues1;
    m_routeValues2 = other.m_routeValues2;
    m_routeValues3 = other.m_routeValues3;
    // The links are copied as they stand. The neighbours still point at the other point, so a copy
    // meant for the chain has to be linked in by the caller.
    m_parent = other.m_parent;
    m_child = other.m_child;
    m_path = other.m_path;
    m_fixedItem = other.m_fixedItem;
    m_displayTotal = other.m_displayTotal;
    m_recordDate = other.m_recordDate;
    return *this;
}

// The array gets the pointers themselves; the columns stay owned by the point and must not be
// deleted through it.
int CQDELAdminPointObject::GetDispray(CObArray* columns) const {
    columns->RemoveAll();
    for (CQDELDisprayColObject* column : m_columns)
        columns->Add(column);
    return columns->GetSize();
}

// The point owns the column from here on and deletes it with its contents. The owner stored in the
// column is not set here. The result is the new count, not the index.
int CQDELAdminPointObject::AddDispray(CQDELDisprayColObject* column) {
    m_columns.push_back(column);
    return static_cast<int>(m_columns.size());
}

// The unnamed parameters play no part, and the result is 1 even for empty lists.
int CQDELAdminPointObject::GetCategoryInfo(CDWordArray* ids, CDWordArray* positions, int, std::string&,
                                           std::uint32_t) const {
    CopyOut(m_categoryIds, ids);
    CopyOut(m_categoryPositions, positions);
    return 1;
}

int CQDELAdminPointObject::GetCondInfo(CDWordArray* ids, CWordArray* condPositions, CPtrArray* labels, int flag,
                                       std::string&, std::uint32_t) {
    CopyOut(m_categoryIds, ids);
    // The first call fixes the positions: with three category ids and flag 5 they become 1, 1, 1,
    // and a later call with flag 0 returns the same. Without category ids the list stays empty and
    // the next call tries again.
    if (m_condPositions.empty())
        m_condPositions.assign(m_categoryIds.size(), flag != 0 ? 1 : 0);
    CopyOut(m_condPositions, condPositions);
    // Checked after the two arrays are filled, so the caller has them changed even when this
    // throws.
    if (m_displayIndex >= m_columns.size())
        throw std::invalid_argument("display index beyond the display columns");
    std::string unused;
    m_columns[m_displayIndex]->GetLabel(labels, 0, unused, 0);
    return 1;
}

// The four route lists share one index. A known key has its values replaced in place, a new key is
// appended to all four, so a key set through this method appears once.
int CQDELAdminPointObject::SetRoute(const std::string& key, const std::string& first, const std::string& second,
                                    const std::string& third) {
    for (std::size_t i = 0; i < m_routeKeys.size(); ++i) {
        if (m_routeKeys[i] == key) {
            m_routeValues1[i] = first;
            m_routeValues2[i] = second;
            m_routeValues3[i] = third;
            return 1;
        }
    }
    m_routeKeys.push_back(key);
    m_routeValues1.push_back(first);
    m_routeValues2.push_back(second);
    m_routeValues3.push_back(third);
    return 1;
}

int CQDELAdminPointObject::GetRoute(const std::string& key, std::string& first, std::string& second,
                                    std::string& third) const {
    for (std::size_t i = 0; i < m_routeKeys.size(); ++i) {
        if (m_routeKeys[i] == key) {
            first = m_routeValues1[i];
            second = m_routeValues2[i];
            third = m_routeValues3[i];
            return 1;
        }
    }
    // An unknown key clears only the first value and leaves the other two as the caller passed
    // them; the result 0 is what tells that nothing was found.
    first.clear();
    return 0;
}

int CQDELAdminPointObject::DeleteRoute(const std::string& key) {
    for (std::size_t i = 0; i < m_routeKeys.size(); ++i) {
        if (m_routeKeys[i] == key) {
            // The same position goes from every list, or later routes would get the values of
            // their neighbours.
            for (Strings* list : {&m_routeKeys, &m_routeValues1, &m_routeValues2, &m_routeValues3})
                list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // The result is 0 whether or not the key was found; the time point's version returns 1
    // instead.
    return 0;
}

void CQDELAdminPointObject::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        const std::uint16_t version = m_saveCatalogVersion >= kNewVersionsFrom ? kVersion : kVersionBefore10;
        // Without a session the sort choice goes out just as it was read or copied in. With one,
        // the live index replaces it.
        std::uint16_t unset = m_storedSortUnset;
        std::uint32_t key1 = m_storedSortKey1;
        std::uint32_t key2 = m_storedSortKey2;
        if (m_session != nullptr) {
            // The live choice; an index beyond the sort-key lists names no key, and the record is not
            // written with one made up.
            const bool chosen = m_sortIndex != kNoSortIndex;
            if (chosen && (m_sortIndex >= m_sortKeyIds1.size() || m_sortIndex >= m_sortKeyIds2.size()))
                throw std::invalid_argument("sort index beyond the sort-key lists");
            unset = chosen ? 0 : 1;
            // With index 1 and first keys 7 and 9, the record gets unset 0 and key 9.
            key1 = chosen ? m_sortKeyIds1[m_sortIndex] : kNone;
            key2 = chosen ? m_sortKeyIds2[m_sortIndex] : kNone;
        }
        // The head is written only after the sort index has passed its check, so a refused point
        // leaves no partial record.
        ar.WriteRecordHead(kPointTag, version);
        ar.WriteDWord(m_viewPointId);
        ar.WriteString(m_heading);
        ar.WriteWord(m_type);
        ar.WriteDWord(m_dataType);
        ar.WriteWord(m_displayIndex);
        ar.WriteWord(unset);
        ar.WriteDWord(key1);
        ar.WriteDWord(key2);
        ar.WriteDWord(m_sortAuto);
        WriteList(ar, m_condPositions);
        WriteList(ar, m_categoryWords);
        WriteList(ar, m_categoryPositions);
        WriteList(ar, m_categoryIds);
        WriteOwned(ar, m_columns);
        WriteList(ar, m_routeKeys);
        WriteList(ar, m_routeValues1);
        ar.WriteObject(m_parent);
        ar.WriteObject(m_child);
        // These two lists stand after the links, apart from the other route lists, because the
        // reader expects them in that place.
        WriteList(ar, m_routeValues2);
        WriteList(ar, m_routeValues3);
        ar.WriteString(m_path);
        ar.WriteWord(FlagWord(m_recordDate));
        ar.WriteDWord(m_fixedItem);
        // The only field here that depends on the version written; everything before it goes into
        // both.
        if (version >= kDisplayTotalFrom)
            ar.WriteDWord(m_displayTotal);
        return;
    }
    const std::uint16_t version = ar.ReadRecordHead(kPointTag, kVersion);
    // Zero-extended: a WORD id 0xFFFF is 65535.
    m_viewPointId = version >= kDWordViewPointFrom ? ar.ReadDWord() : ar.ReadWord();
    m_heading = ar.ReadString();
    m_type = ar.ReadWord();
    m_dataType = ar.ReadDWord();
    m_displayIndex = ar.ReadWord();
    // Version 1 has no sort choice, so it counts as unset with no keys; version 2 has the first
    // key only.
    m_storedSortUnset = version >= kSortFlagFrom ? ar.ReadWord() : 1;
    m_storedSortKey1 = version >= kSortFlagFrom ? ar.ReadDWord() : kNone;
    m_storedSortKey2 = version >= kSortKey2From ? ar.ReadDWord() : kNone;
    // Earlier versions get this value further down, as it depends on category positions that are
    // not read yet.
    if (version >= kSortAutoFrom)
        m_sortAuto = ar.ReadDWord();
    // With a stored choice the live index and lists stay as they are; only an unset one clears
    // them.
    if (m_storedSortUnset != 0) {
        m_sortIndex = kNoSortIndex;
        m_sortKeyNames.clear();
        m_sortKeyIds1.clear();
        m_sortKeyIds2.clear();
    }
    // The columns of an earlier read are freed here, so one object can be read into more than
    // once.
    DeleteAll(m_columns);
    try {
        ReadList(ar, m_condPositions);
        ReadList(ar, m_categoryWords);
        ReadList(ar, m_categoryPositions);
        if (version < kDWordViewPointFrom) {
            for (std::uint32_t& position : m_categoryPositions) {
                // The sign is carried into the upper half: 0xFFFE becomes 0xFFFFFFFE, which is -2,
                // while 0x7FFF stays 32767.
                if (position > 0x7FFF)
                    position |= 0xFFFF0000; // a negative 16-bit place
            }
        }
        ReadList(ar, m_categoryIds);
        ReadOwned(ar, m_columns, QV_RUNTIME_CLASS(CQDELDisprayColObject));
        if (version >= kRoutesFrom) {
            ReadList(ar, m_routeKeys);
            ReadList(ar, m_routeValues1);
        } else {
            m_routeKeys.clear();
            m_routeValues1.clear();
        }
    } catch (...) {
        // Leaves the lists of this block empty instead of half read. Single values read before it
        // keep what the record gave.
        m_condPositions.clear();
        m_categoryWords.clear();
        m_categoryPositions.clear();
        m_categoryIds.clear();
        DeleteAll(m_columns); // owned: emptying alone would lose them
        m_routeKeys.clear();
        m_routeValues1.clear();
        throw;
    }
    // Before version 4 the setting follows from the category positions: none means automatic, one
    // or more means not.
    if (version < kSortAutoFrom)
        m_sortAuto = m_categoryPositions.empty() ? 1 : 0;
    // Cleared first, so versions without links, or a read that fails here, do not leave the point
    // tied to its former neighbours.
    m_parent = nullptr;
    m_child = nullptr;
    if (version >= kLinksFrom) {
        m_parent = ReadReference<CQDELAdminPointObject>(ar, QV_RUNTIME_CLASS(CQDELAdminPointObject));
        m_child = ReadReference<CQDELAdminPointObject>(ar, QV_RUNTIME_CLASS(CQDELAdminPointObject));
    } else if (version >= kTwoDWordsFrom) {
        // Read only to move past them; the values are dropped.
        ar.ReadDWord();
        ar.ReadDWord();
    }
    if (version >= kMoreRoutesFrom) {
        ReadList(ar, m_routeValues2);
        ReadList(ar, m_routeValues3);
    } else {
        // One empty string per key keeps the lists equally long, as the check below and GetRoute
        // need.
        m_routeValues2.assign(m_routeKeys.size(), std::string());
        m_routeValues3.assign(m_routeKeys.size(), std::string());
    }
    // The route lists are read by one index: lists of other lengths are no record.
    if (m_routeValues1.size() != m_routeKeys.size() || m_routeValues2.size() != m_routeKeys.size() ||
        m_routeValues3.size() != m_routeKeys.size())
        CArchive::Fail();
    m_path = version >= kPathFrom ? ar.ReadString() : std::string();
    // The word is read only from version 11 on, and only exactly 1 counts as set, so a stored 2
    // gives 0.
    m_recordDate = version >= kRecordDateFrom && ar.ReadWord() == 1 ? 1 : 0;
    m_fixedItem = version >= kFixedItemFrom ? ar.ReadDWord() : 0;
    // A record from before this field has the total displayed.
    m_displayTotal = version >= kDisplayTotalFrom ? ar.ReadDWord() : 1;
}

void CQDELAdminPointObject::CopyToCQDELAdminPointObject(CQDELAdminPointObjectNew* point) const {
    OldFormatAccess::CopyTo(*this, *point);
}

void CQDELAdminPointObject::CopyFromCQDELAdminPointObject(CQDELAdminPointObjectNew* point) {
    OldFormatAccess::CopyFrom(*this, *point);
}

// Copies the values and builds new display columns. The parent and child links are not carried
// over here: they point at old objects, and a list restores them from the view-point ids.
void OldFormatAccess::CopyTo(const CQDELAdminPointObject& from, CQDELAdminPointObjectNew& to) {
    to.m_pSession = from.m_session;
    to.m_nSaveCatalogVersion = from.m_saveCatalogVersion;
    to.m_nLoadedSortFlag = from.m_storedSortUnset;
    to.m_dwLoadedSortKey = from.m_storedSortKey1;
    to.m_dwLoadedSortOrder = from.m_storedSortKey2;
    to.m_dwViewPointId = from.m_viewPointId;
    to.m_strHead = LUMCString(from.m_heading);
    to.m_nType = from.m_type;
    to.m_dwDataType = from.m_dataType;
    to.m_nMaster = from.m_displayIndex;
    to.m_iSortAuto = static_cast<int>(from.m_sortAuto);
    to.m_nSortIndex = from.m_sortIndex;
    to.m_strPathInDimension = LUMCString(from.m_path);
    to.m_iFixedItem = OneWhenSet(from.m_fixedItem);
    to.m_iIsDispTotal = OneWhenSet(from.m_displayTotal);
    to.m_iIsRecordDate = OneWhenSet(from.m_recordDate);
    to.m_nStateFlag = from.m_state;
    to.m_iExistFlag = OneWhenSet(from.m_exist);
    ToCurrent(from.m_sortKeyNames, to.m_arrSortKeyName);
    ToCurrent(from.m_sortKeyIds1, to.m_arrSortKeyId);
    ToCurrent(from.m_sortKeyIds2, to.m_arrSortKeyOrder);
    ToCurrent(from.m_condPositions, to.m_arrCondPos);
    ToCurrent(from.m_categoryWords, to.m_arrCateKind);
    ToCurrent(from.m_categoryPositions, to.m_arrCatePos);
    ToCurrent(from.m_categoryIds, to.m_arrCateID);
    ToCurrent(from.m_routeKeys, to.m_arrRouteKey);
    ToCurrent(from.m_routeValues1, to.m_arrRoute);
    ToCurrent(from.m_routeValues2, to.m_arrRouteHeading);
    ToCurrent(from.m_routeValues3, to.m_arrRouteComment);
    // The target owns its columns, so the former ones are deleted before new ones are added.
    DeleteCurrent<CQDELDisprayColObjectNew>(to.m_arrDispray);
    for (const CQDELDisprayColObject* column : from.m_columns) {
        CQDELDisprayColObjectNew* made = column->IsKindOf(QV_RUNTIME_CLASS(CQDELDisplayTimeObject))
                                             ? new CQDELDisplayTimeObjectNew
                                             : new CQDELDisprayColObjectNew;
        // Added to the target before the copy, so the column is not lost if the copy throws.
        to.m_arrDispray.Add(made);
        made->SetAdmitOb(&to);
        CopyTo(*column, *made);
    }
}

void OldFormatAccess::CopyFrom(CQDELAdminPointObject& to, const CQDELAdminPointObjectNew& from) {
    // Set at the very start; the time point's conversion relies on the session when it makes its
    // closing-date objects.
    to.m_session = from.m_pSession;
    to.m_document = from.m_pDocument;
    to.m_saveCatalogVersion = from.m_nSaveCatalogVersion;
    to.m_storedSortUnset = from.m_nLoadedSortFlag;
    to.m_storedSortKey1 = from.m_dwLoadedSortKey;
    to.m_storedSortKey2 = from.m_dwLoadedSortOrder;
    to.m_viewPointId = from.m_dwViewPointId;
    to.m_heading = from.m_strHead.bytes();
    to.m_type = from.m_nType;
    to.m_dataType = from.m_dwDataType;
    to.m_displayIndex = from.m_nMaster;
    to.m_sortAuto = static_cast<std::uint32_t>(from.m_iSortAuto);
    to.m_sortIndex = from.m_nSortIndex;
    to.m_path = from.m_strPathInDimension.bytes();
    // The current class keeps these flags as int. Any value other than 0 becomes 1, a negative one
    // included.
    to.m_fixedItem = OneWhenSet(static_cast<std::uint32_t>(from.m_iFixedItem));
    to.m_displayTotal = OneWhenSet(static_cast<std::uint32_t>(from.m_iIsDispTotal));
    to.m_recordDate = OneWhenSet(static_cast<std::uint32_t>(from.m_iIsRecordDate));
    to.m_state = from.m_nStateFlag;
    to.m_exist = OneWhenSet(static_cast<std::uint32_t>(from.m_iExistFlag));
    FromCurrent(from.m_arrSortKeyName, to.m_sortKeyNames);
    FromCurrent(from.m_arrSortKeyId, to.m_sortKeyIds1);
    FromCurrent(from.m_arrSortKeyOrder, to.m_sortKeyIds2);
    FromCurrent(from.m_arrCondPos, to.m_condPositions);
    FromCurrent(from.m_arrCateKind, to.m_categoryWords);
    FromCurrent(from.m_arrCatePos, to.m_categoryPositions);
    FromCurrent(from.m_arrCateID, to.m_categoryIds);
    FromCurrent(from.m_arrRouteKey, to.m_routeKeys);
    FromCurrent(from.m_arrRoute, to.m_routeValues1);
    FromCurrent(from.m_arrRouteHeading, to.m_routeValues2);
    FromCurrent(from.m_arrRouteComment, to.m_routeValues3);
    DeleteAll(to.m_columns);
    for (int i = 0; i < from.m_arrDispray.GetSize(); ++i) {
        const auto* column = static_cast<const CQDELDisprayColObjectNew*>(from.m_arrDispray.GetAt(i));
        // Empty slots are dropped, because the other loops over m_columns use every pointer
        // without a check.
        if (column == nullptr)
            continue;
        CQDELDisprayColObject* made =
            column->IsKindOf("CQDELDisplayTimeObjectNew") ? new CQDELDisplayTimeObject : new CQDELDisprayColObject;
        to.m_columns.push_back(made);
        made->SetAdmitOb(&to);
        CopyFrom(*made, *column);
    }
}

// ---- Time point ------------------------------------------------------------------------------------

CQDELTimePointObject::CQDELTimePointObject(CZovEdizSession* session, CZovEdizDoc*)
    : CQDELAdminPointObject(session, nullptr), m_relAggFrom(RelativeDefault()), m_relAggTo(RelativeDefault()),
      m_relCondFrom(RelativeDefault()), m_relCondTo(RelativeDefault()) {
    // Gives the four absolute dates month 1 from the start.
    m_aggFrom.month = m_aggTo.month = m_condFrom.month = m_condTo.month = 1;
}

CQDELAdminPointObject& CQDELTimePointObject::operator=(const CQDELAdminPointObject& other) {
    if (this == &other)
        return *this;
    // The source may be an ordinary point. Then only the ordinary fields are taken over, and the
    // dates and closing-date objects of this point stay.
    const auto* time = dynamic_cast<const CQDELTimePointObject*>(&other);
    std::vector<CQDELCloseObject*> copies;
    if (time != nullptr) {
        try {
            for (const CQDELCloseObject* object : time->m_closeObjects) {
                // The new object is in the vector before it is filled, so the handler frees it if
                // the assignment throws.
                copies.push_back(new CQDELCloseObject);
                *copies.back() = *object;
                copies.back()->SetTimeObject(this);
            }
        } catch (...) {
            DeleteAll(copies);
            throw;
        }
    }
    // Runs only after all closing-date objects are copied, so a failure among them leaves this
    // point untouched.
    CQDELAdminPointObject::operator=(other);
    if (time == nullptr)
        return *this;
    DeleteAll(m_closeObjects);
    m_closeObjects = std::move(copies);
    m_aggSet = time->m_aggSet;
    m_aggFrom = time->m_aggFrom;
    m_aggTo = time->m_aggTo;
    m_aggAll = time->m_aggAll;
    m_relAggFrom = time->m_relAggFrom;
    m_relAggTo = time->m_relAggTo;
    m_condSet = time->m_condSet;
    m_condFrom = time->m_condFrom;
    m_condTo = time->m_condTo;
    m_condAll = time->m_condAll;
    m_relCondFrom = time->m_relCondFrom;
    m_relCondTo = time->m_relCondTo;
    // Still fits, because the copies stand in the same order as the originals.
    m_useIndex = time->m_useIndex;
    return *this;
}

CQDELTimePointObject& CQDELTimePointObject::operator=(const CQDELTimePointObject& other) {
    // Without this operator the compiler would supply one that copies the owned pointers, and both
    // points would delete the same objects. The cast selects the other overload; without it the
    // call would return to itself.
    CQDELTimePointObject::operator=(static_cast<const CQDELAdminPointObject&>(other));
    return *this;
}

void CQDELTimePointObject::GetCloseObject(CObArray* objects) const {
    objects->RemoveAll();
    for (CQDELCloseObject* object : m_closeObjects)
        objects->Add(object);
}

void CQDELTimePointObject::SetSession(CZovEdizSession* session) {
    // The base part is served first, then the closing-date objects this class adds.
    CQDELAdminPointObject::SetSession(session);
    for (CQDELCloseObject* object : m_closeObjects)
        object->SetSession(session);
}

void CQDELTimePointObject::SetDateAgg(const DICDateInfo& from, const DICDateInfo& to) {
    m_aggFrom = from;
    m_aggTo = to;
    // The flag is what makes Serialize write the range; dates without it are left out of the
    // record.
    m_aggSet = 1;
}

void CQDELTimePointObject::SetDateCond(const DICDateInfo& from, const DICDateInfo& to) {
    m_condFrom = from;
    m_condTo = to;
    m_condSet = 1;
}

void CQDELTimePointObject::GetDateAgg(DICDateInfo* from, DICDateInfo* to) const {
    *from = m_aggFrom;
    *to = m_aggTo;
}

void CQDELTimePointObject::GetDateCond(DICDateInfo* from, DICDateInfo* to) const {
    *from = m_condFrom;
    *to = m_condTo;
}

void CQDELTimePointObject::GetDateCond(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relFrom, DICDateInfo* relTo,
                                       int* allFlag, int preferAggregation) const {
    // One year or the all flag is enough for the condition to count as in use.
    const bool conditionInUse = m_condFrom.year != 0 || m_condTo.year != 0 || m_condAll != 0;
    // The aggregation needs both years: with 2001 and 0 it does not count as filled.
    const bool aggregationFilled = m_aggFrom.year != 0 && m_aggTo.year != 0;
    // The aggregation is taken only if the caller prefers it, the condition is not in use and both
    // aggregation years are there. With preference 1, no condition, and years 2001 and 2002, the
    // aggregation dates are returned. The relative dates are the condition's in either case.
    const bool condition = preferAggregation == 0 || conditionInUse || !aggregationFilled;
    *from = condition ? m_condFrom : m_aggFrom;
    *to = condition ? m_condTo : m_aggTo;
    *allFlag = static_cast<int>(condition ? m_condAll : m_aggAll);
    *relFrom = m_relCondFrom;
    *relTo = m_relCondTo;
}

int CQDELTimePointObject::GetCloseDate(DICCloseDateInfo* setting) const {
    const CQDELCloseObject* taken = nullptr;
    // With -1 the first object marked as in use is taken, and having none is an error.
    if (m_useIndex == -1) {
        for (const CQDELCloseObject* object : m_closeObjects) {
            if (object->m_use != 0) {
                taken = object;
                break;
            }
        }
        if (taken == nullptr)
            throw std::invalid_argument("no closing-date object in use");
    } else if (m_useIndex < 0 || static_cast<std::size_t>(m_useIndex) >= m_closeObjects.size()) {
        // A bad index, unlike a missing object above, is reported by 0, and the caller's setting
        // is left alone.
        return 0;
    } else {
        // An explicit index wins even if the object's own use mark is 0.
        taken = m_closeObjects[static_cast<std::size_t>(m_useIndex)];
    }
    taken->GetCloseDate(setting);
    return 1;
}

int CQDELTimePointObject::DeleteRoute(const std::string& key) {
    // The route goes first; the closing-date object is looked up by the same key in its parent
    // table, and only the first match is removed.
    CQDELAdminPointObject::DeleteRoute(key);
    std::size_t removed = 0;
    while (removed < m_closeObjects.size() && m_closeObjects[removed]->m_parentTable != key)
        ++removed;
    if (removed == m_closeObjects.size())
        return 1;
    // Kept as a copy, since the object is deleted before its dates are needed to find a
    // replacement.
    const DICCloseDateInfo setting = m_closeObjects[removed]->m_setting;
    delete m_closeObjects[removed];
    m_closeObjects.erase(m_closeObjects.begin() + static_cast<std::ptrdiff_t>(removed));
    const int index = static_cast<int>(removed);
    // Objects behind the removed one move down: with index 2 in use and object 0 removed, the
    // index becomes 1. An index of -1 meets neither branch and stays.
    if (index < m_useIndex) {
        --m_useIndex;
    } else if (index == m_useIndex) {
        m_useIndex = -1;
        // The object in use is gone, so the first one with the same start month, start day and
        // effective start month takes its place. If none matches, -1 stays and GetCloseDate falls
        // back on the use marks.
        for (std::size_t i = 0; i < m_closeObjects.size(); ++i) {
            const DICCloseDateInfo& other = m_closeObjects[i]->m_setting;
            if (other.startMonth == setting.startMonth && other.startDay == setting.startDay &&
                other.effectiveStartMonth == setting.effectiveStartMonth) {
                m_useIndex = static_cast<int>(i);
                break;
            }
        }
    }
    return 1;
}

void CQDELTimePointObject::Serialize(CArchive& ar) {
    // The ordinary point's record stands before this one, in both directions.
    CQDELAdminPointObject::Serialize(ar);
    if (ar.IsStoring()) {
        const std::uint16_t version = m_saveCatalogVersion >= kNewVersionsFrom ? kTimeVersion : kTimeVersionBefore10;
        ar.WriteRecordHead(kTimeTag, version);
        ar.WriteWord(FlagWord(m_aggSet));
        // The dates follow only a set flag, and the reader makes the same test to stay in step.
        if (m_aggSet != 0) {
            WriteDate(ar, m_aggFrom);
            WriteDate(ar, m_aggTo);
        }
        ar.WriteWord(FlagWord(m_condSet));
        if (m_condSet != 0) {
            WriteDate(ar, m_condFrom);
            WriteDate(ar, m_condTo);
        }
        const auto allFlag = [&](std::uint32_t flag) {
            // Value 2 is written as 0 for the older record version; other values go out unchanged
            // apart from the cut to 16 bits.
            return static_cast<std::uint16_t>(version < kRelativeFrom && flag == kRelativeAllFlag ? 0 : flag);
        };
        ar.WriteWord(allFlag(m_aggAll));
        ar.WriteWord(allFlag(m_condAll));
        ar.WriteWord(m_useIndex == -1 ? kNoneWord : static_cast<std::uint16_t>(m_useIndex));
        WriteOwned(ar, m_closeObjects);
        ar.WriteWord(static_cast<std::uint16_t>(m_calendar1));
        ar.WriteWord(static_cast<std::uint16_t>(m_calendar2));
        if (version >= kRelativeFrom) {
            for (const DICDateInfo* date : {&m_relAggFrom, &m_relAggTo, &m_relCondFrom, &m_relCondTo})
                WriteDate(ar, *date);
        }
        return;
    }
    const std::uint16_t version = ar.ReadRecordHead(kTimeTag, kTimeVersion);
    // Remembered because the conversion hands it on to the current point.
    m_versionRead = version;
    m_aggSet = ar.ReadWord();
    // When the flag is 0 the record has no dates, and the members keep the values they had.
    if (m_aggSet != 0) {
        m_aggFrom = ReadDate(ar);
        m_aggTo = ReadDate(ar);
    }
    m_condSet = ar.ReadWord();
    if (m_condSet != 0) {
        m_condFrom = ReadDate(ar);
        m_condTo = ReadDate(ar);
    }
    DeleteAll(m_closeObjects);
    // Reset before the version is tested, since version 1 has none of these fields and must not
    // keep values from an earlier read.
    m_aggAll = 0;
    m_condAll = 0;
    m_useIndex = -1;
    if (version >= kAllFlagsFrom) {
        m_aggAll = ar.ReadWord();
        m_condAll = ar.ReadWord();
        const std::uint16_t use = ar.ReadWord();
        // 0xFFFF turns back into -1. The index is not compared with the list here; GetCloseDate
        // checks its range on use.
        m_useIndex = use == kNoneWord ? -1 : use;
        try {
            ReadOwned(ar, m_closeObjects, QV_RUNTIME_CLASS(CQDELCloseObject));
        } catch (...) {
            // Frees the objects read so far, so the point is left with none instead of a part of
            // them.
            DeleteAll(m_closeObjects);
            throw;
        }
    }
    // Versions 1 and 2 have no calendar words and get 0 for both.
    m_calendar1 = version >= kCalendarFrom ? ar.ReadWord() : 0;
    m_calendar2 = version >= kCalendarFrom ? ar.ReadWord() : 0;
    if (version >= kRelativeFrom) {
        for (DICDateInfo* date : {&m_relAggFrom, &m_relAggTo, &m_relCondFrom, &m_relCondTo})
            *date = ReadDate(ar);
    } else {
        m_relAggFrom = m_relAggTo = m_relCondFrom = m_relCondTo = RelativeDefault();
    }
}

void CQDELTimePointObject::CopyToCQDELTimePointObject(CQDELTimePointObjectNew* point) const {
    OldFormatAccess::CopyTo(*this, *point);
}

void CQDELTimePointObject::CopyFromCQDELTimePointObject(CQDELTimePointObjectNew* point) {
    OldFormatAccess::CopyFrom(*this, *point);
}

void OldFormatAccess::CopyTo(const CQDELTimePointObject& from, CQDELTimePointObjectNew& to) {
    // The casts select the ordinary point's overload; without them the function would call itself
    // without end.
    CopyTo(static_cast<const CQDELAdminPointObject&>(from), static_cast<CQDELAdminPointObjectNew&>(to));
    to.m_iAggPeriodSet = OneWhenSet(from.m_aggSet);
    to.m_iCondPeriodSet = OneWhenSet(from.m_condSet);
    to.m_DateAggFrom = from.m_aggFrom;
    to.m_DateAggTo = from.m_aggTo;
    to.m_DateCondFrom = from.m_condFrom;
    to.m_DateCondTo = from.m_condTo;
    to.m_SoutaiDateAggFrom = from.m_relAggFrom;
    to.m_SoutaiDateAggTo = from.m_relAggTo;
    to.m_SoutaiDateCondFrom = from.m_relCondFrom;
    to.m_SoutaiDateCondTo = from.m_relCondTo;
    to.m_iAllFlagAgg = static_cast<int>(from.m_aggAll);
    to.m_iAllFlagCond = static_cast<int>(from.m_condAll);
    to.m_iUseIndex = from.m_useIndex;
    to.m_iCalendertype1 = static_cast<int>(from.m_calendar1);
    to.m_iCalendertype2 = static_cast<int>(from.m_calendar2);
    to.m_nLoadedRecordVersion = static_cast<int>(from.m_versionRead);
    // Closing-date objects still in the target are freed, as the loop below builds a full new set.
    DeleteCurrent<CQDELCloseObjectNew>(to.m_arrCloseObject);
    for (const CQDELCloseObject* object : from.m_closeObjects) {
        auto* made = new CQDELCloseObjectNew(from.m_session);
        // The target holds the object before it is filled, as with the display columns.
        to.m_arrCloseObject.Add(made);
        made->SetTimeObject(&to);
        CopyTo(*object, *made);
    }
}

void OldFormatAccess::CopyFrom(CQDELTimePointObject& to, const CQDELTimePointObjectNew& from) {
    // Comes first for one more reason than in the other direction: it sets the session and
    // document of the old point.
    CopyFrom(static_cast<CQDELAdminPointObject&>(to), static_cast<const CQDELAdminPointObjectNew&>(from));
    to.m_aggSet = OneWhenSet(static_cast<std::uint32_t>(from.m_iAggPeriodSet));
    to.m_condSet = OneWhenSet(static_cast<std::uint32_t>(from.m_iCondPeriodSet));
    to.m_aggFrom = from.m_DateAggFrom;
    to.m_aggTo = from.m_DateAggTo;
    to.m_condFrom = from.m_DateCondFrom;
    to.m_condTo = from.m_DateCondTo;
    to.m_relAggFrom = from.m_SoutaiDateAggFrom;
    to.m_relAggTo = from.m_SoutaiDateAggTo;
    to.m_relCondFrom = from.m_SoutaiDateCondFrom;
    to.m_relCondTo = from.m_SoutaiDateCondTo;
    to.m_aggAll = static_cast<std::uint32_t>(from.m_iAllFlagAgg);
    to.m_condAll = static_cast<std::uint32_t>(from.m_iAllFlagCond);
    to.m_useIndex = from.m_iUseIndex;
    to.m_calendar1 = static_cast<std::uint32_t>(from.m_iCalendertype1);
    to.m_calendar2 = static_cast<std::uint32_t>(from.m_iCalendertype2);
    to.m_versionRead = static_cast<std::uint32_t>(from.m_nLoadedRecordVersion);
    DeleteAll(to.m_closeObjects);
    for (int i = 0; i < from.m_arrCloseObject.GetSize(); ++i) {
        const auto* object = static_cast<const CQDELCloseObjectNew*>(from.m_arrCloseObject.GetAt(i));
        // A null slot is skipped, so m_closeObjects holds only real objects and its loops need no
        // check. The index in use is copied as it is.
        if (object == nullptr)
            continue;
        // Uses the session that the ordinary point's conversion has just set.
        auto* made = new CQDELCloseObject(to.m_session);
        to.m_closeObjects.push_back(made);
        made->SetTimeObject(&to);
        CopyFrom(*made, *object);
    }
}

// ---- Time template ---------------------------------------------------------------------------------

void CQDELTimeTemplateObject::Serialize(CArchive& ar) {
    // The template adds a record with a tag and version but no fields. It must still be read, or
    // the archive would stand in front of it when the next object is read.
    CQDELTimePointObject::Serialize(ar);
    if (ar.IsStoring())
        ar.WriteRecordHead(kTemplateTag, kTemplateVersion);
    else
        ar.ReadRecordHead(kTemplateTag, kTemplateVersion);
}

void CQDELTimeTemplateObject::CopyToCQDELTimeTemplateObject(CQDELTimeTemplateObjectNew* point) const {
    OldFormatAccess::CopyTo(*this, *point);
}

void CQDELTimeTemplateObject::CopyFromCQDELTimeTemplateObject(CQDELTimeTemplateObjectNew* point) {
    OldFormatAccess::CopyFrom(*this, *point);
}
