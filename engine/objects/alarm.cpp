// CQDEOAlarmObjectNew: the alarm rule's fields, its copies and its record "ALARMOBJ".
#include <fstream>

#include "callframe.h"
#include "lumcmfc_convert.h"
#include "objects/alarmobject.h"
#include "objects/record_io.h"

namespace {
// The conditions' texts default to the text "0", not to an empty text.
constexpr char kNoCondition[] = "0";
constexpr std::int32_t kDefaultTextColor = 0xFF;
constexpr std::int32_t kDefaultBkColor = 0xFFFF;
} // namespace

// A new rule starts with kind 1 for its first condition and kind 0 for its second, while both
// texts hold "0".
CQDEOAlarmObjectNew::CQDEOAlarmObjectNew()
    : m_strCondition1(kNoCondition), m_iConditionKind1(1), m_strCondition2(kNoCondition), m_iConditionKind2(0),
      m_iTextColor(kDefaultTextColor), m_iBkColor(kDefaultBkColor), m_iImageIndex(0) {
    // The root's constructor has already put its own name in the chain, so appending here gives
    // "CZovedizObject::CQDEOAlarmObjectNew::".
    m_strClassName += "CQDEOAlarmObjectNew::";
}

// Unlike assignment, the copy also takes the root's part, so it carries the source's unique id and
// class-name chain.
CQDEOAlarmObjectNew::CQDEOAlarmObjectNew(const CQDEOAlarmObjectNew& other) = default;

// A data item copies rules into and out of its list this way: the target stays the object it was.
CQDEOAlarmObjectNew& CQDEOAlarmObjectNew::operator=(const CQDEOAlarmObjectNew& other) {
    // Only the rule's own seven fields are assigned, never the root's part: a target with id 3
    // still has id 3 after taking the values of a rule with id 17. A new field must be added here
    // by hand, and in Serialize2 if it is to be saved.
    if (this != &other) {
        m_strCondition1 = other.m_strCondition1;
        m_iConditionKind1 = other.m_iConditionKind1;
        m_strCondition2 = other.m_strCondition2;
        m_iConditionKind2 = other.m_iConditionKind2;
        m_iTextColor = other.m_iTextColor;
        m_iBkColor = other.m_iBkColor;
        m_iImageIndex = other.m_iImageIndex;
    }
    return *this;
}

CQDEOAlarmObjectNew::~CQDEOAlarmObjectNew() = default;

// Nothing numbers an alarm rule (it is saved inside its data item's record), so its unique-id line
// carries whatever id it has, 0 for a new rule.
void CQDEOAlarmObjectNew::Serialize2(std::fstream* stream, short mode) {
    lumo::DumpLine("LUM_O - CQDEOAlarmObjectNew::Serialize2 Start");
    // The root's part comes first in both directions, so the unique-id line stands before the tag.
    // It is therefore already set when the tag or the version is refused.
    CZovedizObject::Serialize2(stream, mode);
    // Mode 1 writes; every other value reads.
    if (mode == 1) {
        lumo::RecordWriter w(*stream);
        w.FixedPart(lumo::kTagAlarm);
        // The order of these seven lines is the record's format. The reading branch must take them
        // in the same order and with the matching calls.
        w.Text(m_strCondition1);
        w.Int(m_iConditionKind1);
        w.Text(m_strCondition2);
        w.Int(m_iConditionKind2);
        w.Long(m_iTextColor);
        w.Long(m_iBkColor);
        w.Int(m_iImageIndex);
    } else {
        // Every version carries every line; what was read before a failure stays set.
        lumo::RecordReader r(*stream);
        // Another tag or a version above the highest raises an error here, before any field of the
        // rule is assigned.
        r.Part(lumo::kTagAlarm, lumo::kFixedVersionHighest);
        m_strCondition1 = r.Text();
        m_iConditionKind1 = r.Int();
        m_strCondition2 = r.Text();
        m_iConditionKind2 = r.Int();
        m_iTextColor = r.Long();
        m_iBkColor = r.Long();
        m_iImageIndex = r.Int();
    }
    lumo::DumpLine("LUM_O - CQDEOAlarmObjectNew::Serialize2 End");
}

// The texts and kinds are stored as given, with no check that a kind fits its text. The colours
// and the image index stay as they were.
void CQDEOAlarmObjectNew::SetAlarmCondition(LUMCString first, int firstKind, LUMCString second, int secondKind) {
    lumo::DumpLine("LUM_O - CQDEOAlarmObjectNew::SetAlarmCondition(LUMMFC) Start");
    m_strCondition1 = first;
    m_iConditionKind1 = firstKind;
    m_strCondition2 = second;
    m_iConditionKind2 = secondKind;
    lumo::DumpLine("LUM_O - CQDEOAlarmObjectNew::SetAlarmCondition(LUMMFC) End");
}

void CQDEOAlarmObjectNew::SetAlarmCondition(CString first, int firstKind, CString second, int secondKind) {
    SetAlarmCondition(MfcToLumc(first), firstKind, MfcToLumc(second), secondKind);
}

// The texts are filled on every call, while either kind pointer may be null when the caller has no
// use for it.
void CQDEOAlarmObjectNew::GetAlarmCondition(LUMCString& first, int* firstKind, LUMCString& second, int* secondKind) {
    lumo::DumpLine("LUM_O - CQDEOAlarmObjectNew::GetAlarmCondition(LUMMFC) Start");
    first = m_strCondition1;
    second = m_strCondition2;
    if (firstKind != nullptr)
        *firstKind = m_iConditionKind1;
    if (secondKind != nullptr)
        *secondKind = m_iConditionKind2;
    lumo::DumpLine("LUM_O - CQDEOAlarmObjectNew::GetAlarmCondition(LUMMFC) End");
}

// The engine form fills engine strings, so locals take the texts and are converted afterwards. The
// kind pointers are passed straight on and may be null here too.
void CQDEOAlarmObjectNew::GetAlarmCondition(CString& first, int* firstKind, CString& second, int* secondKind) {
    LUMCString engineFirst;
    LUMCString engineSecond;
    GetAlarmCondition(engineFirst, firstKind, engineSecond, secondKind);
    LumcToMfc(engineFirst, &first);
    LumcToMfc(engineSecond, &second);
}

void CQDEOAlarmObjectNew::SetTextColor(int color) {
    lumo::DumpLine("LUM_O - CQDEOAlarmObjectNew::SetTextColor Start");
    m_iTextColor = color;
}
int CQDEOAlarmObjectNew::GetTextColor() {
    lumo::DumpLine("LUM_O - CQDEOAlarmObjectNew::GetTextColor Start");
    return m_iTextColor;
}
void CQDEOAlarmObjectNew::SetBkColor(int color) {
    lumo::DumpLine("LUM_O - CQDEOAlarmObjectNew::SetBkColor Start");
    m_iBkColor = color;
}
int CQDEOAlarmObjectNew::GetBkColor() {
    lumo::DumpLine("LUM_O - CQDEOAlarmObjectNew::GetBkColor Start");
    return m_iBkColor;
}
void CQDEOAlarmObjectNew::SetImageIndex(int index) {
    lumo::DumpLine("LUM_O - CQDEOAlarmObjectNew::SetImageIndex Start");
    m_iImageIndex = index;
}
int CQDEOAlarmObjectNew::GetImageIndex() {
    lumo::DumpLine("LUM_O - CQDEOAlarmObjectNew::GetImageIndex Start");
    return m_iImageIndex;
}
