// CQDEPLayout: the old layout record "LAD", the repair of very old records against the server, the
// pruning of closing dates and the conversion to and from the current layout.
#include "oldlayout.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "document/layout.h"
#include "document/lists.h"
#include "footing.h"
#include "oldformat_access.h"
#include "oldtext.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

// Reads and writes the old layout record, fills in what earlier versions lack, and converts a
// layout to and from its current class. Serialize branches to Write or Read; Read takes the head
// and texts, then hands the rest to ReadLists, which must follow the order that Write lays down. A
// record below version 4 is repaired through the session once the data, axis and condition lists
// are loaded. Both directions drop closing dates whose table no data item uses. The conversion
// leaves each embedded list to its own converter and copies the other fields directly.
QV_IMPLEMENT_SERIAL(CQDEPLayout, CObject, 1)

namespace {

using lum_oldformat::Strings;

constexpr char kLayoutTag[] = "LAD";
constexpr char kNullTextMessage[] = "LUM45005I";

// Versions from which a field is read.
constexpr std::uint16_t kLayoutTypeFrom = 2;
constexpr std::uint16_t kTextsFrom = 3;
// Gates a repair, not a field: records of version 0 to 3 go through RepairFromServer after their
// condition list is read.
constexpr std::uint16_t kRepairedFrom = 4;
constexpr std::uint16_t kTimeDisplayFrom = 5;
constexpr std::uint16_t kOrConditionsFrom = 6;
constexpr std::uint16_t kAnalysisFrom = 7;
constexpr std::uint16_t kCommentsFrom = 8;
constexpr std::uint16_t kOption2From = 10;
constexpr std::uint16_t kTimeSpansFrom = 11;
// A write below this version would put texts where its reader expects the data list.
constexpr std::uint16_t kLowestWritable = 3;

// What a read of an old version sets.
constexpr std::uint32_t kVersion1Options = 0x0900;
// Differs from the member's initial value: a new layout starts with 4, while a record below
// version 5 gets 2.
constexpr std::uint16_t kTimeDisplayBefore5 = 2;
constexpr std::uint32_t kTemplateOption2Before7 = 1;
// The load catalog version of every record below 8.
constexpr std::uint16_t kLoadVersionBefore8 = 7;

// The option word's high bits and the WORD bits they fold into.
constexpr std::uint32_t kHighOption1 = 0x10000;
constexpr std::uint32_t kFolded1 = 0x0020;
constexpr std::uint32_t kHighOption2 = 0x20000;
constexpr std::uint32_t kFolded2 = 0x2000;
// The second option word's bits that a record never carries.
constexpr std::uint16_t kOption2Written = 0xFF7D;

// The largest int, passed as maxLen so that the automatic comment's lines are not cut.
constexpr int kWholeComment = 0x7FFFFFFF;

// The record holds the options in 16 bits, so a plain cast would lose the high bits; they are
// moved to low bits first. With the default 0x0E5C, 0x10E5C is written as 0x0E7C and 0x20E5C as
// 0x2E5C. The argument is a copy, so the layout keeps its unfolded value.
std::uint16_t FoldedOptions(std::uint32_t option) {
    if ((option & kHighOption1) != 0)
        option = (option & ~kHighOption1) | kFolded1;
    else if ((option & kHighOption2) != 0)
        option = (option & ~kHighOption2) | kFolded2;
    return static_cast<std::uint16_t>(option & 0xFFFF);
}

[[noreturn]] void FailGeneric() {
    throw CArchiveException(CArchiveException::genericException);
}

// The control points of the axes and of the condition list's display entries, in the order the
// repair and the pruning visit them.
std::vector<CQDELAdminPointObject*> AxisAndConditionPoints(const CQDEPLayout& layout) {
    // Copies the row list's pointers, not the points: callers change the layout's own objects
    // through them. A point may appear more than once, since condition entries can share an owner.
    std::vector<CQDELAdminPointObject*> points = layout.m_rowList.m_points;
    points.insert(points.end(), layout.m_columnList.m_points.begin(), layout.m_columnList.m_points.end());
    std::vector<CQDELDisprayColObject*> displays;
    layout.m_condList.GetDisplay(&displays);
    for (const CQDELDisprayColObject* column : displays) {
        if (column->m_owner != nullptr)
            points.push_back(column->m_owner);
    }
    return points;
}

} // namespace

CQDEPLayout::CQDEPLayout() {
    // No session is set yet at this point, so the null text stays empty until a later
    // DeleteContents or a read supplies it.
    DeleteContents();
}

std::string CQDEPLayout::NullTextOfCatalogue() const {
    return lum_document::FootingWord(m_session, kNullTextMessage);
}

void CQDEPLayout::EmptyLists() {
    m_columnList.DeleteContents();
    m_rowList.DeleteContents();
    m_dataList.DeleteContents();
    m_condList.DeleteContents();
    m_orCondList.DeleteContents();
    m_timeSpanList.DeleteContents();
}

void CQDEPLayout::DeleteContents() {
    EmptyLists();
    m_option = kDefaultOption;
    m_option2 = 0;
    m_layoutType = 0;
    // The catalogue needs a session; without one the null text is left as it was, unlike the
    // heading, which is always cleared.
    if (m_session != nullptr)
        m_nullText = NullTextOfCatalogue();
    m_heading.clear();
    m_analysisItems1.clear();
    m_analysisItems2.clear();
    m_comment.clear();
    m_autoComment.clear();
}

void CQDEPLayout::SetSession(CZovEdizSession* session) {
    // The null text is not fetched here: a layout that gets its session late keeps its present
    // text until DeleteContents or a read replaces it.
    m_session = session;
    m_columnList.SetSession(session);
    m_rowList.SetSession(session);
    m_dataList.SetSession(session);
    m_condList.SetSession(session);
    m_orCondList.SetSession(session);
    m_timeSpanList.SetSession(session);
}

void CQDEPLayout::SetSaveCatalogVersion(std::uint16_t version) {
    m_saveCatalogVersion = version;
    m_dataList.SetSaveCatalogVersion(version);
    m_rowList.SetSaveCatalogVersion(version);
    m_columnList.SetSaveCatalogVersion(version);
    m_condList.SetSaveCatalogVersion(version);
    m_orCondList.SetSaveCatalogVersion(version);
    m_timeSpanList.SetSaveCatalogVersion(version);
}

int CQDEPLayout::ConditionDataItemCount() const {
    int count = 0;
    for (const CObject* entry : m_condList.m_entries) {
        // The entries are of mixed classes, so the cast does the selecting; a null entry gives
        // null and is not counted.
        if (dynamic_cast<const CQDELDataDetailObject*>(entry) != nullptr)
            ++count;
    }
    return count;
}

int CQDEPLayout::GetPatblid(Strings* tables) const {
    // Items with tables A, B, A give A, B. First-seen order matters: RepairFromServer takes the
    // front entry as the table for all its points.
    for (const CQDELDataDetailObject* item : m_dataList.m_items) {
        if (std::find(tables->begin(), tables->end(), item->m_parentTableId) == tables->end())
            tables->push_back(item->m_parentTableId);
    }
    return 1;
}

void CQDEPLayout::PruneClosingDates() {
    std::vector<CQDELAdminPointObject*> points = AxisAndConditionPoints(*this);
    // The OR-condition columns are added here and not in the shared helper, because the repair
    // does not visit them. Both the column and its owner may be null.
    for (const CQDELDisprayColObject* column : m_orCondList.m_columns) {
        if (column != nullptr && column->m_owner != nullptr)
            points.push_back(column->m_owner);
    }
    for (CQDELAdminPointObject* point : points) {
        // Only time control points carry closing dates; the others are passed over. Meeting the
        // same point twice does no harm, as the second visit finds only closing dates whose table
        // is in use.
        auto* time = dynamic_cast<CQDELTimePointObject*>(point);
        if (time == nullptr)
            continue;
        Strings tables;
        GetPatblid(&tables);
        // DeleteRoute removes the object from the list walked: walk the table ids instead.
        Strings closing;
        for (const CQDELCloseObject* object : time->m_closeObjects)
            closing.push_back(object->m_parentTable);
        for (const std::string& table : closing) {
            // With data items on tables A and B, a closing date of table C is removed and those of
            // A and B stay. Without data items the table list is empty, so none is kept.
            if (std::find(tables.begin(), tables.end(), table) == tables.end())
                time->DeleteRoute(table);
        }
    }
}

void CQDEPLayout::RepairFromServer() {
    Strings tables;
    GetPatblid(&tables);
    // Every server query below needs a table id, and only data items supply one. The exception
    // ends the read, and Read empties the lists on its way out.
    if (tables.empty())
        FailGeneric();
    // A reference into the vector, so `tables` must not be changed during the repair.
    const std::string& table = tables.front();
    void* cv = m_session->GetCVT();
    CQDEDRegisterMessage* messages = m_session->GetRegMegPtr();
    CQDEIGetInfo info;
    // One route for the whole repair: a point the server gives none keeps the last one given.
    std::string route;
    // A point that two condition entries name is repaired once: its ids are new after the first.
    std::set<const CQDELAdminPointObject*> repaired;
    for (CQDELAdminPointObject* point : AxisAndConditionPoints(*this)) {
        if (!repaired.insert(point).second)
            continue;
        auto* time = dynamic_cast<CQDELTimePointObject*>(point);
        // A point whose flag is already 0 is not looked up, but it still receives the table and
        // the current route below.
        if (point->GetExistFlag() != 0) {
            std::int32_t found = 0;
            LUMCString text;
            // This lookup needs the old view-point id, so it must come before SetViewPointId
            // replaces it. If the lookup fails, the flag becomes 0, yet a time point still has its
            // ids converted, because the flag was tested before.
            if (info.GetRouteFromOld(cv, messages, point->GetViewPointId(), table.c_str(), &found, &text) == 1 &&
                found == 1)
                route = text.bytes();
            else
                point->SetExistFlag(0);
            if (time != nullptr) {
                if (time->m_columns.empty())
                    throw std::invalid_argument("a time control point without display columns");
                // Only the first display column takes part: its old id goes in with the point's
                // old view id, and both are replaced together after the call succeeds.
                CQDELDisprayColObject* column = time->m_columns.front();
                std::uint32_t view = 0;
                std::uint32_t id = 0;
                if (info.GetViewIDTimeFromOld(cv, messages, time->GetViewPointId(), column->GetId(), &view, &id) == 0)
                    FailGeneric();
                time->SetViewPointId(view);
                column->SetId(id);
            }
        }
        // Until the server has given a first route, `route` is empty and is set as such.
        point->SetRoute(table, route, "", "");
        // Without a closing date in use there is no setting to turn the dates by: they stay as read.
        if (time != nullptr && (time->GetUseIndex() != -1 ||
                                std::any_of(time->m_closeObjects.begin(), time->m_closeObjects.end(),
                                            [](const CQDELCloseObject* object) { return object->m_use != 0; }))) {
            DICCloseDateInfo setting{};
            time->GetCloseDate(&setting);
            // Slots 0 and 1 hold the aggregation pair, 2 and 3 the condition pair, so one loop
            // converts all four; the setters below must use the same slots.
            DICDateInfo dates[4];
            time->GetDateAgg(&dates[0], &dates[1]);
            time->GetDateCond(&dates[2], &dates[3]);
            for (DICDateInfo& date : dates) {
                // The copy keeps the call's input apart from the output it writes. The result is
                // ignored, so a failed conversion does not end the read.
                const DICDateInfo old = date;
                (void)info.ConvDateToReal(cv, setting, old, &date);
            }
            time->SetDateAgg(dates[0], dates[1]);
            time->SetDateCond(dates[2], dates[3]);
        }
    }
}

void CQDEPLayout::Serialize(CArchive& ar) {
    // SetDocument on the layout does not reach the lists, so these two get the document here,
    // before either direction runs.
    m_dataList.SetDocument(m_document);
    m_condList.SetDocument(m_document);
    if (ar.IsStoring())
        Write(ar);
    else
        Read(ar);
}

void CQDEPLayout::Write(CArchive& ar) {
    // The lists must know the version before they are serialized. An unset version (0xFFFF)
    // becomes 11 and stays stored, so later writes and conversions see 11.
    SetSaveCatalogVersion(m_saveCatalogVersion == kVersionNotSet ? kVersion : m_saveCatalogVersion);
    const std::uint16_t version = m_saveCatalogVersion;
    if (version < kLowestWritable)
        FailGeneric();
    ar.WriteRecordHead(kLayoutTag, version);
    ar.WriteWord(FoldedOptions(m_option));
    // Only the low 16 bits are stored, matching the WORD that Read takes.
    ar.WriteWord(static_cast<std::uint16_t>(m_layoutType));
    ar.WriteString(m_nullText);
    ar.WriteString(m_heading);
    if (version >= kCommentsFrom) {
        ar.WriteString(m_comment);
        // With a session the automatic comment is built afresh, its lines joined without a
        // separator; without one the text already held is written unchanged.
        if (m_session != nullptr) {
            Strings lines;
            GetAutoCreateCommentString(&lines, kWholeComment);
            m_autoComment.clear();
            for (const std::string& line : lines)
                m_autoComment += line;
        }
        ar.WriteString(m_autoComment);
    }
    // Changes the layout itself, not a copy, and must come before the lists are written. The
    // automatic comment above is built before the pruning.
    PruneClosingDates();
    m_dataList.Serialize(ar);
    m_rowList.Serialize(ar);
    m_columnList.Serialize(ar);
    m_condList.Serialize(ar);
    ar.WriteWord(m_timeDisplayType);
    m_orCondList.Serialize(ar);
    if (version >= kTimeSpansFrom)
        m_timeSpanList.Serialize(ar);
    lum_oldformat::WriteList(ar, m_analysisItems1);
    lum_oldformat::WriteList(ar, m_analysisItems2);
    ar.WriteDWord(m_analysisKind);
    ar.WriteString(m_analysisText1);
    ar.WriteString(m_analysisText2);
    ar.WriteDWord(m_analysisValue);
    ar.WriteDWord(m_templateOption1);
    ar.WriteDWord(m_templateOption2);
    if (version >= kOption2From) {
        // The mask clears bits 0x0080 and 0x0002: a value of 0x0083 is stored as 0x0001, while the
        // member keeps all its bits.
        ar.WriteWord(static_cast<std::uint16_t>(m_option2 & kOption2Written));
        ar.WriteDWord(m_hugeMasterOption1);
        ar.WriteDWord(m_hugeMasterOption2);
    }
}

void CQDEPLayout::Read(CArchive& ar) {
    const std::uint16_t version = ar.ReadRecordHead(kLayoutTag, kVersion);
    // A version 5 record reports 7, a version 9 record reports 9.
    m_loadCatalogVersion = version >= kCommentsFrom ? version : kLoadVersionBefore8;
    m_option = ar.ReadWord();
    if (version >= kLayoutTypeFrom) {
        m_layoutType = ar.ReadWord();
    } else {
        m_layoutType = 0;
        // Adds bits to the word just read instead of replacing it: 0x0004 becomes 0x0904.
        m_option |= kVersion1Options;
    }
    if (version >= kTextsFrom) {
        m_nullText = ar.ReadString();
        m_heading = ar.ReadString();
    } else {
        if (m_session != nullptr)
            m_nullText = NullTextOfCatalogue();
        m_heading.clear();
    }
    if (version >= kCommentsFrom) {
        m_comment = ar.ReadString();
        m_autoComment = ar.ReadString();
    } else {
        m_comment.clear();
        m_autoComment.clear();
    }
    // A failure part way would leave some lists filled and others not, so all six are emptied
    // before the exception goes on. The options and texts already read stay.
    try {
        ReadLists(ar, version);
    } catch (...) {
        EmptyLists();
        throw;
    }
}

void CQDEPLayout::ReadLists(CArchive& ar, std::uint16_t version) {
    m_dataList.Serialize(ar);
    m_rowList.Serialize(ar);
    m_columnList.Serialize(ar);
    m_condList.Serialize(ar);
    m_timeDisplayType = version >= kTimeDisplayFrom ? ar.ReadWord() : kTimeDisplayBefore5;
    // Placed here because the repair needs the data list's table and the points of the axis and
    // condition lists. It reads nothing from the archive; without a session the old ids stay.
    if (version < kRepairedFrom && m_session != nullptr)
        RepairFromServer();
    if (version >= kOrConditionsFrom)
        m_orCondList.Serialize(ar);
    else
        m_orCondList.DeleteContents();
    if (version >= kTimeSpansFrom)
        m_timeSpanList.Serialize(ar);
    else
        m_timeSpanList.DeleteContents();
    if (version >= kAnalysisFrom) {
        // EmptyLists does not cover these two, so a list that fails part way is cleared here.
        for (Strings* items : {&m_analysisItems1, &m_analysisItems2}) {
            try {
                lum_oldformat::ReadList(ar, *items);
            } catch (...) {
                items->clear();
                throw;
            }
        }
        m_analysisKind = ar.ReadDWord();
        m_analysisText1 = ar.ReadString();
        m_analysisText2 = ar.ReadString();
        m_analysisValue = ar.ReadDWord();
        m_templateOption1 = ar.ReadDWord();
        m_templateOption2 = ar.ReadDWord();
    } else {
        // The defaults are set explicitly because the layout may hold values from an earlier use,
        // which DeleteContents does not reset for the kind, texts and values.
        m_analysisItems1.clear();
        m_analysisItems2.clear();
        m_analysisKind = 0;
        m_analysisText1.clear();
        m_analysisText2.clear();
        m_analysisValue = 0;
        m_templateOption1 = 0;
        m_templateOption2 = kTemplateOption2Before7;
    }
    if (version >= kOption2From) {
        m_option2 = ar.ReadWord();
        m_hugeMasterOption1 = ar.ReadDWord();
        m_hugeMasterOption2 = ar.ReadDWord();
    } else {
        m_option2 = 0;
        m_hugeMasterOption1 = 0;
        m_hugeMasterOption2 = 0;
    }
    // Must come last: it needs the data items' tables as well as the OR-condition columns, which
    // are read after the repair.
    PruneClosingDates();
}

// ---- Conversion ------------------------------------------------------------------------------------

void CQDEPLayout::CopyToCQDEPLayout(CQDEPLayoutNew* layout) {
    // The pointer is dereferenced at once, so it must not be null.
    OldFormatAccess::CopyTo(*this, *layout);
}

void CQDEPLayout::CopyFromCQDEPLayout(CQDEPLayoutNew* layout) {
    OldFormatAccess::CopyFrom(*this, *layout);
}

void OldFormatAccess::CopyTo(CQDEPLayout& from, CQDEPLayoutNew& to) {
    to.m_pSession = from.m_session;
    to.m_pDocument = from.m_document;
    from.m_columnList.CopyToCQDEPColumnList(&to.m_ColumnList);
    from.m_rowList.CopyToCQDEPRowList(&to.m_RowList);
    // As in Serialize, the data and condition lists need the document before they work; setting it
    // is why `from` is not const.
    from.m_dataList.SetDocument(from.m_document);
    from.m_dataList.CopyToCQDEPDataList(&to.m_DataList);
    from.m_condList.SetDocument(from.m_document);
    from.m_condList.CopyToCQDEPCondList(&to.m_CondList);
    from.m_orCondList.CopyToCQDEPOrCondList(&to.m_OrCondList);
    from.m_timeSpanList.CopyToCQDEPTimeSpanList(&to.m_TimeSpanList);
    // Passed on unfolded; the high bits are folded only when a record is written.
    to.m_OptionInf = from.m_option;
    to.m_OptionInf2 = from.m_option2;
    to.m_LayoutType = static_cast<std::int32_t>(from.m_layoutType);
    to.m_NullString = LUMCString(from.m_nullText);
    to.m_HeadingString = LUMCString(from.m_heading);
    to.m_TimeDisplayType = from.m_timeDisplayType;
    lum_oldformat::ToCurrent(from.m_analysisItems1, to.m_ABCList1);
    lum_oldformat::ToCurrent(from.m_analysisItems2, to.m_ABCList2);
    // The old fields are unsigned and the current ones signed. The bits are kept, so 0xFFFFFFFF
    // becomes -1 here and CopyFrom turns it back.
    to.m_ABCKind = static_cast<std::int32_t>(from.m_analysisKind);
    to.m_ABCText1 = LUMCString(from.m_analysisText1);
    to.m_ABCText2 = LUMCString(from.m_analysisText2);
    to.m_ABCValue = static_cast<std::int32_t>(from.m_analysisValue);
    to.m_TemplateOption1 = static_cast<std::int32_t>(from.m_templateOption1);
    to.m_TemplateOption2 = static_cast<std::int32_t>(from.m_templateOption2);
    to.m_HugeMasterOption1 = static_cast<std::int32_t>(from.m_hugeMasterOption1);
    to.m_HugeMasterOption2 = static_cast<std::int32_t>(from.m_hugeMasterOption2);
    to.m_CommentString = LUMCString(from.m_comment);
    to.m_AutoCommentString = LUMCString(from.m_autoComment);
    to.m_LoadCatalogVersion = from.m_loadCatalogVersion;
    to.m_SaveCatalogVersion = from.m_saveCatalogVersion;
}

void OldFormatAccess::CopyFrom(CQDEPLayout& to, CQDEPLayoutNew& from) {
    to.m_session = from.m_pSession;
    to.m_document = from.m_pDocument;
    to.m_columnList.CopyFromCQDEPColumnList(&from.m_ColumnList);
    to.m_rowList.CopyFromCQDEPRowList(&from.m_RowList);
    to.m_dataList.CopyFromCQDEPDataList(&from.m_DataList);
    to.m_condList.CopyFromCQDEPCondList(&from.m_CondList);
    to.m_orCondList.CopyFromCQDEPOrCondList(&from.m_OrCondList);
    to.m_timeSpanList.CopyFromCQDEPTimeSpanList(&from.m_TimeSpanList);
    to.m_option = from.m_OptionInf;
    to.m_option2 = from.m_OptionInf2;
    to.m_layoutType = static_cast<std::uint32_t>(from.m_LayoutType);
    to.m_nullText = from.m_NullString.bytes();
    to.m_heading = from.m_HeadingString.bytes();
    to.m_timeDisplayType = from.m_TimeDisplayType;
    lum_oldformat::FromCurrent(from.m_ABCList1, to.m_analysisItems1);
    lum_oldformat::FromCurrent(from.m_ABCList2, to.m_analysisItems2);
    to.m_analysisKind = static_cast<std::uint32_t>(from.m_ABCKind);
    to.m_analysisText1 = from.m_ABCText1.bytes();
    to.m_analysisText2 = from.m_ABCText2.bytes();
    to.m_analysisValue = static_cast<std::uint32_t>(from.m_ABCValue);
    to.m_templateOption1 = static_cast<std::uint32_t>(from.m_TemplateOption1);
    to.m_templateOption2 = static_cast<std::uint32_t>(from.m_TemplateOption2);
    to.m_hugeMasterOption1 = static_cast<std::uint32_t>(from.m_HugeMasterOption1);
    to.m_hugeMasterOption2 = static_cast<std::uint32_t>(from.m_HugeMasterOption2);
    to.m_comment = from.m_CommentString.bytes();
    to.m_autoComment = from.m_AutoCommentString.bytes();
    to.m_loadCatalogVersion = from.m_LoadCatalogVersion;
    // Decides the version of the next Write: 0xFFFF leads to 11, and a value below 3 makes Write
    // throw.
    to.m_saveCatalogVersion = from.m_SaveCatalogVersion;
}
