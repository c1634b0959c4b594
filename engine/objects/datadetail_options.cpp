// CQDELDataDetailObjectNew: the settings of a data item one by one. Plain accessors of the identity
// strings, the column codes and the flags; and the ones that carry decisions: the method word with its
// OR-form flags, the default data format of a method for the item's column, rounding (through the
// interface's call frame), the methods a text database allows, the rank encoding, the sort order, the
// record date with the dictionary's default, the state flags, child items and alarm rules.
#include <algorithm>
#include <cstdint>
#include <string>

#include "callframe.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "objects/alarmobject.h"
#include "objects/datadetailobject.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

namespace {

// The three flag bits below together (0x0200 + 0x0400 + 0x0800). They share one word with the
// method number, so 0x0301 is method 0x0101 (257) with accumulation.
constexpr uint16_t kOrFormBits = 0x0E00;
constexpr uint16_t kAccumulation = 0x0200;
constexpr uint16_t kRatio = 0x0400;
constexpr uint16_t kAbc = 0x0800;
// Marks a word of the stored data format as not set; GetAccuracy then answers the default of the
// method for that word.
constexpr uint16_t kNotStored = 65535;

constexpr uint16_t kStateOpen = 0x01;
constexpr uint16_t kStateSelected = 0x10;

constexpr uint16_t kTextDatabase = 8;

constexpr int kErrorParam = 38;
constexpr int kErrorNoRounding = 112;

// CheckAggMethod and CanUseRounding both decide by this range, which is the same as the one in
// Referable for expressions.
bool IsCharacterType(unsigned dataType) {
    return dataType >= 6 && dataType <= 9;
}

// A data format: format type, precision, scale.
struct Format {
    uint16_t type;
    uint16_t precision;
    uint16_t scale;
};

// The methods that keep a format of their own under the OR-form flags.
bool KeepsFormatWithFlags(uint16_t method) {
    // Under a flag, methods outside this list get format 5, 0, 0 whatever their column is.
    return method == 257 || method == 261 || method == 263 || method == 273;
}

// The default format of method word `form` (OR-form flags included) for a column of data type `type`,
// precision `p` and scale `l` under the digit limit `limit`; false where the format is left as the
// caller gave it (a number method on a column that is no number).
bool DefaultFormat(uint16_t form, unsigned type, int p, int l, int limit, Format* out) {
    const uint16_t method = static_cast<uint16_t>(form & ~kOrFormBits);
    const uint16_t flags = form & kOrFormBits;
    // Fills the output and answers true, so that a case can set its format and return in one
    // statement.
    const auto set = [out](int t, int precision, int scale) {
        *out = {static_cast<uint16_t>(t), static_cast<uint16_t>(precision), static_cast<uint16_t>(scale)};
        return true;
    };
    // Has to come before the switch, which looks at the method without its flags: 258 with
    // accumulation gives 5, 0, 0 here and not the format of a plain 258.
    if (flags != 0 && !KeepsFormatWithFlags(method))
        return set(5, 0, 0);
    // The ratio without the ABC analysis is a percentage.
    if ((flags & (kRatio | kAbc)) == kRatio)
        return set(4, 5, 2);
    const bool integer = type == 1 || type == 2;
    const bool decimal = type == 3 || type == 4;
    switch (method) {
    // On a decimal column the precision grows by 7 digits for 257 and by 1 for 265, up to the
    // limit, and the scale stays. With precision 10, scale 2 and limit 18, 257 gives 4, 17, 2 and
    // 265 gives 4, 11, 2.
    case 257:
    case 265:
        if (integer)
            return set(2, 0, 0);
        if (decimal)
            return set(4, std::min(p + (method == 257 ? 7 : 1), limit), l);
        if (type == 5)
            return set(5, 0, 0);
        // No format fits here, for instance on a character column; false tells GetAccuracy to
        // leave the caller's values alone.
        return false;
    case 258:
    case 269:
    case 270:
        if (integer)
            return type == 1 ? set(4, 7, 2) : set(4, 12, 2);
        // Two more decimals where the limit allows; otherwise the precision is the limit and the
        // scale shrinks so that the digits before the point stay p - l. With precision 17, scale 4
        // and limit 18 the result is 18, 5, and both formats have 13 digits before the point.
        if (decimal)
            return p + 2 <= limit ? set(4, p + 2, l + 2) : set(4, limit, l - p + limit);
        if (type == 5)
            return set(5, 0, 0);
        return false;
    case 259:
    case 260:
    case 274:
    case 284:
        // These methods keep the column's own type, precision and scale.
        return set(static_cast<int>(type), p, l);
    case 261:
    case 262:
    case 263:
    case 264:
    case 273:
        // The same format for every column type, character columns included.
        return set(2, 0, 0);
    // A fixed format: neither the column nor the digit limit has a part in it.
    case 285:
        return set(4, 18, 2);
    default:
        return set(5, 0, 0);
    }
}

// The rank type of the three switches: 0 off, 1 plain, 2 divided, 3 by mode, 4 by mode and divided.
uint16_t RankType(int rank, int rankMode, int divideMode) {
    // With the rank off, the other two switches are ignored. With it on, the base is 1, dividing
    // adds 1 and the mode adds 2, so both together give 4; GetRankInfo takes the number apart
    // again by the same rule.
    if (rank == 0)
        return 0;
    return static_cast<uint16_t>(1 + (divideMode != 0 ? 1 : 0) + (rankMode != 0 ? 2 : 0));
}

} // namespace

// ---- Identity strings ---------------------------------------------------------------------------

void CQDELDataDetailObjectNew::GetID(LUMCString& id) {
    id = m_strID;
}
void CQDELDataDetailObjectNew::GetID(CString& id) {
    // The class name in front is needed: without it the call would find this very method again and
    // recurse without end. The other calls written with CDataItem:: in this group depend on it in
    // the same way.
    CDataItem::GetID(id);
}
void CQDELDataDetailObjectNew::GetTID(LUMCString& id) {
    id = m_strTID;
}
void CQDELDataDetailObjectNew::GetTID(CString& id) {
    CDataItem::GetTID(id);
}
void CQDELDataDetailObjectNew::GetPTID(LUMCString* id) {
    *id = m_strPTID;
}
void CQDELDataDetailObjectNew::GetPTID(CString* id) {
    CDataItem::GetPTID(id);
}
void CQDELDataDetailObjectNew::SetPTID(LUMCString id) {
    m_strPTID = id;
}
void CQDELDataDetailObjectNew::SetPTID(CString id) {
    m_strPTID = MfcToLumc(id);
}
void CQDELDataDetailObjectNew::GetRelID(LUMCString* id) {
    *id = m_strRelID;
}
void CQDELDataDetailObjectNew::GetRelID(CString* id) {
    LumcToMfc(m_strRelID, id);
}
void CQDELDataDetailObjectNew::SetRelID(LUMCString id) {
    m_strRelID = id;
}
void CQDELDataDetailObjectNew::SetRelID(CString id) {
    m_strRelID = MfcToLumc(id);
}
void CQDELDataDetailObjectNew::GetTableComment(LUMCString& comment) {
    comment = m_strTableComment;
}
void CQDELDataDetailObjectNew::GetTableComment(CString* comment) {
    LumcToMfc(m_strTableComment, comment);
}
void CQDELDataDetailObjectNew::SetTableComment(LUMCString comment) {
    m_strTableComment = comment;
}
std::string CQDELDataDetailObjectNew::GetItemID() {
    return m_strID.bytes();
}
std::string CQDELDataDetailObjectNew::GetTableID() {
    return m_strTID.bytes();
}
std::string CQDELDataDetailObjectNew::GetTableComment() {
    return m_strTableComment.bytes();
}

LUMCString CQDELDataDetailObjectNew::GetHead() {
    return m_strHead;
}
CString CQDELDataDetailObjectNew::mfc_GetHead() {
    return LumcToMfc(m_strHead);
}
void CQDELDataDetailObjectNew::SetHead(LUMCString head) {
    m_strHead = head;
}
void CQDELDataDetailObjectNew::SetHead(CString head) {
    CDataItem::SetHead(head);
}
// The text and the head of an item are one field, so SetText changes what GetHead answers and the
// other way round.
void CQDELDataDetailObjectNew::GetText(LUMCString& text) {
    text = m_strHead;
}
void CQDELDataDetailObjectNew::GetText(CString& text) {
    LumcToMfc(m_strHead, &text);
}
// Hands out a pointer and not a string of the caller's own: do not free it, and copy the text if
// it has to outlive a change of the head.
void CQDELDataDetailObjectNew::GetText(const char** text) {
    *text = m_strHead;
}
void CQDELDataDetailObjectNew::SetText(LUMCString text) {
    m_strHead = text;
}
void CQDELDataDetailObjectNew::SetText(CString text) {
    m_strHead = MfcToLumc(text);
}

// ---- Column codes and plain flags ---------------------------------------------------------------

unsigned short CQDELDataDetailObjectNew::GetDataTypeOriginal() {
    return m_nDataTypeOriginal;
}
// Answers the same field as GetDataTypeOriginal.
unsigned short CQDELDataDetailObjectNew::GetOrignalDataType() {
    return m_nDataTypeOriginal;
}
// GetAccuracy uses this value as the scale of the column, and the one of GetPosition as its
// precision.
unsigned short CQDELDataDetailObjectNew::GetPlace() {
    return m_nPlace;
}
unsigned short CQDELDataDetailObjectNew::GetPosition() {
    return m_nPosition;
}
void CQDELDataDetailObjectNew::GetAttribute(unsigned short* attribute) {
    *attribute = m_nAttribute;
}
void CQDELDataDetailObjectNew::SetAttribute(unsigned short attribute) {
    m_nAttribute = attribute;
}
unsigned long CQDELDataDetailObjectNew::GetDicType() {
    return m_dwDicType;
}
unsigned long CQDELDataDetailObjectNew::GetDBType() {
    return m_dwDBType;
}
// Stored in 32 bits, of which CheckAggMethod compares just the lower 16 with the database type.
void CQDELDataDetailObjectNew::SetDBType(unsigned long type) {
    m_dwDBType = static_cast<uint32_t>(type);
}
unsigned long CQDELDataDetailObjectNew::GetWidth() {
    return m_dwWidth;
}
void CQDELDataDetailObjectNew::SetWidth(unsigned long width) {
    m_dwWidth = static_cast<uint32_t>(width);
}
int CQDELDataDetailObjectNew::GetComma() {
    return m_nComma;
}
// Keeps the lower 16 bits, so a value such as 70000 would be stored as 4464.
void CQDELDataDetailObjectNew::SetComma(int comma) {
    m_nComma = static_cast<uint16_t>(comma);
}
int CQDELDataDetailObjectNew::GetIntoMode() {
    return m_iIntoMode;
}
void CQDELDataDetailObjectNew::SetIntoMode(int mode) {
    m_iIntoMode = mode;
}
unsigned short CQDELDataDetailObjectNew::GetMaxCellLength() {
    return m_nMaxCellLength;
}
void CQDELDataDetailObjectNew::SetMaxCellLength(unsigned short length) {
    m_nMaxCellLength = length;
}
int CQDELDataDetailObjectNew::GetExistFlag() {
    return m_iExistFlag;
}
void CQDELDataDetailObjectNew::SetExistFlag(int flag) {
    m_iExistFlag = flag;
}
int CQDELDataDetailObjectNew::GetIsDispResult() {
    return m_iIsDispResult;
}
void CQDELDataDetailObjectNew::SetIsDispResult(int flag) {
    m_iIsDispResult = flag;
}
int CQDELDataDetailObjectNew::GetApproxMethod() {
    return m_iApproxMethod;
}
// Writes the field that SetRounding also sets, but without asking CanUseRounding and without a
// range check. GetRounding reads every value other than 1 and 2 as rounding off.
void CQDELDataDetailObjectNew::SetApproxMethod(int method) {
    m_iApproxMethod = method;
}
int CQDELDataDetailObjectNew::GetIsCompPrev() {
    return m_iIsCompPrev;
}
void CQDELDataDetailObjectNew::SetIsCompPrev(int on) {
    m_iIsCompPrev = on;
}
void CQDELDataDetailObjectNew::GetPrevAggInfo(int* unit, int* count, int* method, int* unitKind) {
    *unit = m_iPrevPeriodUnit;
    *count = m_iPrevPeriodCount;
    *method = m_iPrevMethod;
    *unitKind = m_iPrevUnitKind;
}
void CQDELDataDetailObjectNew::SetPrevAggInfo(int unit, int count, int method, int unitKind) {
    m_iPrevPeriodUnit = unit;
    m_iPrevPeriodCount = count;
    m_iPrevMethod = method;
    m_iPrevUnitKind = unitKind;
}
unsigned short CQDELDataDetailObjectNew::GetLankType() {
    return m_nLankType;
}
// Sets the rank type directly, in the encoding of SetRankInfo; the divide number is left alone.
// GetRankInfo reports a type outside 1 to 4 as no rank.
void CQDELDataDetailObjectNew::SetLankType(unsigned short type) {
    m_nLankType = type;
}
// 16-bit accessors of the 32-bit divide number, as the callers have always used them.
unsigned short CQDELDataDetailObjectNew::GetLankDivideNum() {
    // A divide number of 70000 set through SetRankInfo reads as 4464 here; GetRankInfo gives it
    // whole.
    return static_cast<unsigned short>(m_dwLankDivideNum & 0xFFFFu);
}
void CQDELDataDetailObjectNew::SetLankivideNum(unsigned short number) {
    m_dwLankDivideNum = number;
}
unsigned short CQDELDataDetailObjectNew::GetAverageDiffType() {
    return m_nAverageDiffType;
}
// GetDiffOption takes 1 alone as on, so another type stored here reads there as no difference.
void CQDELDataDetailObjectNew::SetAverageDiffType(unsigned short type) {
    m_nAverageDiffType = type;
}
unsigned short CQDELDataDetailObjectNew::GetDetailSortType() {
    return m_nDetailSortType;
}
void CQDELDataDetailObjectNew::SetDetailSortType(unsigned short type) {
    m_nDetailSortType = type;
}
// The first word holds order bits and may not come back as it was given: GetSortInformation
// reduces it to its lowest known bit. The other two words come back unchanged.
void CQDELDataDetailObjectNew::SetSortInformation(unsigned short first, unsigned short second, unsigned short third) {
    m_nSortInfo[0] = first;
    m_nSortInfo[1] = second;
    m_nSortInfo[2] = third;
}
// Each word stands for itself: passing 65535 for one of them brings back the method's default for
// that word and leaves the other two fixed.
void CQDELDataDetailObjectNew::SetAccuracy(unsigned short type, unsigned short precision, unsigned short scale) {
    m_nAccuracy[0] = type;
    m_nAccuracy[1] = precision;
    m_nAccuracy[2] = scale;
}
void CQDELDataDetailObjectNew::SetGroupId(unsigned int id) {
    m_dwGroupId = id;
}
int CQDELDataDetailObjectNew::IsAlarmNormalCell() {
    return m_iAlarmNormalCell;
}
void CQDELDataDetailObjectNew::SetAlarmNormalCell(int flag) {
    m_iAlarmNormalCell = flag;
}
int CQDELDataDetailObjectNew::IsAlarmTotal() {
    return m_iAlarmTotal;
}
void CQDELDataDetailObjectNew::SetAlarmTotal(int flag) {
    m_iAlarmTotal = flag;
}
void CQDELDataDetailObjectNew::GetUseReadCondFile(int& mode) {
    mode = m_iUseReadCondFile;
}
void CQDELDataDetailObjectNew::SetUseReadCondFile(int mode) {
    // Refused before the assignment, so the earlier mode stays in force.
    if (mode < 0 || mode > 2)
        throw lumo::Refusal(kErrorParam);
    m_iUseReadCondFile = mode;
}

// ---- The method word ----------------------------------------------------------------------------

unsigned short CQDELDataDetailObjectNew::GetForm() {
    // Without the flags, so callers can compare the result with a method number. Writing it back
    // with SetForm would lose the flags; take them from GetORForm first.
    return static_cast<unsigned short>(m_nForm & ~kOrFormBits);
}
// Replaces the whole word, flags included. Flags set earlier by SetORFrom are gone unless the new
// value carries them, so call SetForm first and SetORFrom after it.
void CQDELDataDetailObjectNew::SetForm(unsigned short form) {
    m_nForm = form;
}
void CQDELDataDetailObjectNew::SetORFrom(int accumulate, int ratio, int abc) {
    // Touches its own bit alone, so the method number and the other two flags survive. Any value
    // other than 0 switches the flag on.
    const auto flag = [this](int on, uint16_t bit) {
        m_nForm = static_cast<uint16_t>(on != 0 ? (m_nForm | bit) : (m_nForm & ~bit));
    };
    flag(accumulate, kAccumulation);
    flag(ratio, kRatio);
    flag(abc, kAbc);
}
void CQDELDataDetailObjectNew::GetORForm(int* accumulate, int* ratio, int* abc) {
    *accumulate = (m_nForm & kAccumulation) != 0 ? 1 : 0;
    *ratio = (m_nForm & kRatio) != 0 ? 1 : 0;
    *abc = (m_nForm & kAbc) != 0 ? 1 : 0;
}

// A text database aggregates a text column only by COUNT and FREQ(*), a number column by the
// methods it computes itself.
bool CQDELDataDetailObjectNew::CheckAggMethod() {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::CheckAggMethod");
    // The restrictions below apply to a text database; on other types every method passes.
    if ((m_dwDBType & 0xFFFFu) != kTextDatabase)
        return true;
    const unsigned short method = GetForm();
    if (IsCharacterType(m_nDataTypeOriginal))
        return method == 261 || method == 263;
    // The number methods 257 to 265 without 262. The test uses the method without its flags, so
    // accumulation, ratio and ABC do not change the answer.
    return (method >= 257 && method <= 261) || (method >= 263 && method <= 265);
}

// ---- Data formats -------------------------------------------------------------------------------

void CQDELDataDetailObjectNew::GetAccuracy(unsigned short form, unsigned short* type, unsigned short* precision,
                                           unsigned short* scale) {
    // The three outputs are written together or not at all: where the method has no default for
    // the column, the caller's values stay.
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetAccuracy");
    Format format{};
    if (DefaultFormat(form, m_nDataTypeOriginal, m_nPosition, m_nPlace, m_iDecimalMaxDegit, &format)) {
        *type = format.type;
        *precision = format.precision;
        *scale = format.scale;
    }
}

void CQDELDataDetailObjectNew::GetAccuracy(unsigned short* type, unsigned short* precision, unsigned short* scale) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetAccuracy");
    // Starts from the caller's values, because the call below may leave them as they are. The
    // caller must therefore set all three before calling, or an unset value could come back as the
    // format.
    unsigned short defaults[3] = {*type, *precision, *scale};
    // Passes the whole word and not GetForm(), since the flags take part in choosing the default.
    // Stored words then win one by one: with 4, 65535, 65535 stored, the type is 4 while precision
    // and scale are the defaults.
    GetAccuracy(m_nForm, &defaults[0], &defaults[1], &defaults[2]);
    *type = m_nAccuracy[0] < kNotStored ? m_nAccuracy[0] : defaults[0];
    *precision = m_nAccuracy[1] < kNotStored ? m_nAccuracy[1] : defaults[1];
    *scale = m_nAccuracy[2] < kNotStored ? m_nAccuracy[2] : defaults[2];
}

// ---- Rounding -----------------------------------------------------------------------------------

bool CQDELDataDetailObjectNew::CanUseRounding() {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::CanUseRounding");
    lumo::ApiFrame frame(this, lumo::kDiCanUseRounding);
    frame.Enter("%s", "");
    // A column that is not of character type can be rounded under any method.
    if (!IsCharacterType(m_nDataTypeOriginal)) {
        frame.Exit("%s", "return true;");
        return true;
    }
    // A character column gives a number to round under these counting methods alone: 261 to 264
    // and 273.
    const unsigned short method = GetForm();
    const bool usable = (method >= 261 && method <= 264) || method == 273;
    frame.Exit("%s", usable ? "return true" : "return false");
    return usable;
}

int CQDELDataDetailObjectNew::GetRounding() {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetRounding");
    lumo::ApiFrame frame(this, lumo::kDiGetRounding);
    frame.Enter("%s", "");
    // Reads back what SetRounding stored, 1 for down and 2 for up; whatever else is in the field
    // counts as rounding off.
    if (m_iApproxMethod == 1) {
        frame.Exit("%s", "return KEST_ROUNDING_DOWN");
        return KEST_ROUNDING_DOWN;
    }
    if (m_iApproxMethod == 2) {
        frame.Exit("%s", "return KEST_ROUNDING_UP");
        return KEST_ROUNDING_UP;
    }
    frame.Exit("%s", "return KEST_ROUNDING_OFF");
    return KEST_ROUNDING_OFF;
}

void CQDELDataDetailObjectNew::SetRounding(int rounding) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::SetRounding");
    lumo::ApiFrame frame(this, lumo::kDiSetRounding);
    frame.Enter("rounding=%d", rounding);
    // Asked before the value is looked at, so a column that cannot be rounded is refused with 112
    // even when the rounding value is wrong too. Both refusals leave the stored method as it was
    // and write no end record here.
    if (!CanUseRounding())
        throw lumo::Refusal(kErrorNoRounding);
    switch (rounding) {
    case KEST_ROUNDING_OFF:
        m_iApproxMethod = 0;
        break;
    case KEST_ROUNDING_DOWN:
        m_iApproxMethod = 1;
        break;
    case KEST_ROUNDING_UP:
        m_iApproxMethod = 2;
        break;
    default:
        throw lumo::Refusal(kErrorParam);
    }
    frame.Exit("%s", "");
}

// ---- Web data, names and the group --------------------------------------------------------------

std::string CQDELDataDetailObjectNew::GetWebData() {
    lumo::ApiFrame frame(this, lumo::kDiGetWebData);
    frame.Enter("%s", "");
    std::string data = m_strWebData.bytes();
    frame.Exit("return %s", data.c_str());
    return data;
}

void CQDELDataDetailObjectNew::SetWebData(const std::string& data) {
    lumo::ApiFrame frame(this, lumo::kDiSetWebData);
    frame.Enter("data = %s", data.c_str());
    m_strWebData = LUMCString(data);
    frame.Exit("%s", "");
}

void CQDELDataDetailObjectNew::GetNamePlus(std::string* name) {
    lumo::ApiFrame frame(this, lumo::kDiGetNamePlus);
    frame.Enter("%s", "");
    // The name must not be null here, unlike in GetItemname and GetTablename. The result is the
    // head alone.
    name->clear();
    *name = GetHead().bytes();
    frame.Exit("pName=%s", name->c_str());
}

unsigned int CQDELDataDetailObjectNew::GetGroupId() {
    lumo::ApiFrame frame(this, lumo::kDiGetGroupId);
    frame.Enter("%s", "");
    frame.Exit("return %ld", static_cast<long>(m_dwGroupId));
    return m_dwGroupId;
}

void CQDELDataDetailObjectNew::GetItemname(std::string* name) {
    lumo::ApiFrame frame(this, lumo::kDiGetItemname);
    frame.Enter("name(pointer)=%x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name)));
    // A null pointer ends the call quietly, after the start record and without an end record.
    if (name == nullptr)
        return;
    *name = m_strID.bytes();
    frame.Exit("name=%s", name->c_str());
}

void CQDELDataDetailObjectNew::GetTablename(std::string* name) {
    lumo::ApiFrame frame(this, lumo::kDiGetTablename);
    frame.Enter("name(pointer)=%x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name)));
    // As in GetItemname, a null pointer leaves just the start record.
    if (name == nullptr)
        return;
    *name = m_strTID.bytes();
    frame.Exit("name=%s", name->c_str());
}

// ---- Rank, difference, sort ---------------------------------------------------------------------

void CQDELDataDetailObjectNew::SetRankInfo(int rank, int rankMode, int divideMode, int divideNum) {
    m_nLankType = RankType(rank, rankMode, divideMode);
    // The divide number changes only when the new type divides. Otherwise the old one stays in the
    // field, where GetLankDivideNum still shows it, while GetRankInfo answers 0 for it.
    if (m_nLankType == 2 || m_nLankType == 4)
        m_dwLankDivideNum = static_cast<uint32_t>(divideNum);
}

void CQDELDataDetailObjectNew::GetRankInfo(int* rank, int* rankMode, int* divideMode, int* divideNum) {
    *rank = *rankMode = *divideMode = *divideNum = 0;
    // The outputs are already 0 at this point, so type 0 or an unknown one reads as no rank, and
    // callers need not preset anything.
    if (m_nLankType < 1 || m_nLankType > 4)
        return;
    *rank = 1;
    if (m_nLankType == 3 || m_nLankType == 4)
        *rankMode = 1;
    if (m_nLankType == 2 || m_nLankType == 4) {
        *divideMode = 1;
        *divideNum = static_cast<int>(m_dwLankDivideNum);
    }
}

void CQDELDataDetailObjectNew::SetDiffOption(int difference) {
    m_nAverageDiffType = difference != 0 ? 1 : 0;
}

void CQDELDataDetailObjectNew::GetDiffOption(int* difference) {
    *difference = m_nAverageDiffType == 1 ? 1 : 0;
}

// The order is the lowest of the bits 1, 2 and 4 that is set; without one the output is left.
void CQDELDataDetailObjectNew::GetSortInformation(unsigned short* first, unsigned short* second,
                                                  unsigned short* third) {
    // With 6 stored, bits 2 and 4 are set and the answer is 2. Callers should preset the first
    // output, as Referable does with 0: an item without an order bit then does not pass for
    // ascending.
    for (const uint16_t bit : {1, 2, 4})
        if ((m_nSortInfo[0] & bit) != 0) {
            *first = bit;
            break;
        }
    *second = m_nSortInfo[1];
    *third = m_nSortInfo[2];
}

// ---- Record dates -------------------------------------------------------------------------------

int CQDELDataDetailObjectNew::GetIsRecordDate() {
    return m_iIsRecordDate;
}
void CQDELDataDetailObjectNew::SetIsRecordDate(int flag) {
    m_iIsRecordDate = flag;
}
// The parts are stored without a calendar check. Year 0 has a meaning: it makes GetRecordDate turn
// to the default when the caller allows it.
void CQDELDataDetailObjectNew::SetRecordDate(int year, int month, int day) {
    m_RecordDate.year = static_cast<uint16_t>(year);
    m_RecordDate.month = static_cast<uint16_t>(month);
    m_RecordDate.day = static_cast<uint16_t>(day);
}

// The default is asked while its cached year is 0; a refused query leaves the cache as it was.
int CQDELDataDetailObjectNew::GetDefaultRecordDate(int* year, int* month, int* day) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetDefaultRecordDate");
    if (m_DefaultRecordDate.year == 0) {
        // The query fills a copy, so that a failed one cannot leave a half-written date in the
        // cache.
        DICDateInfo asked = m_DefaultRecordDate;
        const int result = m_pSession != nullptr
                               ? CQDEIGetInfo().GetDataDefaultRecordDateInfo(
                                     m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), m_strID, m_strTID, &asked)
                               : 0;
        // Reached without a session as well. The outputs become 0 and the cached year stays 0, so
        // the next call asks again.
        if (result == 0) {
            *year = *month = *day = 0;
            return 0;
        }
        m_DefaultRecordDate = asked;
    }
    *year = static_cast<int16_t>(m_DefaultRecordDate.year);
    *month = static_cast<int16_t>(m_DefaultRecordDate.month);
    *day = static_cast<int16_t>(m_DefaultRecordDate.day);
    return 1;
}

int CQDELDataDetailObjectNew::GetRecordDate(int* year, int* month, int* day, int useDefault) {
    // The item's own date wins as soon as its year is set. Without useDefault the stored parts are
    // answered as they are, with result 1 even when no date was set.
    if (useDefault != 0 && m_RecordDate.year == 0)
        return GetDefaultRecordDate(year, month, day);
    *year = static_cast<int16_t>(m_RecordDate.year);
    *month = static_cast<int16_t>(m_RecordDate.month);
    *day = static_cast<int16_t>(m_RecordDate.day);
    return 1;
}

// ---- State flags --------------------------------------------------------------------------------

// Closing an item deselects it as well.
void CQDELDataDetailObjectNew::SetOpenFlag(int open) {
    // Opening adds its bit and keeps the selection; closing sets the whole word to 0. To have a
    // closed item selected, call SetSelectedFlag after SetOpenFlag(0).
    m_nStateFlag = open != 0 ? static_cast<uint16_t>(m_nStateFlag | kStateOpen) : 0;
}
int CQDELDataDetailObjectNew::GetOpenFlag() {
    return m_nStateFlag & kStateOpen;
}
void CQDELDataDetailObjectNew::SetSelectedFlag(int selected) {
    m_nStateFlag =
        static_cast<uint16_t>(selected != 0 ? (m_nStateFlag | kStateSelected) : (m_nStateFlag & ~kStateSelected));
}
int CQDELDataDetailObjectNew::GetSelectedFlag() {
    // Answers the bit itself, 16 when selected, so compare the result with 0 and not with 1.
    return m_nStateFlag & kStateSelected;
}

// ---- Child items --------------------------------------------------------------------------------

int CQDELDataDetailObjectNew::GetChildObject(PointerArray* children) {
    // Whatever the caller's array held is dropped first. It receives pointers to the same child
    // items, not copies of them.
    children->RemoveAll();
    children->Append(m_arrChildObjects);
    return children->GetSize();
}

int CQDELDataDetailObjectNew::GetChildObject(CPtrArray* children) {
    LumcToMfc(m_arrChildObjects, children);
    return children->GetSize();
}

int CQDELDataDetailObjectNew::AddChildObject(CQDELDataDetailObjectNew* child) {
    return m_arrChildObjects.Add(child) - 1;
}

// ---- Alarm rules --------------------------------------------------------------------------------

CDataItem::PointerArray* CQDELDataDetailObjectNew::GetAlarmList() {
    // This is the item's live array: what a caller adds or removes here changes the item, and
    // ClearAlarmObject deletes the rules in it.
    return &m_arrAlarmList;
}

// The item's own rules in an MFC array that the item keeps; the item still owns the rules.
CPtrArray* CQDELDataDetailObjectNew::mfc_GetAlarmList() {
    // The array is filled at the moment of the call and holds the item's own rules. Ask for it
    // again after SetAlarmList or ClearAlarmObject, which delete those rules without touching this
    // array.
    LumcToMfc(m_arrAlarmList, &m_mfcAlarmList);
    return &m_mfcAlarmList;
}

void CQDELDataDetailObjectNew::ClearAlarmObject() {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::ClearAlarmObject");
    // The array holds untyped pointers, so the cast is needed for the rule's destructor to run.
    // The pointers are removed right after, so none to a deleted rule stays behind.
    for (void* rule : m_arrAlarmList)
        delete static_cast<CQDEOAlarmObjectNew*>(rule);
    m_arrAlarmList.RemoveAll();
}

// The copies are made before the item's rules go, so a list that holds the item's own rules (its
// own array, or what mfc_GetAlarmList handed out) is copied, not lost.
int CQDELDataDetailObjectNew::SetAlarmList(PointerArray* rules) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::SetAlarmList");
    PointerArray copies;
    // A null list counts as an empty one, so the call then just clears the item's rules.
    if (rules != nullptr)
        for (void* rule : *rules)
            copies.Add(new CQDEOAlarmObjectNew(*static_cast<const CQDEOAlarmObjectNew*>(rule)));
    ClearAlarmObject();
    // The copies now belong to the item; the rules passed in remain the caller's to delete.
    m_arrAlarmList.Append(copies);
    return m_arrAlarmList.GetSize();
}

int CQDELDataDetailObjectNew::SetAlarmList(CPtrArray* rules) {
    // Carries the caller's pointers over for the length of the call; the other overload makes the
    // copies. A null array gives an empty list and so clears the item's rules.
    PointerArray engineRules;
    if (rules != nullptr)
        MfcToLumc(*rules, &engineRules);
    return SetAlarmList(&engineRules);
}

// The caller's array holds copies it owns from an earlier call; they go. A rule of the item's own (an
// array filled by mfc_GetAlarmList) is the item's and stays.
int CQDELDataDetailObjectNew::GetAlarmList(CPtrArray*& rules) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetAlarmList");
    // Without an array there is nothing to fill, and 0 is returned even if the item has rules.
    if (rules == nullptr)
        return 0;
    for (int i = 0; i < rules->GetSize(); ++i) {
        void* held = rules->GetAt(i);
        bool own = false;
        // Ownership is decided by comparing pointers: an entry that is not among the item's
        // current rules is taken for an earlier copy and deleted. The array must therefore hold
        // nothing but alarm rules that the caller owns or that are the item's own.
        for (void* rule : m_arrAlarmList)
            own = own || rule == held;
        if (!own)
            delete static_cast<CQDEOAlarmObjectNew*>(held);
    }
    // The old entries have to go before the new copies are added, since some of them were just
    // deleted. The caller owns the new copies and can release them by passing the same array in
    // again, which replaces them with fresh ones.
    rules->RemoveAll();
    for (void* rule : m_arrAlarmList)
        rules->Add(new CQDEOAlarmObjectNew(*static_cast<const CQDEOAlarmObjectNew*>(rule)));
    return rules->GetSize();
}
