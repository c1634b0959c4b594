// CDataItem: the conditions of a data item in the interface's nine-argument form, the condition before
// aggregation and the having condition after it, their display texts, the comma helpers, and the
// condition taken from a condition file (its settings, a combined text, the values read on every
// execution of a page).
//
// The nine arguments: a kind (bits 1 value list, 2 range, 4 NULL, 8 NOT NULL; 16 no having condition),
// a comma-separated value list with its operator and negation, and a range of up to two values with
// their operators. The item stores other codes (a character-list kind for operator and negation,
// bound codes for the range sides); both directions go through the tables below.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "callframe.h"
#include "code_page.h"
#include "dataitem_internal.h"
#include "lumcmfc_convert.h"
#include "objects/datadetailobject.h"
#include "objects/dataitem.h"
#include "session/apiresource.h"
#include "session/session.h"

namespace {

// Kind bits of the interface.
constexpr int kKindList = 1;
constexpr int kKindRange = 2;
constexpr int kKindNull = 4;
constexpr int kKindNotNull = 8;
constexpr int kKindNone = 16;

// The whole text as one value (commas included).
constexpr int kOperatorWhole = 5;

// The character-list kind of each list operator, not negated and negated.
struct ListKind {
    int op;
    uint16_t plain;
    uint16_t negated;
};
constexpr ListKind kListKinds[] = {{0, 4, 8}, {1, 1, 5}, {2, 2, 6}, {3, 3, 7}, {kOperatorWhole, 9, 10}};

bool IsListOperator(int op) {
    for (const ListKind& k : kListKinds)
        if (k.op == op)
            return true;
    return false;
}

uint16_t ListKindOf(int op, int negation) {
    for (const ListKind& k : kListKinds)
        if (k.op == op)
            return negation == 1 ? k.plain : k.negated;
    return 0;
}

// Operator and negation (1 not negated, 2 negated) of a stored character-list kind; 0 and 0 for a
// kind outside the table.
void OperatorOfListKind(uint16_t kind, int* op, int* negation) {
    for (const ListKind& k : kListKinds) {
        if (k.plain == kind) {
            *op = k.op;
            *negation = 1;
            return;
        }
        if (k.negated == kind) {
            *op = k.op;
            *negation = 2;
            return;
        }
    }
}

// Range kinds: both sides, or one-sided bounds from above (the first value) and below (the second).
constexpr int kRangeBetween = 2;
constexpr int kRangeFirst = 1;
constexpr int kRangeSecond = 4;

// The stored bound codes of a range (0 for a side that is not given), after the checks that every
// side in use has its value and an operator 0 (inclusive) or 1 (exclusive).
struct StoredRange {
    uint16_t op1 = 0;
    uint16_t op2 = 0;
};

bool IsBoundOperator(int op) {
    return op == 0 || op == 1;
}

// The sides a range kind uses.
bool UsesFirst(int rangeKind) {
    return rangeKind == kRangeBetween || (rangeKind & kRangeFirst) != 0;
}
bool UsesSecond(int rangeKind) {
    return rangeKind == kRangeBetween || (rangeKind & kRangeSecond) != 0;
}

// Refuses, before anything is stored, operators for which no stored code exists.
void CheckOperators(int kind, int listOp, int rangeKind, int op1, int op2, bool listToo) {
    if (listToo && (kind & kKindList) != 0 && !IsListOperator(listOp))
        throw lumo::Refusal(lumo::kErrorValue);
    if ((kind & kKindRange) != 0 &&
        ((UsesFirst(rangeKind) && !IsBoundOperator(op1)) || (UsesSecond(rangeKind) && !IsBoundOperator(op2))))
        throw lumo::Refusal(lumo::kErrorValue);
}

StoredRange RangeCodes(int rangeKind, int op1, const LUMCString& value1, int op2, const LUMCString& value2) {
    StoredRange out;
    if (UsesFirst(rangeKind) && value1.IsEmpty())
        throw lumo::Refusal(lumo::kErrorValue);
    if (UsesSecond(rangeKind) && value2.IsEmpty())
        throw lumo::Refusal(lumo::kErrorValue);
    if (rangeKind == kRangeBetween) {
        out.op1 = op1 == 0 ? 1 : 2;
        out.op2 = op2 == 0 ? 1 : 2;
        return out;
    }
    if ((rangeKind & kRangeFirst) != 0)
        out.op1 = op1 == 0 ? 3 : 4;
    if ((rangeKind & kRangeSecond) != 0)
        out.op2 = op2 == 0 ? 4 : 3;
    return out;
}

// The interface's range kind and operators of the stored bound codes.
void RangeOfCodes(uint16_t stored1, uint16_t stored2, int* rangeKind, int* op1, int* op2) {
    *op1 = 1;
    if (stored1 == 1 || stored1 == 2) {
        *rangeKind = kRangeBetween;
        *op1 = stored1 - 1;
    } else if (stored1 == 3 || stored1 == 4) {
        *rangeKind |= kRangeFirst;
        *op1 = stored1 - 3;
    }
    *op2 = 1;
    if (stored2 == 1 || stored2 == 2) {
        *rangeKind = kRangeBetween;
        *op2 = stored2 - 1;
    } else if (stored2 == 4 || stored2 == 3) {
        *rangeKind |= kRangeSecond;
        *op2 = stored2 == 4 ? 0 : 1;
    }
}

// The type flags of a kind, in the order NOT NULL, range, list, NULL; NOT NULL stands alone.
struct TypeFlags {
    int notNull, range, list, null;
};
TypeFlags FlagsOfKind(int kind) {
    if ((kind & kKindNotNull) != 0)
        return {1, 0, 0, 0};
    return {0, (kind & kKindRange) != 0 ? 1 : 0, (kind & kKindList) != 0 ? 1 : 0, (kind & kKindNull) != 0 ? 1 : 0};
}

// The largest combined length of the values read from a condition file at execution time, each
// counted with the comma behind it.
constexpr long kMaxExecutionStrings = 30001;

const char* Text(const char* text) {
    return text != nullptr ? text : "";
}

} // namespace

// ---- The condition before aggregation -----------------------------------------------------------

void CDataItem::ChangeCondition(int kind, LUMCString values, int listOp, int negation, int rangeKind, int op1,
                                LUMCString value1, int op2, LUMCString value2) {
    lumo::DataItemDump dump("ChangeCondition(LUMMFC)");
    lumo::ApiFrame frame(this, lumo::kDiChangeCondition);
    LUMCString name;
    if (frame.IsLive())
        GetName(&name);
    frame.Enter("DataItem:%s", static_cast<const char*>(name));

    const long dbType = GetDBType();
    if (dbType == 8 || dbType == lumo::kTextDatabaseType) {
        if ((kind & (kKindNull | kKindNotNull)) != 0) {
            frame.Error("%s", "check1");
            throw lumo::Refusal(lumo::kErrorTextDatabase);
        }
        if (kind == kKindList && (listOp == 1 || listOp == 3 || listOp == kOperatorWhole)) {
            frame.Error("%s", "check2");
            throw lumo::Refusal(lumo::kErrorTextDatabase);
        }
    }
    CheckOperators(kind, listOp, rangeKind, op1, op2, true);
    frame.ClearServerMessage();

    // Stored as they go: a later refusal leaves the flags (and the list) stored.
    const TypeFlags flags = FlagsOfKind(kind);
    SetConditionType(flags.notNull, flags.range, flags.list, flags.null);
    if ((kind & kKindList) != 0) {
        if (listOp != 0 && !lumo::IsCharacterItem(*this))
            throw lumo::Refusal(lumo::kErrorValue);
        unsigned short listKind = ListKindOf(listOp, negation);
        StringArray list;
        if (listOp == kOperatorWhole) {
            if (!values.IsEmpty())
                list.Add(values);
        } else {
            PartitionStringByComma(values, list);
        }
        SetDataDetail(listKind, list);
    }
    if ((kind & kKindRange) != 0) {
        const StoredRange codes = RangeCodes(rangeKind, op1, value1, op2, value2);
        SetDataDetail(GetForm(), value1, codes.op1, value2, codes.op2);
    }
    // A condition given here replaces the one of a condition file.
    int fileUse = 0;
    GetUseReadCondFile(fileUse);
    if (fileUse == 1)
        SetUseReadCondFile(0);
    frame.Exit("DataItem:%s form:%ld", static_cast<const char*>(name), static_cast<long>(GetForm()));
}

// The other string forms are called through pointers that may be stale, like the engine form they
// call: the sanitizer's type check of that call would read the object before its frame could refuse it.
__attribute__((no_sanitize("vptr"))) void CDataItem::ChangeCondition(int kind, CString values, int listOp, int negation,
                                                                     int rangeKind, int op1, CString value1, int op2,
                                                                     CString value2) {
    lumo::DataItemDump dump("ChangeCondition(MFC)");
    ChangeCondition(kind, MfcToLumc(values), listOp, negation, rangeKind, op1, MfcToLumc(value1), op2,
                    MfcToLumc(value2));
}

__attribute__((no_sanitize("vptr"))) void CDataItem::ChangeCondition(int kind, const char* values, int listOp,
                                                                     int negation, int rangeKind, int op1,
                                                                     const char* value1, int op2, const char* value2) {
    lumo::DataItemDump dump("ChangeCondition");
    ChangeCondition(kind, LUMCString(Text(values)), listOp, negation, rangeKind, op1, LUMCString(Text(value1)), op2,
                    LUMCString(Text(value2)));
}

// A failed first-use fill of the stored condition reports kind 0 and empty texts.
void CDataItem::GetCondition(int* kind, LUMCString* values, int* listOp, int* negation, int* rangeKind, int* op1,
                             LUMCString* value1, int* op2, LUMCString* value2) {
    lumo::DataItemDump dump("GetCondition(LUMMFC)");
    lumo::ApiFrame frame(this, lumo::kDiGetCondition);
    LUMCString name;
    long form = 0;
    if (frame.IsLive()) {
        GetName(&name);
        form = GetForm();
    }
    frame.Enter("DataItem:%s form:%ld", static_cast<const char*>(name), form);

    int notNull = 0, range = 0, list = 0, null = 0;
    const int filled = GetConditionType(&notNull, &range, &list, &null);
    *kind = *listOp = *negation = *rangeKind = *op1 = *op2 = 0;
    const auto failedFill = [&] {
        *kind = 0;
        values->Empty();
        value1->Empty();
        value2->Empty();
        dump.ErrorEnd();
    };
    if (filled == 0) {
        failedFill();
    } else if (notNull != 0) {
        *kind = kKindNotNull;
    } else {
        bool complete = true;
        if (range != 0) {
            unsigned short storedForm = 0, stored1 = 0, stored2 = 0;
            complete = GetDataDetail(storedForm, *value1, stored1, *value2, stored2) != 0;
            RangeOfCodes(stored1, stored2, rangeKind, op1, op2);
            *kind += kKindRange;
        }
        if (complete && list != 0) {
            OperatorOfListKind(GetCharDataKind(), listOp, negation);
            StringArray entries;
            GetCharDataString(&entries);
            ConnectionStringByComma(entries, *values);
            *kind += kKindList;
        }
        if (complete && null != 0)
            *kind += kKindNull;
        if (!complete) {
            *rangeKind = *op1 = *op2 = 0;
            failedFill();
        }
    }
    frame.Exit("DataItem:%s form:%ld", static_cast<const char*>(name), form);
}

__attribute__((no_sanitize("vptr"))) void CDataItem::GetCondition(int* kind, CString* values, int* listOp,
                                                                  int* negation, int* rangeKind, int* op1,
                                                                  CString* value1, int* op2, CString* value2) {
    lumo::DataItemDump dump("GetCondition(MFC)");
    LUMCString engineValues, engineValue1, engineValue2;
    GetCondition(kind, &engineValues, listOp, negation, rangeKind, op1, &engineValue1, op2, &engineValue2);
    LumcToMfc(engineValues, values);
    LumcToMfc(engineValue1, value1);
    LumcToMfc(engineValue2, value2);
}

__attribute__((no_sanitize("vptr"))) void CDataItem::GetCondition(int* kind, std::string* values, int* listOp,
                                                                  int* negation, int* rangeKind, int* op1,
                                                                  std::string* value1, int* op2, std::string* value2) {
    lumo::DataItemDump dump("GetCondition");
    LUMCString engineValues, engineValue1, engineValue2;
    GetCondition(kind, &engineValues, listOp, negation, rangeKind, op1, &engineValue1, op2, &engineValue2);
    *values = engineValues.bytes();
    *value1 = engineValue1.bytes();
    *value2 = engineValue2.bytes();
}

// ---- The having condition -----------------------------------------------------------------------

void CDataItem::ChangeHavingCondition(int kind, const char* values, int listOp, int negation, int rangeKind, int op1,
                                      const char* value1, int op2, const char* value2) {
    lumo::DataItemDump dump("ChangeHavingCondition");
    lumo::Translating(lumo::OnServer::kWhenMessage, [&] {
        ChangeHavingCondition_Internal(kind, values, listOp, negation, rangeKind, op1, value1, op2, value2);
    });
}

void CDataItem::ChangeHavingCondition_Internal(int kind, const char* values, int listOp, int negation, int rangeKind,
                                               int op1, const char* value1, int op2, const char* value2) {
    lumo::DataItemDump dump("ChangeHavingCondition_Internal");
    int method = -1;
    GetAggMethod(&method);
    // A NOP item keeps no having condition (SetAggMethod switches it off when it makes the item NOP).
    if (method == KEST_DATAITEM_METHOD_NOP) {
        dump.ErrorEnd();
        return;
    }
    if (CZovEdizSession* session = GetSession())
        session->ClearServerMessage();
    if (IsExpDataItem() || (lumo::IsCharacterItem(*this) && !lumo::IsOneOf(method, {5, 6, 7, 8, 9})))
        throw lumo::Refusal(lumo::kErrorType);
    CheckOperators(kind, listOp, rangeKind, op1, op2, false);

    if ((kind & kKindNone) != 0) {
        lumo::SwitchHavingConditionOff(*this);
    } else {
        const TypeFlags flags = FlagsOfKind(kind);
        SetIsHaving(1);
        SetConditionTypeHaving(flags.notNull, flags.range, flags.list, flags.null, 0);
    }
    if ((kind & kKindList) != 0) {
        if (listOp != 0)
            throw lumo::Refusal(lumo::kErrorValue);
        unsigned short listKind = negation == 1 ? 4 : 8;
        StringArray list;
        PartitionStringByComma(LUMCString(Text(values)), list);
        SetDataDetailHaving(listKind, list);
    }
    if ((kind & kKindRange) != 0) {
        LUMCString low(Text(value1));
        LUMCString high(Text(value2));
        const StoredRange codes = RangeCodes(rangeKind, op1, low, op2, high);
        SetDataDetailHaving(GetForm(), low, codes.op1, high, codes.op2);
    }
}

void CDataItem::GetHavingCondition(int* kind, std::string* values, int* listOp, int* negation, int* rangeKind, int* op1,
                                   std::string* value1, int* op2, std::string* value2) {
    lumo::DataItemDump dump("GetHavingCondition");
    lumo::Translating(lumo::OnServer::kWhenMessage, [&] {
        GetHavingCondition_Internal(kind, values, listOp, negation, rangeKind, op1, value1, op2, value2);
    });
}

void CDataItem::GetHavingCondition_Internal(int* kind, std::string* values, int* listOp, int* negation, int* rangeKind,
                                            int* op1, std::string* value1, int* op2, std::string* value2) {
    lumo::DataItemDump dump("GetHavingCondition_Internal");
    int method = -1;
    GetAggMethod(&method);
    if (lumo::IsCharacterItem(*this) && !lumo::IsOneOf(method, {5, 6, 7, 8, 9}))
        throw lumo::Refusal(lumo::kErrorType);
    int notNull = 0, range = 0, list = 0, null = 0, none = 0;
    const int filled = GetConditionTypeHaving(&notNull, &range, &list, &null, &none);
    *kind = *listOp = *negation = *rangeKind = *op1 = *op2 = 0;
    values->clear();
    value1->clear();
    value2->clear();
    if (filled == 0) {
        dump.ErrorEnd();
        return;
    }
    if (none != 0) {
        *kind = kKindNone;
        return;
    }
    if (notNull != 0) {
        *kind = kKindNotNull;
        return;
    }
    if (range != 0) {
        unsigned short storedForm = 0, stored1 = 0, stored2 = 0;
        LUMCString low, high;
        if (GetDataDetailHaving(storedForm, low, stored1, high, stored2) == 0) {
            *kind = 0;
            dump.ErrorEnd();
            return;
        }
        RangeOfCodes(stored1, stored2, rangeKind, op1, op2);
        *value1 = low.bytes();
        *value2 = high.bytes();
        *kind += kKindRange;
    }
    if (list != 0) {
        const unsigned short listKind = GetCharDataKindHaving();
        if (listKind == 4 || listKind == 8) {
            *listOp = 0;
            *negation = listKind == 4 ? 1 : 2;
        }
        StringArray entries;
        GetCharDataStringHaving(&entries);
        LUMCString joined;
        ConnectionStringByComma(entries, joined);
        *values = joined.bytes();
        *kind += kKindList;
    }
    if (null != 0)
        *kind += kKindNull;
}

// ---- Display texts ------------------------------------------------------------------------------

void CDataItem::GetConditionString(std::string* text) {
    lumo::DataItemDump dump("GetConditionString");
    lumo::ApiFrame frame(this, lumo::kDiGetConditionString);
    frame.Enter("%s", "");
    text->clear();
    constexpr int kMaxConditionText = 1024;
    if (IsKindOf("CQDELDataDetailObjectNew")) {
        LUMCString foot;
        static_cast<CQDELDataDetailObjectNew*>(this)->GetFootString(&foot, kMaxConditionText, false);
        *text = foot.bytes();
    } else {
        frame.Error("%s", "This is not CQDELDataDetailObjectNew");
    }
    frame.Exit("Condition=%s", text->c_str());
}

void CDataItem::GetHavingConditionString(LUMCString* text) {
    lumo::DataItemDump dump("GetHavingConditionString(LUMMFC)");
    constexpr int kMaxHavingText = 256;
    GetFootStringHaving(text, kMaxHavingText);
}

void CDataItem::GetHavingConditionString(CString* text) {
    lumo::DataItemDump dump("GetHavingConditionString(MFC)");
    LUMCString engineText;
    GetHavingConditionString(&engineText);
    LumcToMfc(engineText, text);
}

void CDataItem::GetHavingConditionString(std::string* text) {
    lumo::DataItemDump dump("GetHavingConditionString");
    LUMCString engineText;
    GetHavingConditionString(&engineText);
    text->clear();
    *text = engineText.bytes();
}

// ---- Comma helpers ------------------------------------------------------------------------------

// The second byte of a double-byte character of the ANSI code page is never taken for a comma. The
// pieces overwrite the array from index 0 on; the answer is the array's size.
int CDataItem::PartitionStringByComma(LUMCString text, StringArray& values) {
    lumo::DataItemDump dump("PartitionStringByComma");
    const std::string& bytes = text.bytes();
    if (bytes.empty())
        return 0;
    const uint32_t codePage = qv::platform::GetACP();
    int index = 0;
    std::string_view rest(bytes);
    for (;;) {
        const std::size_t comma = qv::platform::FindFirstOfOutsideDoubleByte(codePage, rest, ",");
        const std::string_view piece = rest.substr(0, comma);
        if (!piece.empty())
            values.SetAtGrow(index++, LUMCString(std::string(piece)));
        if (comma == std::string_view::npos)
            return values.GetSize();
        rest.remove_prefix(comma + 1);
    }
}

int CDataItem::ConnectionStringByComma(StringArray& values, LUMCString& text) {
    lumo::DataItemDump dump("ConnectionStringByComma");
    std::string joined;
    for (int i = 0; i < values.GetSize(); ++i) {
        if (i > 0)
            joined += ',';
        joined += values.GetAt(i).bytes();
    }
    text = LUMCString(joined);
    return text.GetLength();
}

// ---- Conditions from a condition file -----------------------------------------------------------

void CDataItem::SetImportedChangeCondition(const char* path, int startLine, int endLine, int column) {
    lumo::DataItemDump dump("SetImportedChangeCondition");
    const std::string file(Text(path));
    CheckImportedCondFileParam(file, startLine, endLine, column);
    SetImportedCondFile(file, startLine, endLine, column);
}

void CDataItem::GetImportedChangeCondition(std::string* path, int* startLine, int* endLine, int* column) {
    lumo::DataItemDump dump("GetImportedChangeCondition");
    GetImportedCondFile(*path, *startLine, *endLine, *column);
}

std::string CDataItem::ImportedAgreementKey(std::string condition, std::string path, int startLine, int endLine,
                                            int column, int kind) {
    lumo::DataItemDump dump("ImportedAgreementKey");
    std::string result;
    GetPrevCondition(condition, result, kind);
    std::vector<std::string> values;
    ReadCondition(path, startLine, endLine, column, values, kind);
    MakeCondition(values, result);
    return result;
}

// The layout calls this on every execution of a page: the values of the file are read again and
// replace those of the previous execution, unless together they are too long for a command.
void CDataItem::SetConditonAtExecutionTime() {
    lumo::DataItemDump dump("SetConditonAtExecutionTime");
    int fileUse = 0;
    GetUseReadCondFile(fileUse);
    if (fileUse != 1)
        return;
    std::string path;
    int startLine = 0, endLine = 0, column = 0;
    GetImportedCondFile(path, startLine, endLine, column);
    CheckImportedCondFilePath(path);
    std::vector<std::string> values;
    ReadCondition(path, startLine, endLine, column, values, GetCharDataKind());
    StringArray strings;
    long total = 0;
    for (const std::string& value : values) {
        strings.Add(LUMCString(value));
        total += static_cast<long>(value.size()) + 1;
        if (total > kMaxExecutionStrings) {
            CZovEdizSession* session = GetSession();
            const LUMCString message = CQDEDApiResource::LUMAPI_LoadString(
                session != nullptr ? session->GetCVT() : nullptr, "LUM45131I", "", "");
            throw CZovEdizException(static_cast<const char*>(message), false, lumo::kErrorParam);
        }
    }
    SetConditionStringsAtExecutionTime(strings);
}
