// CQDELDataDetailObjectNew: the two conditions of a data item (before aggregation and the having
// condition after it), their completion from the dictionary on first use, the condition true/false
// mode and the required-condition flag, and the one-line texts of both conditions that the report's
// foot and the AND/OR leaves show.
//
// A condition is a set of type bits (1 NOT NULL, which excludes the others; 2 the range of two bounds;
// 4 the character-value list; 8 NULL; 16, for the having condition only, "no condition"), the two
// bounds with their operator codes and the list with its kind. Condition type 0 means "not yet
// known": the first getter that needs it asks the dictionary for the column (its data type, default
// method and sizes) and takes the range for a number, the list for a text.
#include <cstdint>
#include <string>

#include "callframe.h"
#include "cond_truefalse.h"
#include "display_text.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "objects/datadetailobject.h"
#include "serveraccess/getinfo.h"
#include "session/apiresource.h"
#include "session/session.h"

namespace {

constexpr uint16_t kOrFormBits = 0x0E00;
constexpr uint16_t kUnknown16 = 65535;

// Condition type bits.
constexpr uint16_t kNotNull = 1;
constexpr uint16_t kRange = 2;
constexpr uint16_t kList = 4;
constexpr uint16_t kNull = 8;
constexpr uint16_t kNoHaving = 16;

// The getters that complete an item on first use; each has its row of what it sets.
constexpr int kUseDetail = 0;        // GetDataDetail, the bounds
constexpr int kUseDetailNumbers = 1; // GetDataDetail, method and sizes: a failure zeroes the sizes
constexpr int kUseConditionType = 2; // GetConditionType: the method only when still unknown
constexpr int kUseHaving = 3;        // GetDataDetailHaving: the dictionary's method, type bits 16

// Methods a character column takes on first use: FREQ(*) on a text database, else MAX.
constexpr uint16_t kTextDatabase = 8;
constexpr uint16_t kFreqForm = 263;
constexpr uint16_t kMaxForm = 259;

bool IsCharacterType(unsigned dataType) {
    return dataType >= 6 && dataType <= 9;
}

// The method code of a form word, without the OR-form flags.
uint16_t MethodOf(uint16_t form) {
    return static_cast<uint16_t>(form & ~kOrFormBits);
}

// `form`'s method code in `stored`, whose OR-form flags stay.
uint16_t WithMethod(uint16_t stored, uint16_t form) {
    return static_cast<uint16_t>((stored & kOrFormBits) | MethodOf(form));
}

// The condition type word of the four (five) flags: NOT NULL, and for the having condition "none",
// stand alone; the others add up.
uint16_t TypeBits(int notNull, int range, int list, int null) {
    if (notNull != 0)
        return kNotNull;
    return static_cast<uint16_t>((range != 0 ? kRange : 0) | (list != 0 ? kList : 0) | (null != 0 ? kNull : 0));
}

// The range of the two bounds as the texts show it: the first bound's codes 1 and 2 put the value in
// front of the item ("100<= "), 3 and 4 behind it (" <=100"); the second bound's are read the other
// way round. Any other code is no bound.
std::string RangeFragment(const std::string& value1, uint16_t op1, const std::string& value2, uint16_t op2) {
    const auto upperOfSecond = [&]() -> std::string {
        if (op2 == 1)
            return " <=" + value2;
        if (op2 == 2)
            return " <" + value2;
        return {};
    };
    const auto lowerOfSecond = [&]() -> std::string {
        if (op2 == 3)
            return value2 + "< " + ", ";
        if (op2 == 4)
            return value2 + "<= " + ", ";
        return {};
    };
    switch (op1) {
    case 1:
        return value1 + "<= " + upperOfSecond() + ", ";
    case 2:
        return value1 + "< " + upperOfSecond() + ", ";
    case 3:
        return " <=" + value1 + ", " + lowerOfSecond();
    case 4:
        return " <" + value1 + ", " + lowerOfSecond();
    default:
        if (op2 == 1 || op2 == 2)
            return upperOfSecond() + ", ";
        return lowerOfSecond();
    }
}

// The marks round a character-value list of each kind.
struct ListMarks {
    const char* opening;
    const char* closing;
};

ListMarks MarksOf(uint16_t kind) {
    switch (kind) {
    case 1:
        return {"( ", " )*, "};
    case 2:
        return {"*( ", " )*, "};
    case 3:
        return {"*( ", " ), "};
    case 4:
    case 9:
        return {"", ", "};
    case 5:
        return {"NOT ( ", " )*, "};
    case 6:
        return {"NOT *( ", " )*, "};
    case 7:
        return {"NOT *( ", " ), "};
    case 8:
    case 10:
        return {"NOT ( ", " ), "};
    default:
        return {"", ""};
    }
}

// One trailing blank, then one trailing comma, off the end of `text`.
void TrimTail(std::string* text) {
    if (!text->empty() && text->back() == ' ')
        text->pop_back();
    if (!text->empty() && text->back() == ',')
        text->pop_back();
}

// Appends the list (last value first) in the marks of its kind to `text`.
void AppendList(std::string* text, uint16_t kind, const CDataItem::PointerArray& values) {
    const ListMarks marks = MarksOf(kind);
    *text += marks.opening;
    for (void* value : values)
        *text += static_cast<const LUMCString*>(value)->bytes() + ", ";
    TrimTail(text);
    *text += marks.closing;
}

// The finished display text: trimmed, then shortened to `maxLength` bytes.
void StoreDisplayText(std::string text, int maxLength, LUMCString* out) {
    TrimTail(&text);
    *out = lumo::CutDisplayText(LUMCString(std::move(text)), maxLength);
}

// Pointers to the values of `list`, last value first, into `out` (emptied first).
int PointersLastFirst(CDataItem::StringArray& list, CDataItem::PointerArray* out) {
    out->RemoveAll();
    for (int i = list.GetSize() - 1; i >= 0; --i)
        out->Add(&list.GetAt(i));
    return list.GetSize();
}

// A copy of `list` in stored order into `out` (emptied first); the count.
int StringsInOrder(const CDataItem::StringArray& list, CDataItem::StringArray* out) {
    if (out == &list)
        return list.GetSize();
    out->RemoveAll();
    out->Append(list);
    return list.GetSize();
}

} // namespace

// ---- First use ----------------------------------------------------------------------------------

// A failure keeps the item id, the table id and the data kind: emptying them would make every later
// query of the item fail and let the next save write an item without its identity. The method is kept
// as well (it is unknown, 0, whenever the bounds ask; the condition type asks with a method the user
// may have chosen). The sizes say "unknown" in the form the asking getter gives them.
int CQDELDataDetailObjectNew::CompleteFromDictionary(int use) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::CompleteFromDictionary");
    unsigned int dataType = 0;
    unsigned int method = 0;
    uint32_t position = 0;
    uint32_t place = 0;
    const int result = m_pSession != nullptr
                           ? CQDEIGetInfo().GetDataColInfo(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), m_strID,
                                                           m_strTID, &dataType, &method, &position, &place)
                           : 0;
    if (result == 0) {
        const uint16_t unknownSize = use == kUseDetail || use == kUseHaving ? kUnknown16 : 0;
        m_nPosition = unknownSize;
        m_nPlace = unknownSize;
        if (use == kUseConditionType)
            m_nCondType = 0;
        return 0;
    }
    m_nDataTypeOriginal = static_cast<uint16_t>(dataType);
    m_nPosition = static_cast<uint16_t>(position);
    m_nPlace = static_cast<uint16_t>(place);
    if (use == kUseHaving) {
        m_nForm = WithMethod(m_nForm, static_cast<uint16_t>(method));
        m_nCondType = kNoHaving;
        return 1;
    }
    const bool character = IsCharacterType(dataType);
    if (use != kUseConditionType || MethodOf(m_nForm) == 0) {
        const uint16_t form = !character                                ? static_cast<uint16_t>(method)
                              : (m_dwDBType & 0xFFFFu) == kTextDatabase ? kFreqForm
                                                                        : kMaxForm;
        m_nForm = WithMethod(m_nForm, form);
    }
    m_nCondType = character ? kList : kRange;
    return 1;
}

// ---- The condition before aggregation -----------------------------------------------------------

void CQDELDataDetailObjectNew::SetConditionType(int notNull, int range, int list, int null) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::SetConditionType");
    m_nCondType = TypeBits(notNull, range, list, null);
}

int CQDELDataDetailObjectNew::GetConditionType(int* notNull, int* range, int* list, int* null) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetConditionType");
    if (m_nCondType == 0 && CompleteFromDictionary(kUseConditionType) == 0)
        return 0;
    *notNull = m_nCondType & kNotNull;
    *range = m_nCondType & kRange;
    *list = m_nCondType & kList;
    *null = m_nCondType & kNull;
    return 1;
}

void CQDELDataDetailObjectNew::SetDataDetail(unsigned short form, LUMCString& value1, unsigned short op1,
                                             LUMCString& value2, unsigned short op2) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::SetDataDetail(LUMMFC)");
    m_nForm = WithMethod(m_nForm, form);
    m_strCondValue1 = value1;
    m_nCondOp1 = op1;
    m_strCondValue2 = value2;
    m_nCondOp2 = op2;
}

void CQDELDataDetailObjectNew::SetDataDetail(unsigned short form, CString& value1, unsigned short op1, CString& value2,
                                             unsigned short op2) {
    CDataItem::SetDataDetail(form, value1, op1, value2, op2);
}

void CQDELDataDetailObjectNew::SetDataDetail(unsigned short& kind, StringArray& values) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::SetDataDetail(LUMMFC)");
    m_nCharDataKind = kind;
    StringsInOrder(values, &m_arrCharData);
}

void CQDELDataDetailObjectNew::SetDataDetail(unsigned short& kind, CStringArray& values) {
    CDataItem::SetDataDetail(kind, values);
}

int CQDELDataDetailObjectNew::GetDataDetail(unsigned short& form, LUMCString& value1, unsigned short& op1,
                                            LUMCString& value2, unsigned short& op2) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetDataDetail(LUMMFC)");
    if (MethodOf(m_nForm) == 0 && CompleteFromDictionary(kUseDetail) == 0)
        return 0;
    form = MethodOf(m_nForm);
    value1 = m_strCondValue1;
    op1 = m_nCondOp1;
    value2 = m_strCondValue2;
    op2 = m_nCondOp2;
    return 1;
}

int CQDELDataDetailObjectNew::GetDataDetail(unsigned short& form, CString& value1, unsigned short& op1, CString& value2,
                                            unsigned short& op2) {
    return CDataItem::GetDataDetail(form, value1, op1, value2, op2);
}

int CQDELDataDetailObjectNew::GetDataDetail(unsigned short* form, unsigned short* second, unsigned short* position) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetDataDetail");
    if (MethodOf(m_nForm) == 0 && CompleteFromDictionary(kUseDetailNumbers) == 0)
        return 0;
    *form = MethodOf(m_nForm);
    *position = m_nPosition;
    *second = m_nAccuracy[2] != 0 ? m_nAccuracy[2] : m_nPlace;
    return 1;
}

int CQDELDataDetailObjectNew::GetDataDetail(unsigned short* kind, PointerArray* values) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetDataDetail(LUMMFC)");
    *kind = m_nCharDataKind;
    return PointersLastFirst(m_arrCharData, values);
}

int CQDELDataDetailObjectNew::GetDataDetail(unsigned short* kind, CPtrArray* values) {
    PointerArray pointers;
    const int count = GetDataDetail(kind, &pointers);
    LumcToMfc(pointers, values);
    return count;
}

unsigned short CQDELDataDetailObjectNew::GetCharDataKind() {
    return m_nCharDataKind;
}

int CQDELDataDetailObjectNew::GetCharDataString(StringArray* values) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetCharDataString");
    return StringsInOrder(m_arrCharData, values);
}

// ---- The having condition -----------------------------------------------------------------------

void CQDELDataDetailObjectNew::SetConditionTypeHaving(int notNull, int range, int list, int null, int none) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::SetConditionTypeHaving");
    m_nCondTypeHaving = none != 0 ? kNoHaving : TypeBits(notNull, range, list, null);
}

// A having condition that was never set is "none".
int CQDELDataDetailObjectNew::GetConditionTypeHaving(int* notNull, int* range, int* list, int* null, int* none) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetConditionTypeHaving");
    if (m_nCondTypeHaving == 0)
        m_nCondTypeHaving = kNoHaving;
    *notNull = m_nCondTypeHaving & kNotNull;
    *range = m_nCondTypeHaving & kRange;
    *list = m_nCondTypeHaving & kList;
    *null = m_nCondTypeHaving & kNull;
    *none = m_nCondTypeHaving & kNoHaving;
    return 1;
}

void CQDELDataDetailObjectNew::SetDataDetailHaving(unsigned short form, LUMCString& value1, unsigned short op1,
                                                   LUMCString& value2, unsigned short op2) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::SetDataDetailHaving(LUMMFC)");
    m_nForm = WithMethod(m_nForm, form);
    m_strHavingValue1 = value1;
    m_nHavingOp1 = op1;
    m_strHavingValue2 = value2;
    m_nHavingOp2 = op2;
}

void CQDELDataDetailObjectNew::SetDataDetailHaving(unsigned short form, CString& value1, unsigned short op1,
                                                   CString& value2, unsigned short op2) {
    LUMCString engineValue1 = MfcToLumc(value1);
    LUMCString engineValue2 = MfcToLumc(value2);
    SetDataDetailHaving(form, engineValue1, op1, engineValue2, op2);
}

void CQDELDataDetailObjectNew::SetDataDetailHaving(unsigned short& kind, StringArray& values) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::SetDataDetailHaving(LUMMFC)");
    m_nCharDataKindHaving = kind;
    StringsInOrder(values, &m_arrCharDataHaving);
}

void CQDELDataDetailObjectNew::SetDataDetailHaving(unsigned short& kind, CStringArray& values) {
    StringArray engineValues;
    MfcToLumc(values, &engineValues);
    SetDataDetailHaving(kind, engineValues);
}

int CQDELDataDetailObjectNew::GetDataDetailHaving(unsigned short& form, LUMCString& value1, unsigned short& op1,
                                                  LUMCString& value2, unsigned short& op2) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetDataDetailHaving(LUMMFC)");
    if (MethodOf(m_nForm) == 0 && CompleteFromDictionary(kUseHaving) == 0)
        return 0;
    form = MethodOf(m_nForm);
    value1 = m_strHavingValue1;
    op1 = m_nHavingOp1;
    value2 = m_strHavingValue2;
    op2 = m_nHavingOp2;
    return 1;
}

int CQDELDataDetailObjectNew::GetDataDetailHaving(unsigned short& form, CString& value1, unsigned short& op1,
                                                  CString& value2, unsigned short& op2) {
    LUMCString engineValue1;
    LUMCString engineValue2;
    const int result = GetDataDetailHaving(form, engineValue1, op1, engineValue2, op2);
    LumcToMfc(engineValue1, &value1);
    LumcToMfc(engineValue2, &value2);
    return result;
}

int CQDELDataDetailObjectNew::GetDataDetailHaving(unsigned short* kind, PointerArray* values) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetDataDetailHaving(LUMMFC)");
    *kind = m_nCharDataKindHaving;
    return PointersLastFirst(m_arrCharDataHaving, values);
}

int CQDELDataDetailObjectNew::GetDataDetailHaving(unsigned short* kind, CPtrArray* values) {
    PointerArray pointers;
    const int count = GetDataDetailHaving(kind, &pointers);
    LumcToMfc(pointers, values);
    return count;
}

unsigned short CQDELDataDetailObjectNew::GetCharDataKindHaving() {
    return m_nCharDataKindHaving;
}

int CQDELDataDetailObjectNew::GetCharDataStringHaving(StringArray* values) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetCharDataStringHaving");
    return StringsInOrder(m_arrCharDataHaving, values);
}

void CQDELDataDetailObjectNew::SetIsHaving(int having) {
    m_iIsHaving = having;
}

int CQDELDataDetailObjectNew::GetIsHaving() {
    return m_iIsHaving;
}

// ---- The true/false mode and the required flag --------------------------------------------------

// Without a session the mode is refused, as for a control point.
void CQDELDataDetailObjectNew::SetCondTrueFalse(int mode) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::SetCondTrueFalse");
    lumo::ApiFrame frame(this, lumo::kDiSetCondTrueFalse);
    frame.Enter("iTrueFalse = %d", mode);
    lumo::StepCondTrueFalse(m_pSession, mode, m_iCond_TrueFalse, m_iCond_TrueFalseSaved,
                            [this] { return GetCondTrueFalse(); });
    frame.Exit("iTrueFalse = %d", mode);
}

int CQDELDataDetailObjectNew::GetCondTrueFalse() {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetCondTrueFalse");
    lumo::ApiFrame frame(this, lumo::kDiGetCondTrueFalse);
    frame.Enter("m_iCond_TrueFalse = %d", m_iCond_TrueFalse);
    frame.Exit("m_iCond_TrueFalse = %d", m_iCond_TrueFalse);
    return m_iCond_TrueFalse;
}

bool CQDELDataDetailObjectNew::GetRequiredCondFlag() {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetRequiredCondFlag");
    lumo::ApiFrame frame(this, lumo::kDiGetRequiredCondFlag);
    frame.Enter("%s", "");
    const bool required = m_iIsRequiredCond != 0;
    frame.Exit("%s", required ? "return true" : "return false");
    return required;
}

void CQDELDataDetailObjectNew::SetRequiredCondFlag(bool required) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::SetRequiredCondFlag");
    lumo::ApiFrame frame(this, lumo::kDiSetRequiredCondFlag);
    frame.Enter("required = %d", required ? 1 : 0);
    m_iIsRequiredCond = required ? 1 : 0;
    frame.Exit("%s", "");
}

void CQDELDataDetailObjectNew::SetIsRequiredCond(int required) {
    m_iIsRequiredCond = required;
}

// ---- Display texts ------------------------------------------------------------------------------

// When a getter's first-use fill fails inside, it gives nothing, and the text shows only the heading.
void CQDELDataDetailObjectNew::GetFootString(LUMCString* text, int maxLength, bool ignoreTrueFalse) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetFootString");
    std::string out = GetHead().bytes() + ": ";
    int notNull = 0, range = 0, list = 0, null = 0;
    GetConditionType(&notNull, &range, &list, &null);
    const int mode = ignoreTrueFalse ? 0 : GetCondTrueFalse();
    if (mode != 0) {
        out += lumo::CondTrueFalseText(m_pSession, mode);
    } else if (m_iUseReadCondFile == 1) {
        out += m_strImportedCondFilePath.bytes();
    } else if (notNull != 0) {
        out += "NOT NULL";
    } else {
        if (range != 0) {
            unsigned short form = 0, op1 = 0, op2 = 0;
            LUMCString value1, value2;
            GetDataDetail(form, value1, op1, value2, op2);
            out += RangeFragment(value1.bytes(), op1, value2.bytes(), op2);
        }
        if (list != 0) {
            unsigned short kind = 0;
            PointerArray values;
            GetDataDetail(&kind, &values);
            AppendList(&out, kind, values);
        }
        if (null != 0)
            out += "NULL";
    }
    StoreDisplayText(std::move(out), maxLength, text);
}

// NOT NULL stands alone here as well: the type bits never hold it with another bit.
void CQDELDataDetailObjectNew::GetFootStringHaving(LUMCString* text, int maxLength) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetFootStringHaving");
    int notNull = 0, range = 0, list = 0, null = 0, none = 0;
    GetConditionTypeHaving(&notNull, &range, &list, &null, &none);
    if (none != 0) {
        *text = LUMCString();
        return;
    }
    std::string out = GetHead().bytes() + ": ";
    if (notNull != 0) {
        out += "NOT NULL";
    } else {
        if (range != 0) {
            unsigned short form = 0, op1 = 0, op2 = 0;
            LUMCString value1, value2;
            GetDataDetailHaving(form, value1, op1, value2, op2);
            out += RangeFragment(value1.bytes(), op1, value2.bytes(), op2);
        }
        if (list != 0) {
            unsigned short kind = 0;
            PointerArray values;
            GetDataDetailHaving(&kind, &values);
            AppendList(&out, kind, values);
        }
        if (null != 0)
            out += "NULL";
    }
    StoreDisplayText(std::move(out), maxLength, text);
}
