// The layout of one report page: its six lists, its options and texts, and the binding that travels
// from the layout to every list. The page embeds the layout by value; the queries of the command
// converter live in layoutqueries.cpp.
#include "document/layout.h"

#include <algorithm>
#include <vector>

#include "lumcmfc_convert.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/timepoint.h"

namespace {

// Both catalog versions start at this value and keep it until their setters run or an assignment
// copies other ones in. DeleteContents does not bring it back, so emptying a layout keeps its
// versions.
constexpr unsigned short kCatalogVersionNotSet = 0xFFFF;
constexpr unsigned short kFirstTimeDisplayType = 4;
// Starting mode of both Togetsu and Tojitsu, whose year, month and day start at 0. A reader has to
// look at the mode first, since the zeros are no calendar date.
constexpr int kModeNotSet = 1;

} // namespace

CQDEPLayoutNew::CQDEPLayoutNew()
    : m_OptionInf(kDefaultOptionInf), m_OptionInf2(0), m_LayoutType(0), m_TimeDisplayType(kFirstTimeDisplayType),
      m_TogetsuYear(0), m_TogetsuMonth(0), m_TogetsuMode(kModeNotSet), m_TojitsuYear(0), m_TojitsuMonth(0),
      m_TojitsuDay(0), m_TojitsuMode(kModeNotSet), m_CheckMode(1), m_pSession(nullptr), m_pDocument(nullptr),
      m_ABCKind(0), m_ABCValue(0), m_TemplateOption1(0), m_TemplateOption2(0), m_HugeMasterOption1(0),
      m_HugeMasterOption2(0), m_ViewMode(0), m_ExcelSource(0), m_RelaxColnumOption(0),
      m_LoadCatalogVersion(kCatalogVersionNotSet), m_SaveCatalogVersion(kCatalogVersionNotSet), m_TemplateOption3(0) {
    // The session is still null here, so the null text stays as its own constructor left it. The
    // "-" arrives only when DeleteContents runs again on a bound layout, or when a caller sets a
    // text.
    DeleteContents();
}

// A member-wise copy would share the lists' entries and owned control points with the source, and
// both layouts would destroy them: the copy is made as assignment makes it, bound first to the
// source's session and document (the lists bind their copies to their own), and takes the check mode
// too, which assignment leaves alone.
CQDEPLayoutNew::CQDEPLayoutNew(const CQDEPLayoutNew& other) : CQDEPLayoutNew() {
    // The binding has to come before the assignment: SetSession and SetDocument pass the pointers
    // on to the six lists, while the assignment sets only the layout's own two pointers after the
    // lists are already copied.
    SetSession(other.m_pSession);
    SetDocument(other.m_pDocument);
    *this = other;
    m_CheckMode = other.m_CheckMode;
}

// Replaces everything except the check mode, which stays the target's own. A field added to the
// class has to be added here by hand, and the copy constructor then picks it up because it goes
// through this operator.
void CQDEPLayoutNew::operator=(const CQDEPLayoutNew& other) {
    // Without this test, assigning a layout to itself would empty it in DeleteContents and then
    // copy the emptied lists and texts back.
    if (this == &other) {
        return;
    }
    // Emptying first lets the list assignments and the Append calls below start from nothing. The
    // option words and texts it resets are overwritten from the source straight afterwards.
    DeleteContents();
    m_OptionInf = other.m_OptionInf;
    m_OptionInf2 = other.m_OptionInf2;
    m_NullString = other.m_NullString;
    m_HeadingString = other.m_HeadingString;
    m_CondList = other.m_CondList;
    m_DataList = other.m_DataList;
    m_RowList = other.m_RowList;
    m_ColumnList = other.m_ColumnList;
    m_OrCondList = other.m_OrCondList;
    m_TimeSpanList = other.m_TimeSpanList;
    m_TimeDisplayType = other.m_TimeDisplayType;
    m_LayoutType = other.m_LayoutType;
    m_TogetsuYear = other.m_TogetsuYear;
    m_TogetsuMonth = other.m_TogetsuMonth;
    m_TogetsuMode = other.m_TogetsuMode;
    m_TojitsuYear = other.m_TojitsuYear;
    m_TojitsuMonth = other.m_TojitsuMonth;
    m_TojitsuDay = other.m_TojitsuDay;
    m_TojitsuMode = other.m_TojitsuMode;
    m_pSession = other.m_pSession;
    m_pDocument = other.m_pDocument;
    // Append adds to what is there, so these two lines equal an assignment only because
    // DeleteContents has emptied both arrays. With two labels left over and three in the source,
    // the result would be five.
    m_ABCList1.Append(other.m_ABCList1);
    m_ABCList2.Append(other.m_ABCList2);
    m_ABCKind = other.m_ABCKind;
    m_ABCText1 = other.m_ABCText1;
    m_ABCText2 = other.m_ABCText2;
    m_ABCValue = other.m_ABCValue;
    m_TemplateOption1 = other.m_TemplateOption1;
    m_TemplateOption2 = other.m_TemplateOption2;
    m_CommentString = other.m_CommentString;
    m_AutoCommentString = other.m_AutoCommentString;
    m_LoadCatalogVersion = other.m_LoadCatalogVersion;
    m_SaveCatalogVersion = other.m_SaveCatalogVersion;
    m_HugeMasterOption1 = other.m_HugeMasterOption1;
    m_HugeMasterOption2 = other.m_HugeMasterOption2;
    m_RelaxColnumOption = other.m_RelaxColnumOption;
    m_HintTableIds = other.m_HintTableIds;
    m_HintSentences = other.m_HintSentences;
    m_ViewMode = other.m_ViewMode;
    m_ExcelSource = other.m_ExcelSource;
    m_TemplateOption3 = other.m_TemplateOption3;
}

// The session and document pointers are borrowed: nothing in the layout deletes them, so both have
// to outlive its use. The six lists are members and are destroyed with it.
CQDEPLayoutNew::~CQDEPLayoutNew() = default;

// ---- Contents, binding and catalog versions --------------------------------------------------------

void CQDEPLayoutNew::DeleteContents() {
    // Empties the lists and resets the two option words, the layout type, the heading, the
    // comments, the ABC arrays and the hints. The time display type, the Togetsu and Tojitsu
    // values, the ABC kind, texts and value, the template and huge master options, the view mode,
    // the check mode and the binding keep their values, so a caller who wants them fresh has to
    // set them.
    m_ColumnList.DeleteContents();
    m_RowList.DeleteContents();
    m_DataList.DeleteContents();
    m_CondList.DeleteContents();
    m_OrCondList.DeleteContents();
    m_TimeSpanList.DeleteContents();
    m_OptionInf = kDefaultOptionInf;
    m_OptionInf2 = 0;
    m_LayoutType = 0;
    // The null text comes from the session's settings; an unbound layout keeps what it has.
    if (m_pSession != nullptr) {
        m_NullString = "-";
    }
    m_HeadingString.Empty();
    m_ABCList1.RemoveAll();
    m_ABCList2.RemoveAll();
    m_CommentString.Empty();
    m_AutoCommentString.Empty();
    m_HintTableIds.RemoveAll();
    m_HintSentences.RemoveAll();
}

// The && chain stops at the first list that returns 0. If the row list fails, the data list has
// already been initialized, but the column, condition, or-condition and time span lists have not
// been called; the result 0 does not say which one failed.
int CQDEPLayoutNew::Initialize() {
    return m_DataList.Initialize() != 0 && m_RowList.Initialize() != 0 && m_ColumnList.Initialize() != 0 &&
                   m_CondList.Initialize() != 0 && m_OrCondList.Initialize() != 0 && m_TimeSpanList.Initialize() != 0
               ? 1
               : 0;
}

// This and the five getters below hand out the address of a member, never null. The list belongs
// to the layout: the caller must not delete it or keep the pointer after the layout is gone.
CQDEPColumnListNew* CQDEPLayoutNew::GetColumnList() {
    return &m_ColumnList;
}
CQDEPRowListNew* CQDEPLayoutNew::GetRowList() {
    return &m_RowList;
}
CQDEPDataListNew* CQDEPLayoutNew::GetDataList() {
    return &m_DataList;
}
CQDEPCondListNew* CQDEPLayoutNew::GetCondList() {
    return &m_CondList;
}
CQDEPOrCondListNew* CQDEPLayoutNew::GetOrCondList() {
    return &m_OrCondList;
}
CQDEPTimeSpanListNew* CQDEPLayoutNew::GetTimeSpanList() {
    return &m_TimeSpanList;
}

// Keeps one session across the layout and its six lists. A list added to the class needs a line
// here as well as in SetDocument, SetSaveCatalogVersion, DeleteContents, Initialize and the
// assignment, or it would work with another binding or keep old contents.
void CQDEPLayoutNew::SetSession(CZovEdizSession* session) {
    m_pSession = session;
    m_ColumnList.SetSession(session);
    m_RowList.SetSession(session);
    m_DataList.SetSession(session);
    m_CondList.SetSession(session);
    m_OrCondList.SetSession(session);
    m_TimeSpanList.SetSession(session);
}

CZovEdizSession* CQDEPLayoutNew::GetSession() {
    return m_pSession;
}

// Works like SetSession and is independent of it: setting one pointer leaves the other as it was,
// so binding a layout fully takes both calls, in either order.
void CQDEPLayoutNew::SetDocument(CZovEdizDoc* document) {
    m_pDocument = document;
    m_ColumnList.SetDocument(document);
    m_RowList.SetDocument(document);
    m_DataList.SetDocument(document);
    m_CondList.SetDocument(document);
    m_OrCondList.SetDocument(document);
    m_TimeSpanList.SetDocument(document);
}

CZovEdizDoc* CQDEPLayoutNew::GetDocument() {
    return m_pDocument;
}

// The version to save with is passed down to the lists, so they and the layout agree on it.
// Setting it on the layout alone would leave the lists at their earlier version.
void CQDEPLayoutNew::SetSaveCatalogVersion(unsigned short version) {
    m_SaveCatalogVersion = version;
    m_DataList.SetSaveCatalogVersion(version);
    m_RowList.SetSaveCatalogVersion(version);
    m_ColumnList.SetSaveCatalogVersion(version);
    m_CondList.SetSaveCatalogVersion(version);
    m_OrCondList.SetSaveCatalogVersion(version);
    m_TimeSpanList.SetSaveCatalogVersion(version);
}

unsigned short CQDEPLayoutNew::GetSaveCatalogVersion() {
    return m_SaveCatalogVersion;
}
unsigned short CQDEPLayoutNew::GetLoadCatalogVersion() {
    return m_LoadCatalogVersion;
}
// Unlike the save version, this one is only remembered by the layout and is not passed on to the
// lists.
void CQDEPLayoutNew::SetLoadCatalogVersion(unsigned short version) {
    m_LoadCatalogVersion = version;
}

// ---- Options -----------------------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kRowCategoryBit = 0x4000;
constexpr std::uint32_t kColumnCategoryBit = 0x8000;
constexpr int kLastViewMode = 1;
constexpr int kLastExcelSource = 2;

// Changes one flag in place and leaves the other bits alone; any nonzero value of on sets it. From
// 0x4000, switching 0x8000 on gives 0xC000, and switching 0x4000 off after that gives 0x8000.
void SetBit(std::uint32_t& word, std::uint32_t bit, int on) {
    word = on != 0 ? (word | bit) : (word & ~bit);
}

} // namespace

unsigned long CQDEPLayoutNew::GetOptionInf() {
    return m_OptionInf;
}
unsigned short CQDEPLayoutNew::GetOptionInf2() {
    return m_OptionInf2;
}

// Replaces the whole word, including the two category bits, so SetOptionRowCategory and
// SetOptionColCategory have to be called after this to have an effect. The word is held in 32
// bits, and higher bits of a wider unsigned long are dropped. The time display type is set in the
// same call and has no setter of its own here.
void CQDEPLayoutNew::SetOptionInf(unsigned long word, unsigned short timeDisplayType) {
    m_OptionInf = static_cast<std::uint32_t>(word);
    m_TimeDisplayType = timeDisplayType;
}

void CQDEPLayoutNew::SetOptionInf2(unsigned short word) {
    m_OptionInf2 = word;
}
void CQDEPLayoutNew::SetOptionRowCategory(int on) {
    SetBit(m_OptionInf, kRowCategoryBit, on);
}
void CQDEPLayoutNew::SetOptionColCategory(int on) {
    SetBit(m_OptionInf, kColumnCategoryBit, on);
}
// The result is the masked bit itself, 0 or 0x4000 (16384), not 0 or 1. Callers should test it
// against zero; comparing it with 1 would never succeed. The column getter likewise gives 0 or
// 0x8000.
int CQDEPLayoutNew::GetOptionRowCategory() {
    return static_cast<int>(m_OptionInf & kRowCategoryBit);
}
int CQDEPLayoutNew::GetOptionColCategory() {
    return static_cast<int>(m_OptionInf & kColumnCategoryBit);
}
unsigned short CQDEPLayoutNew::GetTimeDisplayType() {
    return m_TimeDisplayType;
}
int CQDEPLayoutNew::GetLayoutType() {
    return m_LayoutType;
}
// The type also steers the queries below: 0 is the cross table, the one type with a column axis in
// GetTableItemCount, and IsDisplayAsCharacter takes its data type from a different source for it.
void CQDEPLayoutNew::SetLayoutType(int type) {
    m_LayoutType = type;
}
int CQDEPLayoutNew::GetCheckMode() {
    return m_CheckMode;
}
void CQDEPLayoutNew::SetCheckMode(int mode) {
    m_CheckMode = mode;
}

// The three values are stored as given, without a range check, so the caller answers for a valid
// month. Year and month are narrowed to 32 bits.
void CQDEPLayoutNew::SetTogetsu(int mode, long year, long month) {
    m_TogetsuMode = mode;
    m_TogetsuYear = static_cast<std::int32_t>(year);
    m_TogetsuMonth = static_cast<std::int32_t>(month);
}

// Each output is written without a null test, so all pointers must be valid. The same holds for
// the other getters here that return several values through pointers.
void CQDEPLayoutNew::GetTogetsu(int* mode, long* year, long* month) {
    *mode = m_TogetsuMode;
    *year = m_TogetsuYear;
    *month = m_TogetsuMonth;
}

void CQDEPLayoutNew::SetTojitsu(int mode, long year, long month, long day) {
    m_TojitsuMode = mode;
    m_TojitsuYear = static_cast<std::int32_t>(year);
    m_TojitsuMonth = static_cast<std::int32_t>(month);
    m_TojitsuDay = static_cast<std::int32_t>(day);
}

void CQDEPLayoutNew::GetTojitsu(int* mode, long* year, long* month, long* day) {
    *mode = m_TojitsuMode;
    *year = m_TojitsuYear;
    *month = m_TojitsuMonth;
    *day = m_TojitsuDay;
}

// A call replaces the earlier setting as a whole. The arrays are emptied before the Append,
// otherwise a second call with three labels would leave six. The sizes of labels and borders are
// not compared.
void CQDEPLayoutNew::SetABCOption(StringArray& labels, StringArray& borders, int kind, const LUMCString& text1,
                                  const LUMCString& text2, int value) {
    m_ABCList1.RemoveAll();
    m_ABCList2.RemoveAll();
    m_ABCList1.Append(labels);
    m_ABCList2.Append(borders);
    m_ABCKind = kind;
    m_ABCText1 = text1;
    m_ABCText2 = text2;
    m_ABCValue = value;
}

// Converts the MFC arguments into temporaries and leaves the storing to the engine overload, so
// the rules for replacing the old values live in one place.
void CQDEPLayoutNew::SetABCOption(CStringArray& labels, CStringArray& borders, int kind, const CString& text1,
                                  const CString& text2, int value) {
    StringArray engineLabels;
    StringArray engineBorders;
    MfcToLumc(labels, &engineLabels);
    MfcToLumc(borders, &engineBorders);
    SetABCOption(engineLabels, engineBorders, kind, MfcToLumc(text1), MfcToLumc(text2), value);
}

void CQDEPLayoutNew::GetABCOption(StringArray* labels, StringArray* borders, int* kind, LUMCString* text1,
                                  LUMCString* text2, int* value) {
    labels->RemoveAll();
    borders->RemoveAll();
    labels->Append(m_ABCList1);
    borders->Append(m_ABCList2);
    *kind = m_ABCKind;
    *text1 = m_ABCText1;
    *text2 = m_ABCText2;
    *value = m_ABCValue;
}

void CQDEPLayoutNew::GetABCOption(CStringArray* labels, CStringArray* borders, int* kind, CString* text1,
                                  CString* text2, int* value) {
    StringArray engineLabels;
    StringArray engineBorders;
    LUMCString engineText1;
    LUMCString engineText2;
    // The engine overload fills kind and value directly, as their types are the same on both
    // sides; only the arrays and texts need a detour through engine strings.
    GetABCOption(&engineLabels, &engineBorders, kind, &engineText1, &engineText2, value);
    labels->RemoveAll();
    borders->RemoveAll();
    LumcToMfc(engineLabels, labels);
    LumcToMfc(engineBorders, borders);
    LumcToMfc(engineText1, text1);
    LumcToMfc(engineText2, text2);
}

void CQDEPLayoutNew::SetTemplateOption(int first, int second, int third) {
    m_TemplateOption1 = first;
    m_TemplateOption2 = second;
    m_TemplateOption3 = third;
}

void CQDEPLayoutNew::GetTemplateOption(int* first, int* second, int* third) {
    *first = m_TemplateOption1;
    *second = m_TemplateOption2;
    *third = m_TemplateOption3;
}

void CQDEPLayoutNew::SetHugeMasterOption(int first, int second) {
    m_HugeMasterOption1 = first;
    m_HugeMasterOption2 = second;
}

void CQDEPLayoutNew::GetHugeMasterOption(int* first, int* second) {
    *first = m_HugeMasterOption1;
    *second = m_HugeMasterOption2;
}

int CQDEPLayoutNew::GetRelaxColnumOption() {
    return m_RelaxColnumOption;
}
void CQDEPLayoutNew::SetRelaxColnumOption(int option) {
    m_RelaxColnumOption = option;
}

// Accepts 0 and 1. Any other mode returns false and leaves the current one in place, so a failed
// call needs no undoing.
bool CQDEPLayoutNew::SetViewMode(int mode) {
    if (mode < 0 || mode > kLastViewMode) {
        return false;
    }
    m_ViewMode = mode;
    return true;
}

int CQDEPLayoutNew::GetViewMode() {
    return m_ViewMode;
}

// Follows the same rule as SetViewMode, with 0, 1 and 2 as the accepted values.
bool CQDEPLayoutNew::SetExcelSource(int source) {
    if (source < 0 || source > kLastExcelSource) {
        return false;
    }
    m_ExcelSource = source;
    return true;
}

int CQDEPLayoutNew::GetExcelSource() {
    return m_ExcelSource;
}

// ---- Texts -------------------------------------------------------------------------------------------

void CQDEPLayoutNew::SetNullString(LUMCString text) {
    m_NullString = text;
}
void CQDEPLayoutNew::SetNullString(CString text) {
    SetNullString(MfcToLumc(text));
}
// The caller receives a pointer taken from the member string rather than a text of its own. It
// should be copied if it is needed after the null text changes or the layout is destroyed.
// GetHeadingString works the same way, while GetCommentString returns a string by value.
void CQDEPLayoutNew::GetNullString(const char** text) {
    *text = m_NullString;
}
void CQDEPLayoutNew::SetHeadingString(LUMCString text) {
    m_HeadingString = text;
}
void CQDEPLayoutNew::GetHeadingString(const char** text) {
    *text = m_HeadingString;
}
void CQDEPLayoutNew::SetCommentString(LUMCString text) {
    m_CommentString = text;
}
LUMCString CQDEPLayoutNew::GetCommentString() {
    return m_CommentString;
}

// Table ids and sentences belong together by position: sentence i goes with id i. Their sizes are
// not compared here, so arrays of different length are stored as they are.
void CQDEPLayoutNew::SetHintSentence(StringArray& tableIds, StringArray& sentences) {
    m_HintTableIds.RemoveAll();
    m_HintSentences.RemoveAll();
    m_HintTableIds.Append(tableIds);
    m_HintSentences.Append(sentences);
}

void CQDEPLayoutNew::SetHintSentence(CStringArray& tableIds, CStringArray& sentences) {
    StringArray engineTableIds;
    StringArray engineSentences;
    MfcToLumc(tableIds, &engineTableIds);
    MfcToLumc(sentences, &engineSentences);
    SetHintSentence(engineTableIds, engineSentences);
}

// Returns the number of table ids, not of sentences, and hands both arrays over in their stored
// lengths. A caller that indexes the sentences by this count has to check their size, which the
// MFC overload below avoids by resizing.
int CQDEPLayoutNew::GetHintSentence(StringArray* tableIds, StringArray* sentences) {
    tableIds->RemoveAll();
    sentences->RemoveAll();
    tableIds->Append(m_HintTableIds);
    sentences->Append(m_HintSentences);
    return tableIds->GetSize();
}

// Both outputs are sized to the number of table ids: a sentence array read short from a file gives
// empty sentences rather than fewer elements than ids.
int CQDEPLayoutNew::GetHintSentence(CStringArray* tableIds, CStringArray* sentences) {
    StringArray engineTableIds;
    StringArray engineSentences;
    const int count = GetHintSentence(&engineTableIds, &engineSentences);
    // With three ids and two sentences the third sentence becomes empty; with two ids and three
    // sentences the last one is cut off. Only the temporary is resized, the layout keeps its
    // arrays.
    engineSentences.SetSize(count);
    LumcToMfc(engineTableIds, tableIds);
    LumcToMfc(engineSentences, sentences);
    return tableIds->GetSize();
}

// ---- Cells of an axis --------------------------------------------------------------------------------

namespace {

// The entry of a condition list at a clamped index: a data item (kind 0) or a display column (kind 1);
// both null for an empty list or an entry of another kind.
struct CondEntry {
    // CondEntryAt sets at most one of these two pointers, so callers may test them in either
    // order. Neither object is owned by the entry.
    CQDELDataDetailObjectNew* item = nullptr;
    CQDELDisprayColObjectNew* column = nullptr;
};

CondEntry CondEntryAt(CQDEPCondListNew& list, int index) {
    CZovedizObject* object = nullptr;
    int kind = 0;
    list.GetObjectA(index, &object, &kind);
    CondEntry entry;
    // This has to be tested before the kind: kind starts at 0, which is also the data item kind,
    // so for an empty list the kind alone would look like a data item.
    if (object == nullptr) {
        return entry;
    }
    // The casts are unchecked and rely on the kind the list reports with the object. A new kind in
    // the condition list falls through both branches and yields an empty entry until it is handled
    // here.
    if (kind == static_cast<int>(CQDEPCondListNew::kKindDataItem)) {
        entry.item = static_cast<CQDELDataDetailObjectNew*>(object);
    } else if (kind == static_cast<int>(CQDEPCondListNew::kKindDisplay)) {
        entry.column = static_cast<CQDELDisprayColObjectNew*>(object);
    }
    return entry;
}

// The display column of a head axis (column or row), null for another axis or an empty list.
CQDELDisprayColObjectNew* HeadEntry(CQDEPColumnListNew& columns, CQDEPRowListNew& rows, COLTYPE type, int index) {
    CQDELDisprayColObjectNew* column = nullptr;
    if (type == COLTYPE_COLUMN) {
        columns.GetObjectA(index, &column);
    } else if (type == COLTYPE_ROW) {
        rows.GetObjectA(index, &column);
    }
    return column;
}

CQDELDataDetailObjectNew* DataEntry(CQDEPDataListNew& list, int index) {
    CQDELDataDetailObjectNew* item = nullptr;
    list.GetObjectA(index, &item);
    return item;
}

} // namespace

// The axis decides which list is asked, and an index without an entry is ignored silently.
// HeadEntry gives null for the data and condition axes, which is why it can be tried first for
// every type; an empty head list ends without a change, as neither later branch matches its type.
void CQDEPLayoutNew::SetMaxCellLength(COLTYPE type, int index, unsigned short length) {
    if (CQDELDisprayColObjectNew* column = HeadEntry(m_ColumnList, m_RowList, type, index)) {
        column->SetMaxCellLength(length);
    } else if (type == COLTYPE_DATA) {
        if (CQDELDataDetailObjectNew* item = DataEntry(m_DataList, index)) {
            item->SetMaxCellLength(length);
        }
    } else if (type == COLTYPE_COND) {
        const CondEntry entry = CondEntryAt(m_CondList, index);
        if (entry.item != nullptr) {
            entry.item->SetMaxCellLength(length);
        } else if (entry.column != nullptr) {
            entry.column->SetMaxCellLength(length);
        }
    }
}

// Mirrors SetMaxCellLength. The 0 for a missing entry is also the value ResetMaxCellLength stores,
// so a caller cannot tell the two apart.
unsigned short CQDEPLayoutNew::GetMaxCellLength(COLTYPE type, int index) {
    if (CQDELDisprayColObjectNew* column = HeadEntry(m_ColumnList, m_RowList, type, index)) {
        return column->GetMaxCellLength();
    }
    if (type == COLTYPE_DATA) {
        CQDELDataDetailObjectNew* item = DataEntry(m_DataList, index);
        return item != nullptr ? item->GetMaxCellLength() : 0;
    }
    if (type == COLTYPE_COND) {
        const CondEntry entry = CondEntryAt(m_CondList, index);
        if (entry.item != nullptr) {
            return entry.item->GetMaxCellLength();
        }
        if (entry.column != nullptr) {
            return entry.column->GetMaxCellLength();
        }
    }
    return 0;
}

void CQDEPLayoutNew::ResetMaxCellLength() {
    for (COLTYPE type : {COLTYPE_COLUMN, COLTYPE_ROW, COLTYPE_DATA, COLTYPE_COND}) {
        // The lists are counted directly instead of through GetTableItemCount, which reports 0
        // columns when the layout type is not 0. In this way column entries are reset too while
        // the table shows no column axis.
        const int count = type == COLTYPE_COLUMN ? m_ColumnList.GetCount()
                          : type == COLTYPE_ROW  ? m_RowList.GetCount()
                          : type == COLTYPE_DATA ? m_DataList.GetCount()
                                                 : m_CondList.GetCount();
        for (int i = 0; i < count; ++i) {
            SetMaxCellLength(type, i, 0);
        }
    }
}

int CQDEPLayoutNew::GetTableItemCount(COLTYPE type) {
    switch (type) {
    case COLTYPE_COLUMN:
        // Only a cross table has a column axis to lay out.
        return m_LayoutType == 0 ? m_ColumnList.GetCount() : 0;
    case COLTYPE_ROW:
        return m_RowList.GetCount();
    case COLTYPE_DATA:
        return m_DataList.GetCount();
    case COLTYPE_COND:
        return m_CondList.GetCount();
    }
    // Reached for an axis outside the four cases, which therefore counts as having no items.
    return 0;
}

// The text is written only when an entry is found. For an empty list, another axis or a condition
// entry of another kind the output keeps its old value, so the caller should set it beforehand.
void CQDEPLayoutNew::GetTableItem(COLTYPE type, int index, const char** text) {
    if (CQDELDisprayColObjectNew* column = HeadEntry(m_ColumnList, m_RowList, type, index)) {
        column->GetText(text);
    } else if (type == COLTYPE_DATA) {
        if (CQDELDataDetailObjectNew* item = DataEntry(m_DataList, index)) {
            item->GetText(text);
        }
    } else if (type == COLTYPE_COND) {
        const CondEntry entry = CondEntryAt(m_CondList, index);
        if (entry.item != nullptr) {
            entry.item->GetText(text);
        } else if (entry.column != nullptr) {
            entry.column->GetText(text);
        }
    }
}

// Widths exist here for the column, row and data axes only; a condition entry gives 0, as does a
// missing one. The value is cut to a whole number by the cast.
int CQDEPLayoutNew::GetTableDispWidth(COLTYPE type, int index) {
    if (CQDELDisprayColObjectNew* column = HeadEntry(m_ColumnList, m_RowList, type, index)) {
        return static_cast<int>(column->GetWidth());
    }
    if (type == COLTYPE_DATA) {
        CQDELDataDetailObjectNew* item = DataEntry(m_DataList, index);
        return item != nullptr ? static_cast<int>(item->GetWidth()) : 0;
    }
    return 0;
}

// Only a head entry with a control point has an id to give. In the other cases, data and condition
// axes included, the output stays untouched, so the caller needs a starting value to recognize
// them.
void CQDEPLayoutNew::GetControlID(COLTYPE type, int index, unsigned long* id) {
    CQDELDisprayColObjectNew* column = HeadEntry(m_ColumnList, m_RowList, type, index);
    if (column != nullptr && column->GetAdmitOb() != nullptr) {
        *id = column->GetAdmitOb()->GetViewPointId();
    }
}

namespace {

constexpr int kMaskModeNotMasked = 2;

int PointMaskMode(CQDELDisprayColObjectNew* column, CZovEdizSession* session) {
    // A display column may carry no control point, and then there is nothing to ask for a mask.
    // The null test on the column also lets callers pass the result of HeadEntry or a condition
    // entry without checking it.
    if (column == nullptr || column->GetAdmitOb() == nullptr) {
        return kMaskModeNotMasked;
    }
    return column->GetAdmitOb()->GetMaskMode(session);
}

} // namespace

// Returns the mode of the object behind the cell, or 2 when there is no such object or the axis is
// unknown. The layout's own session is passed along, so the layout should be bound before this is
// called.
int CQDEPLayoutNew::GetDataMaskMode(COLTYPE type, unsigned int index) {
    const int position = static_cast<int>(index);
    if (type == COLTYPE_COLUMN || type == COLTYPE_ROW) {
        return PointMaskMode(HeadEntry(m_ColumnList, m_RowList, type, position), m_pSession);
    }
    if (type == COLTYPE_DATA) {
        CQDELDataDetailObjectNew* item = DataEntry(m_DataList, position);
        return item != nullptr ? item->GetMaskMode(m_pSession) : kMaskModeNotMasked;
    }
    if (type == COLTYPE_COND) {
        // A condition cell is never masked; its entry's mode is still decided, as the heads' are.
        const CondEntry entry = CondEntryAt(m_CondList, position);
        if (entry.item != nullptr) {
            entry.item->GetMaskMode(m_pSession);
        } else {
            PointMaskMode(entry.column, m_pSession);
        }
    }
    return kMaskModeNotMasked;
}

// Goes through the column, row and data entries and calls GetMaskMode on each for the call's own
// effect; the modes are dropped and the result is 1 whatever they are. Conditions are not visited
// here, their modes are asked for through GetDataMaskMode.
int CQDEPLayoutNew::CheckMaskModeAll() {
    for (int i = 0; i < m_ColumnList.GetCount(); ++i) {
        PointMaskMode(HeadEntry(m_ColumnList, m_RowList, COLTYPE_COLUMN, i), m_pSession);
    }
    for (int i = 0; i < m_RowList.GetCount(); ++i) {
        PointMaskMode(HeadEntry(m_ColumnList, m_RowList, COLTYPE_ROW, i), m_pSession);
    }
    for (int i = 0; i < m_DataList.GetCount(); ++i) {
        DataEntry(m_DataList, i)->GetMaskMode(m_pSession);
    }
    return 1;
}

namespace {

// Data types 1..5 are the numeric ones; 0 and the date and character types above 5 show as text.
bool IsCharacterType(unsigned int type) {
    return type == 0 || type > 5;
}

} // namespace

// Answers 1 for text and 0 for a number, and also 0 when the data list has no entry. In a cross
// table an item with a nonzero abc form counts as text before its type is looked at.
int CQDEPLayoutNew::IsDisplayAsCharacter(int index) {
    CQDELDataDetailObjectNew* item = DataEntry(m_DataList, index);
    if (item == nullptr) {
        return 0;
    }
    int accumulate = 0;
    int ratio = 0;
    int abc = 0;
    // Only abc matters here; the other two variables exist because the call fills all three.
    item->GetORForm(&accumulate, &ratio, &abc);
    if (m_LayoutType == 0 && abc != 0) {
        return 1;
    }
    unsigned int type = 0;
    // A cross table is judged by the result type from GetAccuracy, other layouts by the item's
    // original data type. Either way type 3 gives 0, while 0 and 6 give 1. The digits and places
    // are read but not used.
    if (m_LayoutType == 0) {
        unsigned short resultType = 0;
        unsigned short digits = 0;
        unsigned short places = 0;
        item->GetAccuracy(&resultType, &digits, &places);
        type = resultType;
    } else {
        type = item->GetDataTypeOriginal();
    }
    return IsCharacterType(type) ? 1 : 0;
}

int CQDEPLayoutNew::GetComma(int index) {
    CQDELDataDetailObjectNew* item = DataEntry(m_DataList, index);
    return item != nullptr ? item->GetComma() : 0;
}

// ---- Periods and record dates within a dimension -----------------------------------------------------

namespace {

// The period copies ask for this type in addition to the class of the point, so a time point
// object of another type is left out as source or linked point.
constexpr unsigned short kTimePointType = 6;

// The control points chained to the start by its parent links, then by its child links, each once
// and the start left out. The links come from a file: one that leads back to a point already met
// ends its walk instead of circling.
std::vector<CQDELAdminPointObjectNew*> DimensionOf(CQDELAdminPointObjectNew* start) {
    // The start is put in first so that both walks recognize it and stop if a link leads back. For
    // a point B with parent A and child C the list grows to B, A, C and the result is A, C.
    std::vector<CQDELAdminPointObjectNew*> met{start};
    const auto seen = [&met](CQDELAdminPointObjectNew* point) {
        return std::find(met.begin(), met.end(), point) != met.end();
    };
    for (CQDELAdminPointObjectNew* p = start->GetParentViewPoint(); p != nullptr && !seen(p);
         p = p->GetParentViewPoint()) {
        met.push_back(p);
    }
    // Shares the list of met points with the parent walk. If A and B name each other as both
    // parent and child, starting at A the first walk adds B and stops at A, and this one stops at
    // once on B, so B is returned once.
    for (CQDELAdminPointObjectNew* p = start->GetChildViewPoint(); p != nullptr && !seen(p);
         p = p->GetChildViewPoint()) {
        met.push_back(p);
    }
    // The start can be removed only now, since both walks needed it in the list. It is still the
    // first element because points are only added at the end.
    met.erase(met.begin());
    return met;
}

// Gives one direct neighbour: the parent if there is one, else the child, else null. The copies
// towards a point use it, whereas the copies away from a point reach the whole chain through
// DimensionOf.
CQDELAdminPointObjectNew* LinkedPoint(CQDELAdminPointObjectNew* point) {
    return point->GetParentViewPoint() != nullptr ? point->GetParentViewPoint() : point->GetChildViewPoint();
}

} // namespace

int CQDEPLayoutNew::CopyPeriodToOthersInDimFrom(int* rc, CQDELAdminPointObjectNew* source) {
    auto* timeSource = dynamic_cast<CQDELTimePointObjectNew*>(source);
    // A null source ends here too, because the cast then gives null and the second test is
    // skipped. The return is 1, nothing to copy, and rc is not written, so the caller should go by
    // the return value first.
    if (timeSource == nullptr || source->GetType() != kTimePointType) {
        return 1;
    }
    for (CQDELAdminPointObjectNew* point : DimensionOf(source)) {
        // Only a time point holds a period; another point in the chain has none to take.
        if (auto* timePoint = dynamic_cast<CQDELTimePointObjectNew*>(point)) {
            timePoint->CopyPeriodFrom(rc, *timeSource);
            // The first failure ends the loop with 0 and leaves its code in rc. Points handled
            // before it keep the period they received; there is no rollback.
            if (*rc != 1) {
                return 0;
            }
        }
    }
    return 1;
}

int CQDEPLayoutNew::CopyPeriodFromOthersInDimTo(int* rc, CQDELAdminPointObjectNew* target) {
    auto* timeTarget = dynamic_cast<CQDELTimePointObjectNew*>(target);
    if (timeTarget == nullptr || target->GetType() != kTimePointType) {
        return 1;
    }
    // The neighbour may be null or no time point; the cast turns both into null. A parent of
    // another kind is not skipped in favour of the child, so the target then simply keeps its
    // period.
    auto* linked = dynamic_cast<CQDELTimePointObjectNew*>(LinkedPoint(target));
    if (linked == nullptr || linked->GetType() != kTimePointType) {
        return 1;
    }
    timeTarget->CopyPeriodFrom(rc, *linked);
    return *rc == 1 ? 1 : 0;
}

// Applies to control points of every type, not just time points. The source is used without a null
// test and must exist.
int CQDEPLayoutNew::CopyRecordDateToOthersInDimFrom(CQDELAdminPointObjectNew* source) {
    int year = 0;
    int month = 0;
    int day = 0;
    source->GetRecordDate(&year, &month, &day, 0);
    // Year 0 stands for no record date. Stopping here keeps the other points' dates from being
    // overwritten with nothing.
    if (year == 0) {
        return 1;
    }
    for (CQDELAdminPointObjectNew* point : DimensionOf(source)) {
        point->SetRecordDate(year, month, day);
    }
    return 1;
}

// Takes the date from one neighbour, the parent before the child, and sets it as read. Without a
// neighbour the target keeps its own date; the result is 1 in both cases.
int CQDEPLayoutNew::CopyRecordDateFromOthersInDimTo(CQDELAdminPointObjectNew* target) {
    CQDELAdminPointObjectNew* linked = LinkedPoint(target);
    if (linked == nullptr) {
        return 1;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    linked->GetRecordDate(&year, &month, &day, 0);
    target->SetRecordDate(year, month, day);
    return 1;
}

namespace {

// Compares addresses, so another object with the same contents is not found. The array must not be
// null.
bool Holds(LUMCArray<void*, void*>* points, CQDELAdminPointObjectNew* point) {
    return std::find(points->begin(), points->end(), static_cast<void*>(point)) != points->end();
}

} // namespace

// Tells which list holds the point: 2 for columns, 1 for rows, 3 for conditions, -1 for none of
// them. The first match wins, so a point found in both the columns and the conditions gives 2. The
// data, or-condition and time span lists are not searched.
int CQDEPLayoutNew::GetLocateAPO(CQDELAdminPointObjectNew* point) {
    if (Holds(m_ColumnList.GetAdminPointArray(), point)) {
        return 2;
    }
    if (Holds(m_RowList.GetAdminPointArray(), point)) {
        return 1;
    }
    if (Holds(m_CondList.GetAdminPointArray(), point)) {
        return 3;
    }
    return -1;
}
