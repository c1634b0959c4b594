// CQDEICommand's field names, expressions and column options: the block's control-point columns
// declared to the server with their field texts read back, the expression texts of computed items,
// and the CASE, bound and IN options of columns.
#include <cstring>
#include <vector>

#include "lumcmfc_convert.h"
#include "name_fields.h"
#include "serveraccess/command.h"
#include "server_version.h"

namespace lumi {
namespace {

using TextList = CQDEICommand::TextList;
using IdList = CQDEICommand::IdList;
using NumberList = CQDEICommand::NumberList;

// A caller's code and the code the declaration stores for it; codes not listed are refused.
struct CodeMap {
    unsigned long from;
    uint32_t to;
};
// Six caller codes fold onto two stored ones: 1 and 3 become 1, while 0, 2, 4 and 5 become 2. Code
// 6 has no row, so it refuses the whole call.
constexpr CodeMap kAxisOptions[] = {{0, 2}, {1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 2}};
// Stored unchanged, yet the table is still needed: it is what refuses 0 or 3.
constexpr CodeMap kModes1[] = {{1, 1}, {2, 2}};
// Servers below the codes-six-and-seven gate get 6 and 7 as 1 and 4 (CodeForOlderServer).
constexpr CodeMap kFieldKinds[] = {{0, 2}, {1, 5}, {2, 4}, {3, 1}, {4, 3}, {5, 6}, {6, 7}};
// This pair is swapped: the caller's 1 is stored as 2 and the caller's 2 as 1.
constexpr CodeMap kModes2[] = {{1, 2}, {2, 1}};
constexpr CodeMap kSortCodes[] = {{0, 0}, {1, 1}, {2, 2}};
constexpr CodeMap kAxisSides[] = {{1, 1}, {2, 2}};

// Looks the code up row by row. On a miss *to keeps its earlier value, so the result must be
// tested before the target is used; Declarations gives up at the first miss.
template <size_t N> bool MapCode(const CodeMap (&table)[N], unsigned long code, uint32_t* to) {
    for (const CodeMap& m : table)
        if (m.from == code) {
            *to = m.to;
            return true;
        }
    return false;
}

// Receiving fields of the text requests, in bytes with the NUL.
constexpr size_t kLongTextField = 4096;
constexpr size_t kColumnNameField = 40;
// The item name field of the expression request; the base-date request holds 40.
constexpr size_t kExprItemField = 316;

// The inputs of GetFieldName and GetFieldNameEx; the axis sides and positions are the extended
// declaration's.
struct Columns {
    // The lists are held by reference and the dates by pointer, so a Columns must not outlive the
    // call whose arguments it wraps.
    const IdList& ids;
    const char* qualifiedTable;
    const IdList& sortOrders;
    const IdList& sortCodes;
    const NumberList& axisOptions;
    unsigned int mode1, fieldKind, mode2;
    const TextList& relativeNames;
    const NumberList& baseDateFlags;
    const DICDateInfo* baseDates;
    // A null here selects the plain declaration. When it is set, positions must be set too,
    // because Declarations dereferences both together.
    const IdList* axisSides = nullptr;
    const NumberList* positions = nullptr;
};

// Only the value 1 marks an entry; 0, 2 or any other number leaves it without a base date.
bool Flagged(const NumberList& flags, int i) {
    return flags.GetAt(i) == 1;
}

// The declaration records (with the newer field kind), every record zeroed first; false when an
// input is refused.
bool Declarations(const Columns& in, QualifiedTable* names, std::vector<DICSegColDeclEx>* records) {
    const int n = in.ids.GetSize();
    // The list lengths are checked before the loop below, which reads every list at the same index
    // i without looking at its size again.
    if (!IdsFit(in.ids) || !SplitFitting(in.qualifiedTable, names) ||
        !ListsCover(n, in.sortOrders, in.sortCodes, in.axisOptions, in.relativeNames, in.baseDateFlags))
        return false;
    if (in.axisSides != nullptr && !ListsCover(n, *in.axisSides, *in.positions))
        return false;
    // The three codes that apply to all columns are mapped once here and then copied into each
    // record, so a bad mode refuses the call even when there are no columns.
    DICSegColDecl common{};
    if (!MapCode(kModes1, in.mode1, &common.code2) || !MapCode(kFieldKinds, in.fieldKind, &common.code3) ||
        !MapCode(kModes2, in.mode2, &common.code4))
        return false;
    // The zeroed records matter for the names: the copy below moves the characters without their
    // NUL, so the rest of each name field must already be zero.
    records->assign(static_cast<size_t>(n), DICSegColDeclEx{});
    for (int i = 0; i < n; ++i) {
        DICSegColDeclEx& r = (*records)[static_cast<size_t>(i)];
        r.item = common;
        const char* relative = in.relativeNames.GetAt(i);
        // TextFits has to come before the memcpy below, since that copy is bounded only by the
        // text's own length. A flagged column without a date array is refused here too, because
        // FieldNames later reads baseDates[i] without a null check.
        if (!TextFits(relative, kRelativeNameField) || !MapCode(kAxisOptions, in.axisOptions.GetAt(i), &r.item.code1) ||
            !MapCode(kSortCodes, in.sortCodes.GetAt(i), &r.item.code5) ||
            (Flagged(in.baseDateFlags, i) && in.baseDates == nullptr))
            return false;
        // code6 and number2 exist only in the extended record; for the plain declaration they stay
        // zero and are dropped when Declare copies out the items.
        if (in.axisSides != nullptr && !MapCode(kAxisSides, in.axisSides->GetAt(i), &r.code6))
            return false;
        r.item.segcolId = static_cast<uint32_t>(in.ids.GetAt(i));
        std::memcpy(r.item.relativeName, relative, std::strlen(relative));
        r.item.number = static_cast<uint32_t>(in.sortOrders.GetAt(i));
        if (in.positions != nullptr)
            r.number2 = in.positions->GetAt(i);
    }
    return true;
}

// The declaration of the block's columns; the records are released when it returns.
int Declare(void* cv, CQDEDRegisterMessage* messages, int32_t handle, const QualifiedTable& names, bool extended,
            std::vector<DICSegColDeclEx> records) {
    // The count is taken from the records themselves, so the number announced to the server and
    // the array passed with it cannot disagree.
    const auto count = static_cast<int32_t>(records.size());
    return Requests(messages, [&](Answer& a) {
        if (extended) {
            DICAPDeclareSegColEX(Client(cv), &a.rcode, handle, names.schema.c_str(), names.table.c_str(), count,
                                 records.data(), a.msgId, a.msgText);
            return;
        }
        // The plain call takes an array of the smaller record, whose elements lie closer together
        // than those of DICSegColDeclEx. The items are therefore copied into an array of their own
        // instead of passing the larger records.
        std::vector<DICSegColDecl> plain;
        plain.reserve(records.size());
        for (const DICSegColDeclEx& r : records)
            plain.push_back(r.item);
        DICAPDeclareSegCol(Client(cv), &a.rcode, handle, names.schema.c_str(), names.table.c_str(), count,
                           plain.data(), a.msgId, a.msgText);
    });
}

// Works in a fixed order: clear the outputs, check all input, ask the server version, declare the
// columns, then read them one by one. The result is 1 when every column was read and 0 otherwise;
// columns read before a failure stay in the outputs.
int FieldNames(void* cv, CQDEDRegisterMessage* messages, int32_t handle, const Columns& in, TextList* fieldTexts,
               TextList* columnNames, NumberList* fieldCodes) {
    // Cleared before the input is checked, so that a refused call also leaves the lists empty and
    // no texts of an earlier call survive.
    fieldTexts->RemoveAll();
    columnNames->RemoveAll();
    fieldCodes->RemoveAll();
    QualifiedTable names;
    std::vector<DICSegColDeclEx> records;
    // All input is checked before the first request, so a refusal sends nothing and registers no
    // message.
    if (!Declarations(in, &names, &records))
        return 0;
    bool newer = false;
    // The gate's own result is dropped on purpose of the rule beside it: newer stays false when
    // the version cannot be read, and the call goes on with the codes for older servers.
    PassGate(cv, messages, Gate::kCodesSixAndSeven, &newer); // an unreadable version counts as 0
    const int n = in.ids.GetSize();
    // No columns is a success with empty outputs. The test stands after the gate, so even an empty
    // list costs one version query, but no declaration is sent.
    if (n == 0)
        return 1;
    // This works on the codes already mapped, not on the caller's. Field kind 5 was mapped to 6
    // and goes to an older server as 1; kind 6 was mapped to 7 and goes as 4.
    if (!newer)
        for (DICSegColDeclEx& r : records)
            r.item.code3 = static_cast<uint32_t>(CodeForOlderServer(static_cast<int32_t>(r.item.code3)));
    // The records are moved away here and must not be used afterwards; the loop below reads the
    // caller's lists again instead.
    if (Declare(cv, messages, handle, names, in.axisSides != nullptr, std::move(records)) == 0)
        return 0;
    for (int i = 0; i < n; ++i) {
        const auto id = static_cast<int32_t>(in.ids.GetAt(i));
        const char* relative = in.relativeNames.GetAt(i);
        // The base date is set just before the same column is read, and is taken from the column's
        // own index. With flags 0, 0, 0, 1 the date used is baseDates[3], not the first one, so
        // the array needs an entry up to the highest flagged index.
        if (Flagged(in.baseDateFlags, i)) {
            Answer ignored; // a base date the server refuses does not stop the columns
            DICAPSetSegColBaseDate(Client(cv), &ignored.rcode, handle, names.schema.c_str(), names.table.c_str(), id,
                                   relative, &in.baseDates[i], ignored.msgId, ignored.msgText);
        }
        // The receiving buffers are new for each column, so nothing of one column's answer can
        // show up in the next.
        char name[kColumnNameField] = {};
        int32_t code = 0;
        std::vector<char> text(kLongTextField, '\0');
        // The three outputs are appended together in the second function, which keeps them the
        // same length: entry i of each list belongs to column i.
        const int read = OneRequest(
            messages,
            [&](Answer& a) {
                DICAPGetSegColFieldLong(Client(cv), &a.rcode, handle, names.schema.c_str(), names.table.c_str(), id,
                                        relative, name, &code, text.data(), a.msgId, a.msgText);
            },
            [&] {
                fieldTexts->Add(LUMCString(text.data()));
                columnNames->Add(LUMCString(name));
                fieldCodes->Add(static_cast<unsigned int>(code));
            });
        // The first failing column ends the loop. With five columns and a failure at the third,
        // the outputs keep two entries and columns four and five are never requested.
        if (read == 0)
            return 0;
    }
    return 1;
}

// The items of GetExpressionEx; false when an input is refused. A flagged item's names must also
// fit the base-date request's fields.
bool ExpressionsFit(int n, const TextList& itemNames, const TextList& relativeNames,
                    const NumberList& switches, const NumberList& baseDateFlags, const DICDateInfo* baseDates) {
    if (!ListsCover(n, itemNames, relativeNames, switches, baseDateFlags))
        return false;
    for (int i = 0; i < n; ++i) {
        // An item switched off is not checked at all, since no request carries its names; an
        // overlong name passes here if its switch is 0.
        if (switches.GetAt(i) == 0)
            continue;
        const char* item = itemNames.GetAt(i);
        const char* relative = relativeNames.GetAt(i);
        if (!TextFits(item, kExprItemField) || !TextFits(relative, kRelativeNameField))
            return false;
        // The base-date request has narrower fields than the expression request, so the flag
        // changes what is accepted: an item name of 50 characters is fine without a flag and
        // refused with one.
        if (Flagged(baseDateFlags, i) && (baseDates == nullptr || !AllFit(kNameField, item, relative)))
            return false;
    }
    return true;
}

// CASE-or-bound and IN options share their request's shape.
using ColumnOptionCall = void (*)(PUMCVT*, int32_t*, int32_t, uint32_t, const char*, uint32_t, char*, char*);

// The function passed as call decides which option is sent; the checks, the version gate and the
// loop are the same for both. All texts are checked before the version query, so one bad text
// stops the options of every column.
int ColumnOptions(void* cv, CQDEDRegisterMessage* messages, int32_t handle, ColumnOptionCall call, const IdList& ids,
                  const TextList& texts, const NumberList& codes) {
    const int n = ids.GetSize();
    if (!ListsCover(n, texts, codes) || !IdsFit(ids))
        return 0;
    for (int i = 0; i < n; ++i)
        if (!AllFit(kRelativeNameField, texts.GetAt(i)))
            return 0;
    bool newer = false;
    // Unlike FieldNames, an unreadable version is a failure here, and the caller gets 0.
    if (!PassGate(cv, messages, Gate::kCaseAndInOption, &newer))
        return 0;
    // A server below the gate gets no option request and the call still returns 1, so a result of
    // 1 does not prove that the options were set.
    if (!newer)
        return 1;
    return EachRequest(messages, n, [&](int i, Answer& a) {
        call(Client(cv), &a.rcode, handle, static_cast<uint32_t>(ids.GetAt(i)), texts.GetAt(i), codes.GetAt(i),
             a.msgId, a.msgText);
    });
}

// The MFC inputs of GetFieldName(Ex) in the engine's types.
struct EngineColumns {
    // The constructor leaves axisSides and positions empty; only the MFC form of GetFieldNameEx
    // fills them, after construction.
    IdList ids, sortOrders, sortCodes, axisSides;
    NumberList axisOptions, baseDateFlags, positions;
    TextList relativeNames;
    EngineColumns(const CDWordArray& mfcIds, const CDWordArray& mfcSortOrders, const CDWordArray& mfcSortCodes,
                  const CUIntArray& mfcAxisOptions, const CStringArray& mfcRelativeNames,
                  const CUIntArray& mfcBaseDateFlags) {
        MfcToLumc(mfcIds, &ids);
        MfcToLumc(mfcSortOrders, &sortOrders);
        MfcToLumc(mfcSortCodes, &sortCodes);
        MfcToLumc(mfcAxisOptions, &axisOptions);
        MfcToLumc(mfcRelativeNames, &relativeNames);
        MfcToLumc(mfcBaseDateFlags, &baseDateFlags);
    }
};

// The MFC inputs of the column options in the engine's types.
struct EngineOptions {
    IdList ids;
    TextList texts;
    NumberList codes;
    EngineOptions(const CDWordArray& mfcIds, const CStringArray& mfcTexts, const CUIntArray& mfcCodes) {
        MfcToLumc(mfcIds, &ids);
        MfcToLumc(mfcTexts, &texts);
        MfcToLumc(mfcCodes, &codes);
    }
};

// The engine outputs of an MFC form, handed back only on 1; the MFC outputs are empty otherwise.
struct FieldOutputs {
    TextList texts, names;
    NumberList codes;
    // The MFC lists are cleared whatever the result, then filled only on success. Columns that the
    // engine form read before a failure are thus dropped here, although a caller of the engine
    // form would see them.
    int HandBack(int result, CStringArray* mfcTexts, CStringArray* mfcNames, CUIntArray* mfcCodes) const {
        mfcTexts->RemoveAll();
        mfcNames->RemoveAll();
        mfcCodes->RemoveAll();
        if (result == 1) {
            LumcToMfc(texts, mfcTexts);
            LumcToMfc(names, mfcNames);
            LumcToMfc(codes, mfcCodes);
        }
        return result;
    }
};

} // namespace
} // namespace lumi

using namespace lumi;

int CQDEICommand::GetFieldName(void* cv, CQDEDRegisterMessage* messages, const IdList& segcolIds,
                               const char* qualifiedTable, const IdList& sortOrders, const IdList& sortCodes,
                               const NumberList& axisOptions, unsigned int mode1, unsigned int fieldKind,
                               unsigned int mode2, const TextList& relativeNames, const NumberList& baseDateFlags,
                               const DICDateInfo* baseDates, TextList* fieldTexts, TextList* columnNames,
                               NumberList* fieldCodes) {
    // The initializer goes by position and must follow the field order of Columns. Several
    // neighbours share a type, for instance sortOrders and sortCodes, so a swap would still
    // compile. The last two fields are left null, which selects the plain declaration.
    const Columns in{segcolIds, qualifiedTable, sortOrders,    sortCodes,     axisOptions, mode1,
                     fieldKind, mode2,          relativeNames, baseDateFlags, baseDates};
    return FieldNames(cv, messages, Handle(), in, fieldTexts, columnNames, fieldCodes);
}

int CQDEICommand::GetFieldNameEx(void* cv, CQDEDRegisterMessage* messages, const IdList& segcolIds,
                                 const char* qualifiedTable, const IdList& sortOrders, const IdList& sortCodes,
                                 const NumberList& axisOptions, unsigned int mode1, unsigned int fieldKind,
                                 unsigned int mode2, const TextList& relativeNames, const NumberList& baseDateFlags,
                                 const DICDateInfo* baseDates, const IdList& axisSides, const NumberList& positions,
                                 TextList* fieldTexts, TextList* columnNames, NumberList* fieldCodes) {
    // Passing both addresses is what turns this into the extended declaration; everything else
    // runs through the same FieldNames.
    const Columns in{segcolIds, qualifiedTable, sortOrders,    sortCodes,     axisOptions, mode1,      fieldKind,
                     mode2,     relativeNames,  baseDateFlags, baseDates,     &axisSides,  &positions};
    return FieldNames(cv, messages, Handle(), in, fieldTexts, columnNames, fieldCodes);
}

// Appends one text per item and never clears the list, so the caller's earlier entries stay in
// front. The number of items is the length of qualifiedItemNames; its texts are not read, and the
// requests use itemNames.
int CQDEICommand::GetExpressionEx(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable,
                                  const TextList& itemNames, const TextList& qualifiedItemNames,
                                  const TextList& relativeNames, const NumberList& expressionSwitches,
                                  const NumberList& baseDateFlags, const DICDateInfo* baseDates,
                                  TextList* expressions) {
    QualifiedTable names;
    const int n = qualifiedItemNames.GetSize();
    // An empty item list returns 0 here, whereas GetFieldName returns 1 for no columns. No request
    // is sent and no message is registered in this case.
    if (!SplitFitting(qualifiedTable, &names) || n == 0 ||
        !ExpressionsFit(n, itemNames, relativeNames, expressionSwitches, baseDateFlags, baseDates))
        return 0;
    for (int i = 0; i < n; ++i) {
        // The empty text keeps the appended entries in step with the items. The item is skipped
        // before its flag is looked at, so it gets no base-date request either.
        if (expressionSwitches.GetAt(i) == 0) {
            expressions->Add(LUMCString());
            continue;
        }
        const char* item = itemNames.GetAt(i);
        const char* relative = relativeNames.GetAt(i);
        // Set before the expression is read, as in FieldNames, with the answer kept in a local
        // object so that a refusal never reaches the caller's messages.
        if (Flagged(baseDateFlags, i)) {
            Answer ignored; // a base date the server refuses does not stop the items
            DICAPSetSumObjBaseDate(Client(cv), &ignored.rcode, Handle(), names.schema.c_str(), names.table.c_str(),
                                   relative, item, &baseDates[i], ignored.msgId, ignored.msgText);
        }
        std::vector<char> text(kLongTextField, '\0');
        const int read = OneRequest(
            messages,
            [&](Answer& a) {
                DICAPGetSumObjExprLong(Client(cv), &a.rcode, Handle(), names.schema.c_str(), names.table.c_str(),
                                       relative, item, text.data(), a.msgId, a.msgText);
            },
            [&] { expressions->Add(LUMCString(text.data())); });
        // The texts appended so far stay in the list, and the remaining items are not requested.
        if (read == 0)
            return 0;
    }
    return 1;
}

int CQDEICommand::SetCaseOption(void* cv, CQDEDRegisterMessage* messages, const IdList& segcolIds,
                                const TextList& optionTexts, const NumberList& optionCodes) {
    return ColumnOptions(cv, messages, Handle(), DICAPSetCaseOrBound, segcolIds, optionTexts, optionCodes);
}

int CQDEICommand::SetInOption(void* cv, CQDEDRegisterMessage* messages, const IdList& segcolIds,
                              const TextList& optionTexts, const NumberList& optionCodes) {
    return ColumnOptions(cv, messages, Handle(), DICAPSetSegColCond, segcolIds, optionTexts, optionCodes);
}

// ---- The same with MFC types ---------------------------------------------------------------------

int CQDEICommand::GetFieldName(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& segcolIds,
                               const char* qualifiedTable, const CDWordArray& sortOrders,
                               const CDWordArray& sortCodes, const CUIntArray& axisOptions, unsigned int mode1,
                               unsigned int fieldKind, unsigned int mode2, const CStringArray& relativeNames,
                               const CUIntArray& baseDateFlags, const DICDateInfo* baseDates,
                               CStringArray* fieldTexts, CStringArray* columnNames, CUIntArray* fieldCodes) {
    const EngineColumns c(segcolIds, sortOrders, sortCodes, axisOptions, relativeNames, baseDateFlags);
    // The engine form writes into this local object, and the caller's MFC lists are touched only
    // in HandBack.
    FieldOutputs out;
    // The argument types select the engine overload, as c holds IdList, TextList and NumberList
    // objects; the call does not come back to this function.
    const int result = GetFieldName(cv, messages, c.ids, qualifiedTable, c.sortOrders, c.sortCodes, c.axisOptions,
                                    mode1, fieldKind, mode2, c.relativeNames, c.baseDateFlags, baseDates, &out.texts,
                                    &out.names, &out.codes);
    return out.HandBack(result, fieldTexts, columnNames, fieldCodes);
}

int CQDEICommand::GetFieldNameEx(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& segcolIds,
                                 const char* qualifiedTable, const CDWordArray& sortOrders,
                                 const CDWordArray& sortCodes, const CUIntArray& axisOptions, unsigned int mode1,
                                 unsigned int fieldKind, unsigned int mode2, const CStringArray& relativeNames,
                                 const CUIntArray& baseDateFlags, const DICDateInfo* baseDates,
                                 const CDWordArray& axisSides, const CUIntArray& positions, CStringArray* fieldTexts,
                                 CStringArray* columnNames, CUIntArray* fieldCodes) {
    // Not const as in GetFieldName, because the two lists of the extended declaration are filled
    // in after construction.
    EngineColumns c(segcolIds, sortOrders, sortCodes, axisOptions, relativeNames, baseDateFlags);
    MfcToLumc(axisSides, &c.axisSides);
    MfcToLumc(positions, &c.positions);
    FieldOutputs out;
    const int result = GetFieldNameEx(cv, messages, c.ids, qualifiedTable, c.sortOrders, c.sortCodes, c.axisOptions,
                                      mode1, fieldKind, mode2, c.relativeNames, c.baseDateFlags, baseDates,
                                      c.axisSides, c.positions, &out.texts, &out.names, &out.codes);
    return out.HandBack(result, fieldTexts, columnNames, fieldCodes);
}

int CQDEICommand::GetExpressionEx(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable,
                                  const CStringArray& itemNames, const CStringArray& qualifiedItemNames,
                                  const CStringArray& relativeNames, const CUIntArray& expressionSwitches,
                                  const CUIntArray& baseDateFlags, const DICDateInfo* baseDates,
                                  CStringArray* expressions) {
    TextList items, qualifiedItems, relatives, texts;
    NumberList switches, flags;
    MfcToLumc(itemNames, &items);
    MfcToLumc(qualifiedItemNames, &qualifiedItems);
    MfcToLumc(relativeNames, &relatives);
    MfcToLumc(expressionSwitches, &switches);
    MfcToLumc(baseDateFlags, &flags);
    // The engine form appends, so a local list is used and the caller's is cleared first. After a
    // success it holds exactly this call's texts, and after a failure it is empty.
    expressions->RemoveAll();
    const int result =
        GetExpressionEx(cv, messages, qualifiedTable, items, qualifiedItems, relatives, switches, flags, baseDates, &texts);
    if (result == 1)
        LumcToMfc(texts, expressions);
    return result;
}

int CQDEICommand::SetCaseOption(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& segcolIds,
                                const CStringArray& optionTexts, const CUIntArray& optionCodes) {
    // The lists are converted first and the engine form does all the checking, so both forms
    // refuse the same input.
    const EngineOptions o(segcolIds, optionTexts, optionCodes);
    return SetCaseOption(cv, messages, o.ids, o.texts, o.codes);
}

int CQDEICommand::SetInOption(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& segcolIds,
                              const CStringArray& optionTexts, const CUIntArray& optionCodes) {
    const EngineOptions o(segcolIds, optionTexts, optionCodes);
    return SetInOption(cv, messages, o.ids, o.texts, o.codes);
}
