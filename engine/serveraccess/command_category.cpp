// CQDEICommand's category blocks: how the values of a control-point column are grouped into
// categories in the block's operation (plain codes, codes by text, time categories), the category
// at a place of the operation's result, and the server's field texts of display columns.
#include <vector>

#include "category_records.h"
#include "lumcmfc_convert.h"
#include "name_fields.h"
#include "server_version.h"
#include "serveraccess/command.h"

namespace lumi {
namespace {

using TextList = CQDEICommand::TextList;
using IdList = CQDEICommand::IdList;
using NumberList = CQDEICommand::NumberList;
using PtrList = CQDEICommand::PtrList;

// Field sizes include the closing zero, so a text of exactly 84 bytes no longer fits here and is
// refused before anything is sent.
constexpr size_t kLabelField = 84;    // the texts that go with a block's codes
constexpr size_t kCodeNameField = 40; // the relative name of a category-code request
constexpr size_t kCodeTextField = 84; // the code text and name an answer carries
// Room for the answer to one display-field request; GetDispColFld allocates it on the heap anew
// for each column.
constexpr size_t kLongTextField = 4096;

// The code a server below the codes-six-and-seven gate knows for `code`; a version that cannot be
// read counts as such a server.
uint32_t AdaptedCode(void* cv, CQDEDRegisterMessage* messages, unsigned int code) {
    // PassGate's own result is deliberately dropped: a failed version check leaves the code to be
    // treated as for an older server, and the caller's own request then reports whatever is wrong
    // with the connection. For example, 7 stays 7 on version 50200010 and becomes 4 on 50200009,
    // where 6 becomes 1 and 3 stays 3.
    bool newer = false;
    PassGate(cv, messages, Gate::kCodesSixAndSeven, &newer);
    return newer ? code : static_cast<uint32_t>(CodeForOlderServer(static_cast<int32_t>(code)));
}

// ---- Time categories ------------------------------------------------------------------------------

constexpr uint32_t kTimeUnits[] = {1, 2, 3, 4, 7};
// Kinds that go into the composed code as they are. All are below 1000, which keeps them apart
// from the thousands that the selectors add.
constexpr uint32_t kTimeKinds[] = {0, 1, 10, 11, 12, 20, 21, 22, 100, 101, 102, 110, 111, 112, 120, 121, 122};
constexpr uint32_t kOtherTimeKind = 2;

// One row of the table that turns selectors 1 and 2, taken together, into an addend.
struct SelectorPair {
    int selector1, selector2;
    uint32_t add;
};
// The pairs are distinct, so at most one row matches. A pair without a row, such as (1, 2), adds
// nothing and is not an error.
constexpr SelectorPair kSelectorPairs[] = {{1, 1, 1000}, {2, 1, 2000}, {2, 2, 3000}};
constexpr uint32_t kSelector3Step = 10000; // times selector 3 when it is 1, 2 or 3

// Packs four inputs into one number: the kind below 1000, the selector pair in the thousands,
// selector 3 in the ten thousands. Kind 111 with selectors 2, 2, 1 gives 111 + 3000 + 10000 =
// 13111. No input is refused here: kind 5 with selectors 4, 0, 8 falls back to plain 2.
uint32_t TimeCategoryCode(uint32_t kind, int selector1, int selector2, int selector3) {
    uint32_t code = Listed(kTimeKinds, kind) ? kind : kOtherTimeKind;
    for (const SelectorPair& p : kSelectorPairs)
        if (p.selector1 == selector1 && p.selector2 == selector2)
            code += p.add;
    // The range test comes before the cast, so a negative selector such as -1 adds nothing instead
    // of turning into a huge unsigned factor.
    if (selector3 >= 1 && selector3 <= 3)
        code += kSelector3Step * static_cast<uint32_t>(selector3);
    return code;
}

// ---- Category codes -------------------------------------------------------------------------------

// What a category-code answer carries.
struct CodeAnswer {
    // Zero means that there is no category at the asked place; the store steps of the callers test
    // it before they hand on the texts.
    uint32_t first = 0;
    uint32_t second = 0;
    char code[kCodeTextField] = {};
    char name[kCodeTextField] = {};
    // Filled by the time request alone; the other two requests leave the dates zeroed.
    DICDateInfo from{}, to{};
};

// One category-code request; `send(answer, out)` calls the client function. On 1 *firstValue holds
// the first value, and `store(out)` writes the rest.
template <class Send, class Store>
int CategoryCode(CQDEDRegisterMessage* messages, const char* relativeName, int32_t* firstValue, Send&& send,
                 Store&& store) {
    // The one length check for all three category-code requests. It uses the 40-byte field, not
    // the kRelativeNameField limit of the block methods, and it returns before any output of the
    // caller is touched.
    if (!TextFits(relativeName, kCodeNameField))
        return 0;
    // The answer lands in this local first. The caller's outputs are written in the success step
    // below, so a request that fails leaves them as they were.
    CodeAnswer out;
    return OneRequest(
        messages, [&](Answer& a) { send(a, &out); },
        [&] {
            *firstValue = static_cast<int32_t>(out.first);
            // Runs after *firstValue is set and still sees the raw answer, so each method decides
            // for itself what a zero first value means for its other outputs.
            store(out);
        });
}

// The engine form's string outputs of an MFC form, handed back only on 1.
struct CodeStrings {
    // Exists because the engine forms write LUMCString while the MFC callers pass CString; the
    // numbers and dates need no such stopover.
    LUMCString code, name;
};

// `result` is the engine form's return value. `name` stays null for the requests that have no name
// output, and is then skipped.
void CopyCodeStrings(int result, const CodeStrings& from, CString* code, CString* name = nullptr) {
    CopyOnSuccess(result, from.code, code);
    if (name != nullptr)
        CopyOnSuccess(result, from.name, name);
}

} // namespace
} // namespace lumi

using namespace lumi;

// ---- Category blocks ----------------------------------------------------------------------------

int CQDEICommand::CreateCodebyInfo(void* cv, CQDEDRegisterMessage* messages, const char* firstText,
                                   unsigned int firstCode, const char* secondText, unsigned int secondCode) {
    // Checked ahead of AdaptedCode, which may ask the server for its version: a label that is too
    // long must cause no traffic at all.
    if (!AllFit(kLabelField, firstText, secondText))
        return 0;
    // The second code alone is adapted to the server's version; firstCode goes out as given.
    const uint32_t second = AdaptedCode(cv, messages, secondCode);
    return Requests(messages, [&](Answer& a) {
        DICAPMakeCategoryBlock(Client(cv), &a.rcode, m_aggInfo, firstCode, firstText, second, secondText, a.msgId,
                               a.msgText);
    });
}

// Sends the categories as pairs of a value and its second value, taken from the two lists at the
// same index.
int CQDEICommand::ChangeCodebyInfo(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                   const char* relativeName, const char* secondText, unsigned int secondCode,
                                   const char* thirdText, unsigned int thirdCode, const IdList& firstValues,
                                   const NumberList& secondValues) {
    // Nothing to change counts as success. This exit comes before the length checks and the
    // version request, so with an empty list even a text that is too long yields 1.
    // ChangeCodebyInfoMas has no such exit.
    if (firstValues.GetSize() == 0)
        return 1;
    std::vector<DICCodePair> pairs;
    // CodePairs stands last because it fills `pairs`; it fails when secondValues is shorter than
    // firstValues, for instance two values with one second value.
    if (!TextFits(relativeName, kRelativeNameField) || !AllFit(kLabelField, secondText, thirdText) ||
        !CodePairs(firstValues, secondValues, &pairs))
        return 0;
    // Of the two codes the third is adapted and secondCode is not: with 7 for both, a server at
    // 50200009 receives 7 and 4.
    const uint32_t third = AdaptedCode(cv, messages, thirdCode);
    return Requests(messages, [&](Answer& a) {
        // The call gets a bare pointer into `pairs`, so the vector has to stay alive and unchanged
        // until Requests has returned.
        DICAPUpdCategoryBlock(Client(cv), &a.rcode, m_aggInfo, segcolId, relativeName, secondCode, secondText, third,
                              thirdText, static_cast<int32_t>(pairs.size()), pairs.data(), a.msgId, a.msgText);
    });
}

// The counterpart of ChangeCodebyInfo for categories given by text. `categoryTexts` holds pointers
// to zero-terminated texts, which the caller must keep valid during the call.
int CQDEICommand::ChangeCodebyInfoMas(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                      const char* relativeName, const char* secondText, unsigned int secondCode,
                                      const char* thirdText, unsigned int thirdCode, const PtrList& categoryTexts,
                                      const NumberList& secondValues) {
    std::vector<DICCodeText> records;
    // One category text that is too long refuses the whole list; there is no partial update.
    if (!TextFits(relativeName, kRelativeNameField) || !AllFit(kLabelField, secondText, thirdText) ||
        !CodeTexts(categoryTexts, secondValues, &records))
        return 0;
    const uint32_t third = AdaptedCode(cv, messages, thirdCode);
    return Requests(messages, [&](Answer& a) {
        // An empty text list gets here too and is sent with a count of 0, unlike the empty list of
        // ChangeCodebyInfo, which ends without a request.
        DICAPUpdCategoryBlockMas(Client(cv), &a.rcode, m_aggInfo, segcolId, relativeName, secondCode, secondText, third,
                                 thirdText, static_cast<int32_t>(records.size()), records.data(), a.msgId, a.msgText);
    });
}

// Makes no use of AdaptedCode, so this method asks for no server version. Its codes are put
// together from the arguments alone.
int CQDEICommand::ChangeCodeByInfoTime(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                       const char* relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit,
                                       DICDateInfo from, DICDateInfo to, uint32_t kind, uint32_t flagA,
                                       DICDateInfo thirdDate, const LUMCString& firstText, uint32_t flagB,
                                       DICDateInfo fourthDate, const LUMCString& secondText, int selector1,
                                       int selector2, int selector3) {
    // A unit or flag B without a code the server knows is refused rather than sent as it came.
    if (!Listed(kTimeUnits, dateUnit) || flagB > 1 || !TextFits(relativeName, kRelativeNameField) ||
        !AllFit(kLabelField, firstText, secondText))
        return 0;
    // An unlisted kind is not refused like an unlisted date unit; it is sent as kind 2.
    const uint32_t code = TimeCategoryCode(kind, selector1, selector2, selector3);
    // Both flags travel as 1 or 2, but they are read differently. Flag A takes any nonzero value
    // as set, so 7 is sent as 2.
    const uint32_t sentA = flagA == 0 ? 1 : 2;
    // The check above has limited flag B to 0 or 1, so the sum is 1 or 2 and cannot wrap.
    const uint32_t sentB = flagB + 1;
    return Requests(messages, [&](Answer& a) {
        DICAPUpdCategoryBlockTime(Client(cv), &a.rcode, m_aggInfo, segcolId, relativeName, closeDate, dateUnit, from,
                                  to, code, sentA, thirdDate, firstText, sentB, fourthDate, secondText, a.msgId,
                                  a.msgText);
    });
}

// ---- Category codes -----------------------------------------------------------------------------

int CQDEICommand::GetCategoryCode(void* cv, CQDEDRegisterMessage* messages, const LUMCString& relativeName,
                                  int32_t level, int32_t sequence, LUMCString* codeText, int32_t* secondValue,
                                  int32_t* firstValue) {
    // The result 1 says that the server answered, not that a category exists. The caller has to
    // look at *firstValue, which is 0 when there is none.
    return CategoryCode(
        messages, relativeName, firstValue,
        [&](Answer& a, CodeAnswer* out) {
            DICAPGetCategoryCode(Client(cv), &a.rcode, m_aggInfo, relativeName, level, sequence, &out->first, out->code,
                                 &out->second, a.msgId, a.msgText);
        },
        [&](const CodeAnswer& out) {
            // Without a category the other fields of the answer may hold leftovers, so they are
            // replaced by an empty text and -1 rather than passed on.
            const bool hit = out.first != 0;
            *codeText = hit ? out.code : "";
            *secondValue = hit ? static_cast<int32_t>(out.second) : -1;
        });
}

// Works like GetCategoryCode with a request of its own that also brings the category's name.
int CQDEICommand::GetCategoryCodeMas(void* cv, CQDEDRegisterMessage* messages, const LUMCString& relativeName,
                                     int32_t level, int32_t sequence, LUMCString* codeText, LUMCString* codeName,
                                     int32_t* secondValue, int32_t* firstValue) {
    return CategoryCode(
        messages, relativeName, firstValue,
        [&](Answer& a, CodeAnswer* out) {
            DICAPGetCategoryCodeMas(Client(cv), &a.rcode, m_aggInfo, relativeName, level, sequence, &out->first,
                                    out->code, &out->second, out->name, a.msgId, a.msgText);
        },
        [&](const CodeAnswer& out) {
            // The name follows the same rule as the code: both are emptied when the first value is
            // 0.
            const bool hit = out.first != 0;
            *codeText = hit ? out.code : "";
            *codeName = hit ? out.name : "";
            *secondValue = hit ? static_cast<int32_t>(out.second) : -1;
        });
}

int CQDEICommand::GetCategoryCodeTime(void* cv, CQDEDRegisterMessage* messages, const LUMCString& relativeName,
                                      int32_t level, int32_t sequence, LUMCString* codeText, DICDateInfo* from,
                                      DICDateInfo* to, int32_t* firstValue) {
    // There is no second value in this answer. The two dates take its place and are copied even
    // when no category was found, so a caller must not read filled dates as a hit.
    return CategoryCode(
        messages, relativeName, firstValue,
        [&](Answer& a, CodeAnswer* out) {
            DICAPGetCategoryCodeTime(Client(cv), &a.rcode, m_aggInfo, relativeName, level, sequence, &out->first,
                                     out->code, &out->from, &out->to, a.msgId, a.msgText);
        },
        [&](const CodeAnswer& out) {
            *codeText = out.first != 0 ? out.code : "";
            *from = out.from;
            *to = out.to;
        });
}

// ---- Display-field texts ------------------------------------------------------------------------

int CQDEICommand::GetDispColFld(void* cv, CQDEDRegisterMessage* messages, const IdList& segcolIds,
                                const TextList& relativeNames, const char* qualifiedTable, const IdList& displayIds,
                                const TextList& /*unused*/, const NumberList& baseDateFlags,
                                const DICDateInfo* baseDates, TextList* fieldTexts) {
    // Emptied before the checks, so texts of an earlier call are gone even when this one is
    // refused.
    fieldTexts->RemoveAll();
    const int n = segcolIds.GetSize();
    if (n == 0)
        return 1;
    QualifiedTable names;
    // Every other list needs at least n entries, since the loops below index them all by column.
    // The ids are checked here because they are narrowed to int32_t further down.
    if (!SplitFitting(qualifiedTable, &names) || !ListsCover(n, relativeNames, displayIds, baseDateFlags) ||
        !IdsFit(segcolIds) || !IdsFit(displayIds, n))
        return 0;
    // A full pass over all columns before the first request: a fault in the last column must not
    // show up after the earlier ones have already been sent.
    for (int i = 0; i < n; ++i)
        if (!AllFit(kRelativeNameField, relativeNames.GetAt(i)) ||
            (baseDateFlags.GetAt(i) == 1 && baseDates == nullptr))
            return 0;
    // These pointers reach into `names`, which must not change while the loop runs.
    const char* schema = names.schema.c_str();
    const char* table = names.table.c_str();
    // Columns are asked in order, one field request each, so the text at index i belongs to column
    // i.
    for (int i = 0; i < n; ++i) {
        const auto id = static_cast<int32_t>(segcolIds.GetAt(i));
        const char* relative = relativeNames.GetAt(i);
        // Exactly 1 asks for a base date; other values mean none. The date has to be set before
        // the field request of the same column. baseDates is indexed by column, not by flagged
        // column, so it needs an entry for unflagged columns that come before a flagged one.
        if (baseDateFlags.GetAt(i) == 1) {
            Answer ignored; // a base date the server refuses shows in the field request after it
            DICAPSetSegColBaseDate(Client(cv), &ignored.rcode, Handle(), schema, table, id, relative, &baseDates[i],
                                   ignored.msgId, ignored.msgText);
        }
        // A fresh, zeroed buffer for each column, so nothing of the previous text can be left
        // behind a shorter one.
        std::vector<char> text(kLongTextField, '\0');
        const int read = OneRequest(
            messages,
            [&](Answer& a) {
                DICAPGetDispColFieldLong(Client(cv), &a.rcode, Handle(), schema, table, id,
                                         static_cast<int32_t>(displayIds.GetAt(i)), relative, text.data(), a.msgId,
                                         a.msgText);
            },
            [&] { fieldTexts->Add(LUMCString(text.data())); });
        // The first failure ends the loop, and the texts read so far stay in the list. With 0
        // returned, its size tells how many columns succeeded.
        if (read == 0)
            return 0;
    }
    return 1;
}

// ---- The same with MFC types --------------------------------------------------------------------

int CQDEICommand::ChangeCodebyInfo(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                   const char* relativeName, const char* secondText, unsigned int secondCode,
                                   const char* thirdText, unsigned int thirdCode, const CDWordArray& firstValues,
                                   const CUIntArray& secondValues) {
    // The MFC arrays are turned into engine lists, whose types then select the engine overload in
    // the call below; all checks happen there.
    IdList first;
    NumberList second;
    MfcToLumc(firstValues, &first);
    MfcToLumc(secondValues, &second);
    return ChangeCodebyInfo(cv, messages, segcolId, relativeName, secondText, secondCode, thirdText, thirdCode, first,
                            second);
}

int CQDEICommand::ChangeCodebyInfoMas(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                      const char* relativeName, const char* secondText, unsigned int secondCode,
                                      const char* thirdText, unsigned int thirdCode, const CPtrArray& categoryTexts,
                                      const CUIntArray& secondValues) {
    PtrList texts;
    NumberList second;
    MfcToLumc(categoryTexts, &texts);
    MfcToLumc(secondValues, &second);
    // An empty array behaves as in the engine form: the block is sent with no categories.
    return ChangeCodebyInfoMas(cv, messages, segcolId, relativeName, secondText, secondCode, thirdText, thirdCode,
                               texts, second);
}

int CQDEICommand::ChangeCodeByInfoTime(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                       const char* relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit,
                                       DICDateInfo from, DICDateInfo to, uint32_t kind, uint32_t flagA,
                                       DICDateInfo thirdDate, const CString& firstText, uint32_t flagB,
                                       DICDateInfo fourthDate, const CString& secondText, int selector1, int selector2,
                                       int selector3) {
    // The converted texts are temporaries that live until the whole call has ended. Passing the
    // CString arguments on unconverted would select this same overload again.
    return ChangeCodeByInfoTime(cv, messages, segcolId, relativeName, closeDate, dateUnit, from, to, kind, flagA,
                                thirdDate, MfcToLumc(firstText), flagB, fourthDate, MfcToLumc(secondText), selector1,
                                selector2, selector3);
}

int CQDEICommand::GetCategoryCode(void* cv, CQDEDRegisterMessage* messages, const CString& relativeName, int32_t level,
                                  int32_t sequence, CString* codeText, int32_t* secondValue, int32_t* firstValue) {
    CodeStrings out;
    // secondValue and firstValue go straight through, since the engine form writes them on success
    // only. The text alone needs the detour over `out`.
    const int result =
        GetCategoryCode(cv, messages, MfcToLumc(relativeName), level, sequence, &out.code, secondValue, firstValue);
    CopyCodeStrings(result, out, codeText);
    return result;
}

int CQDEICommand::GetCategoryCodeMas(void* cv, CQDEDRegisterMessage* messages, const CString& relativeName,
                                     int32_t level, int32_t sequence, CString* codeText, CString* codeName,
                                     int32_t* secondValue, int32_t* firstValue) {
    CodeStrings out;
    // Both strings are collected in `out`, so neither CString changes unless the request succeeds.
    const int result = GetCategoryCodeMas(cv, messages, MfcToLumc(relativeName), level, sequence, &out.code, &out.name,
                                          secondValue, firstValue);
    CopyCodeStrings(result, out, codeText, codeName);
    return result;
}

int CQDEICommand::GetCategoryCodeTime(void* cv, CQDEDRegisterMessage* messages, const CString& relativeName,
                                      int32_t level, int32_t sequence, CString* codeText, DICDateInfo* from,
                                      DICDateInfo* to, int32_t* firstValue) {
    CodeStrings out;
    // The caller's dates are handed on directly: on a failure the engine form does not touch them.
    const int result =
        GetCategoryCodeTime(cv, messages, MfcToLumc(relativeName), level, sequence, &out.code, from, to, firstValue);
    CopyCodeStrings(result, out, codeText);
    return result;
}

int CQDEICommand::GetDispColFld(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& segcolIds,
                                const CStringArray& relativeNames, const char* qualifiedTable,
                                const CDWordArray& displayIds, const CStringArray& unused,
                                const CUIntArray& baseDateFlags, const DICDateInfo* baseDates,
                                CStringArray* fieldTexts) {
    // Together with MfcOnSuccess below this leaves the output empty after a failure, while the
    // engine form keeps the texts read before it.
    fieldTexts->RemoveAll();
    IdList ids, displays;
    TextList relatives, unusedTexts;
    NumberList flags;
    MfcToLumc(segcolIds, &ids);
    MfcToLumc(relativeNames, &relatives);
    MfcToLumc(displayIds, &displays);
    MfcToLumc(unused, &unusedTexts);
    MfcToLumc(baseDateFlags, &flags);
    return MfcOnSuccess<TextList>(fieldTexts, [&](TextList* texts) {
        return GetDispColFld(cv, messages, ids, relatives, qualifiedTable, displays, unusedTexts, flags, baseDates,
                             texts);
    });
}
