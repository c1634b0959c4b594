// CQDEICommand's conditions: WHERE information and named free conditions handed to the block one
// at a time, the HAVING and hint descriptions, and the month or day relative periods count from.
// Each method is one request on the block's handle. Condition, HAVING and hint texts come from the
// command converter, which builds and checks them; they are forwarded unchanged.
#include <limits>
#include <vector>

#include "category_records.h"
#include "lumcmfc_convert.h"
#include "name_fields.h"
#include "serveraccess/command.h"

namespace lumi {
namespace {

using TextList = CQDEICommand::TextList;
using IdList = CQDEICommand::IdList;
using NumberList = CQDEICommand::NumberList;
using PtrList = CQDEICommand::PtrList;

// The size counts the closing NUL, so an id has at most 19 characters; the test's 20-character id
// is refused.
constexpr size_t kCondIdField = 20; // a free condition's id, the NUL included
// As with the id, the NUL takes one byte, so these texts hold at most 83 characters.
constexpr size_t kLabelField = 84;  // the second and third texts of a category condition

// The code the WHERE forms send in place of the caller's option, and its text; then the code of
// the uncategorized option that every category condition sends.
constexpr uint32_t kWhereOption = 0;
// This goes out whatever option the caller passes: SetFreeCond called with option 5 still sends 2.
constexpr int32_t kUncategorizedOption = 2;

// Date units sent as they are; others are refused.
constexpr uint32_t kWhereTimeUnits[] = {1, 2, 3, 4, 7, 101, 102, 103, 104};
// The codes 101 to 104 belong to the WHERE list alone. A free condition with unit 101 is refused,
// while ChangeWhereInfoTime sends it.
constexpr uint32_t kFreeTimeUnits[] = {1, 2, 3, 4, 7};

// A byte block the request carries whole: its length fits 32 bits and the bytes are given.
bool BlockGiven(unsigned long length, const char* data) {
    // The callers cast the length to uint32_t after this check. Where unsigned long has 64 bits, a
    // length of 2^32 would become 0 in that cast, so it has to be refused here. A null pointer
    // passes when the length is 0.
    return length <= std::numeric_limits<uint32_t>::max() && (data != nullptr || length == 0);
}
// The signed overload serves the HAVING and hint texts. It refuses negative lengths and needs no
// upper bound, since an int32_t already fits the request. The argument's type picks the overload,
// and a uint32_t argument would match both equally well and not compile.
bool BlockGiven(int32_t length, const char* data) {
    return length >= 0 && (data != nullptr || length == 0);
}

// The texts of a free condition's category forms.
bool FreeTextsFit(const char* condId, const char* relativeName, const char* secondText, const char* thirdText) {
    // The id has the narrow 20-byte field, so it is measured apart from the two 84-byte texts. The
    // relative name has its own shared limit from the name fields.
    return TextFits(condId, kCondIdField) && TextFits(relativeName, kRelativeNameField) &&
           AllFit(kLabelField, secondText, thirdText);
}

} // namespace
} // namespace lumi

using namespace lumi;

// ---- WHERE information ---------------------------------------------------------------------------

int CQDEICommand::CreateWhereInfo(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                  const char* relativeName, unsigned int /*option*/, const IdList& firstValues,
                                  const NumberList& secondValues) {
    // An empty first list counts as success and sends no request. This comes before the checks, so
    // an over-long relative name or a filled second list also gives 1 here. SetFreeCond differs:
    // it sends a request with count 0.
    if (firstValues.GetSize() == 0)
        return 1;
    // The records are built before Requests is entered, so bad input returns 0 with nothing sent
    // and no message registered. CodePairs joins the lists by position: {10, 20} with {1, 0} gives
    // (10, 1) and (20, 0). Lists of different length, such as two codes and one flag, are refused.
    std::vector<DICCodePair> pairs;
    if (!TextFits(relativeName, kRelativeNameField) || !CodePairs(firstValues, secondValues, &pairs))
        return 0;
    // Requests runs the lambda and makes the method's result from the Answer it fills: 1 on
    // success, or 0 with the server's message registered in messages. A 0 without a message
    // therefore points to input refused by the checks above.
    return Requests(messages, [&](Answer& a) {
        // The caller's option is left unnamed in the signature because fixed codes and empty texts
        // take its place. The count comes from the built records, so it matches the data passed
        // beside it.
        DICAPSetWhereCond(Client(cv), &a.rcode, Handle(), segcolId, relativeName, kWhereOption, "",
                          kUncategorizedOption, "", static_cast<int32_t>(pairs.size()), pairs.data(), a.msgId,
                          a.msgText);
    });
}

int CQDEICommand::CreateWhereInfoMas(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                     const char* relativeName, unsigned int /*option*/, const PtrList& categoryTexts,
                                     const NumberList& values) {
    // As in CreateWhereInfo, no categories means success without a request, decided before the
    // name is measured.
    if (categoryTexts.GetSize() == 0)
        return 1;
    std::vector<DICCodeText> records;
    // One bad text refuses the whole list, so a condition is never sent with part of its
    // categories. A null pointer is refused, and so is a text of 81 characters, while 80 still
    // pass.
    if (!TextFits(relativeName, kRelativeNameField) || !CodeTexts(categoryTexts, values, &records))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetWhereCondMas(Client(cv), &a.rcode, Handle(), segcolId, relativeName, kWhereOption, "",
                             kUncategorizedOption, "", static_cast<int32_t>(records.size()), records.data(), a.msgId,
                             a.msgText);
    });
}

// The categories arrive here as one ready-made byte block, which is passed on without being read.
// A block of length 0 is still sent, unlike an empty list in CreateWhereInfo.
int CQDEICommand::CreateWhereInfoAll(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                     const char* relativeName, int kind, unsigned long dataLength, const char* data) {
    if (!TextFits(relativeName, kRelativeNameField) || !BlockGiven(dataLength, data))
        return 0;
    return Requests(messages, [&](Answer& a) {
        // BlockGiven has bounded the length, so the cast keeps its value. The length decides where
        // the data ends, and a NUL inside it is sent: "ab\0c" with length 4 goes out as four
        // bytes.
        DICAPSetWhereCondAll(Client(cv), &a.rcode, Handle(), segcolId, relativeName, kind, 1,
                             static_cast<uint32_t>(dataLength), data, 0, a.msgId, a.msgText);
    });
}

int CQDEICommand::ChangeWhereInfoTime(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                      const char* relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit,
                                      DICDateInfo from, DICDateInfo to) {
    // Only the name and the unit are checked; the closing date and both range ends go on as given.
    // Unit 101 passes, while 5 and 105 return 0.
    if (!TextFits(relativeName, kRelativeNameField) || !Listed(kWhereTimeUnits, dateUnit))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetWhereCondTime(Client(cv), &a.rcode, Handle(), segcolId, relativeName, closeDate, dateUnit, from, to,
                              a.msgId, a.msgText);
    });
}

// This form also carries a closing time and forwards dateUnit without consulting the list. Unit 5,
// which ChangeWhereInfoTime refuses, is sent from here, and the tests rely on that.
int CQDEICommand::SetWhereCondTimeEX(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                     const char* relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit,
                                     DICDateInfo from, DICDateInfo to, DICCloseTimeInfo closeTime) {
    if (!TextFits(relativeName, kRelativeNameField))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetWhereCondTimeEX(Client(cv), &a.rcode, Handle(), segcolId, relativeName, closeDate, dateUnit, from, to,
                                closeTime, a.msgId, a.msgText);
    });
}

int CQDEICommand::SetWhereCondCol(void* cv, CQDEDRegisterMessage* messages, const LUMCString& firstName,
                                  const LUMCString& secondName, const LUMCString& condText) {
    // The two names must each fit a name field with its NUL, and 40 characters are already too
    // many. The condition text is not measured here.
    if (!AllFit(kNameField, firstName, secondName))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetWhereCondCol(Client(cv), &a.rcode, Handle(), firstName, secondName, condText, a.msgId, a.msgText);
    });
}

// The free form SetFreeCondTrueFalse uses the same request number with a condition id. In this
// form the test expects a single space in that id field.
int CQDEICommand::SetWhereCondTrueFalse(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId,
                                        LUMCString relativeName, int32_t condKind) {
    if (!AllFit(kRelativeNameField, relativeName))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetWhereCondTrueFalse(Client(cv), &a.rcode, Handle(), segcolId, relativeName, condKind, a.msgId,
                                   a.msgText);
    });
}

// The request carries nothing but the handle, so the conditions themselves have to reach the block
// through earlier calls.
int CQDEICommand::CreateWhereCommand(void* cv, CQDEDRegisterMessage* messages) {
    return Requests(messages,
                    [&](Answer& a) { DICAPMakeWhereCond(Client(cv), &a.rcode, Handle(), a.msgId, a.msgText); });
}

// ---- Free conditions -----------------------------------------------------------------------------

int CQDEICommand::BeginFreeCond(void* cv, CQDEDRegisterMessage* messages, const LUMCString& condText) {
    // The text refers to conditions by id, as in "C1 AND C2", and the SetFreeCond calls that
    // follow use those ids. This class code does not track the sequence, so the caller must keep
    // to begin, conditions, end.
    return Requests(messages, [&](Answer& a) {
        DICAPBeginFreeCond(Client(cv), &a.rcode, Handle(), condText, a.msgId, a.msgText);
    });
}

int CQDEICommand::SetFreeCond(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, const LUMCString& condId,
                              LUMCString relativeName, int32_t secondCode, const LUMCString& secondText,
                              int32_t /*option*/, const LUMCString& thirdText, const IdList& firstValues,
                              const IdList& secondValues) {
    // There is no early return for empty lists: CodePairs accepts two empty lists and the request
    // goes out with count 0. Lists of different length are still refused.
    std::vector<DICCodePair> pairs;
    if (!FreeTextsFit(condId, relativeName, secondText, thirdText) || !CodePairs(firstValues, secondValues, &pairs))
        return 0;
    return Requests(messages, [&](Answer& a) {
        // The request takes the condition id before segcolId, the reverse of the method's own
        // parameters. secondCode is forwarded, but the option is replaced by the fixed
        // uncategorized code.
        DICAPSetFreeCond(Client(cv), &a.rcode, Handle(), condId, segcolId, relativeName, secondCode, secondText,
                         kUncategorizedOption, thirdText, static_cast<int32_t>(pairs.size()), pairs.data(), a.msgId,
                         a.msgText);
    });
}

int CQDEICommand::SetFreeCondMas(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId,
                                 const LUMCString& condId, LUMCString relativeName, int32_t secondCode,
                                 const LUMCString& secondText, int32_t /*option*/, const LUMCString& thirdText,
                                 const TextList& categoryTexts, const IdList& values) {
    std::vector<DICCodeText> records;
    // The checks match SetFreeCond, with texts in place of the first codes. Two texts with one
    // value are refused, and two empty lists give a request with count 0.
    if (!FreeTextsFit(condId, relativeName, secondText, thirdText) || !CodeTexts(categoryTexts, values, &records))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetFreeCondMas(Client(cv), &a.rcode, Handle(), condId, segcolId, relativeName, secondCode, secondText,
                            kUncategorizedOption, thirdText, static_cast<int32_t>(records.size()), records.data(),
                            a.msgId, a.msgText);
    });
}

int CQDEICommand::SetFreeCondAll(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId,
                                 const char* relativeName, const char* condId, int kind, unsigned long dataLength,
                                 const char* data) {
    // relativeName and condId are both plain character pointers, so swapping them would still
    // compile. Their limits differ: the id must fit 20 bytes with its NUL.
    if (!TextFits(relativeName, kRelativeNameField) || !TextFits(condId, kCondIdField) || !BlockGiven(dataLength, data))
        return 0;
    return Requests(messages, [&](Answer& a) {
        // This is the request CreateWhereInfoAll also uses, there with an empty id field. The
        // length cast loses nothing after BlockGiven.
        DICAPSetFreeCondAll(Client(cv), &a.rcode, Handle(), static_cast<uint32_t>(segcolId), relativeName, condId,
                            kind, 1, static_cast<uint32_t>(dataLength), data, 0, a.msgId, a.msgText);
    });
}

int CQDEICommand::SetFreeCondCol(void* cv, CQDEDRegisterMessage* messages, const LUMCString& condId,
                                 const LUMCString& firstName, const LUMCString& secondName,
                                 const LUMCString& condText) {
    // The id is measured against its own shorter field, and the two names against the name field.
    // All must fit before anything is sent.
    if (!AllFit(kCondIdField, condId) || !AllFit(kNameField, firstName, secondName))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetFreeCondCol(Client(cv), &a.rcode, Handle(), condId, firstName, secondName, condText, a.msgId,
                            a.msgText);
    });
}

int CQDEICommand::SetFreeCondTime(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId,
                                  const LUMCString& condId, const LUMCString& relativeName,
                                  DICCloseDateInfo closeDate, uint32_t dateUnit, DICDateInfo from, DICDateInfo to) {
    // The shorter free list applies here, so unit 7 is sent and unit 101 returns 0.
    if (!AllFit(kCondIdField, condId) || !AllFit(kRelativeNameField, relativeName) ||
        !Listed(kFreeTimeUnits, dateUnit))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetFreeCondTime(Client(cv), &a.rcode, Handle(), condId, segcolId, relativeName, closeDate, dateUnit,
                             from, to, a.msgId, a.msgText);
    });
}

int CQDEICommand::SetFreeCondTimeEX(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId,
                                    const LUMCString& condId, const LUMCString& relativeName,
                                    DICCloseDateInfo closeDate, uint32_t dateUnit, DICDateInfo from, DICDateInfo to,
                                    DICCloseTimeInfo closeTime) {
    // Here the closing time brings no wider choice of units: unit 5 is refused, although
    // SetWhereCondTimeEX sends it.
    if (!AllFit(kCondIdField, condId) || !AllFit(kRelativeNameField, relativeName) ||
        !Listed(kFreeTimeUnits, dateUnit))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetFreeCondTimeEX(Client(cv), &a.rcode, Handle(), condId, segcolId, relativeName, closeDate, dateUnit,
                               from, to, closeTime, a.msgId, a.msgText);
    });
}

// The parameter order differs from the other free forms that take string objects, with the
// relative name before the id. Both have the same type, so a swapped call would compile and put
// each text in the other's field.
int CQDEICommand::SetFreeCondTrueFalse(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId,
                                       LUMCString relativeName, const LUMCString& condId, int32_t condKind) {
    if (!AllFit(kRelativeNameField, relativeName) || !AllFit(kCondIdField, condId))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetFreeCondTrueFalse(Client(cv), &a.rcode, Handle(), segcolId, relativeName, condId, condKind, a.msgId,
                                  a.msgText);
    });
}

// endCode is forwarded without a check, and the tests send both 0 and 1. A server failure gives 0
// and registers the server's message.
int CQDEICommand::EndFreeCond(void* cv, CQDEDRegisterMessage* messages, int32_t endCode) {
    return Requests(messages,
                    [&](Answer& a) { DICAPEndFreeCond(Client(cv), &a.rcode, Handle(), endCode, a.msgId, a.msgText); });
}

// ---- Texts and reference dates -------------------------------------------------------------------

int CQDEICommand::MakeHavingCond(void* cv, CQDEDRegisterMessage* messages, int32_t length, const char* description) {
    // The int32_t length selects the signed overload. A null description passes only with length
    // 0.
    if (!BlockGiven(length, description))
        return 0;
    return Requests(messages, [&](Answer& a) {
        // The length and not a NUL ends the text, so "a>1\0b" with length 5 is sent whole.
        DICAPMakeHavingCond(Client(cv), &a.rcode, Handle(), length, description, a.msgId, a.msgText);
    });
}

int CQDEICommand::MakeHint(void* cv, CQDEDRegisterMessage* messages, int32_t length, const char* description) {
    if (!BlockGiven(length, description))
        return 0;
    // The request takes exactly length bytes, so length 3 on "abcdef" sends "abc". The caller must
    // supply at least that many.
    return Requests(messages, [&](Answer& a) {
        DICAPMakeHint(Client(cv), &a.rcode, Handle(), length, description, a.msgId, a.msgText);
    });
}

// Despite the name, the request carries a year and a month and no time of day. Neither value is
// range checked here.
int CQDEICommand::SetCurrentTime(void* cv, CQDEDRegisterMessage* messages, int32_t year, int32_t month) {
    return Requests(messages, [&](Answer& a) {
        DICAPSetCurrentMonthTemp(Client(cv), &a.rcode, Handle(), year, month, a.msgId, a.msgText);
    });
}

int CQDEICommand::SetCurrentDate(void* cv, CQDEDRegisterMessage* messages, int32_t year, int32_t month,
                                 int32_t day) {
    // The day is sent as a third number after year and month, and the combination is not checked
    // as a calendar date.
    return Requests(messages, [&](Answer& a) {
        DICAPSetCurrentDateTemp(Client(cv), &a.rcode, Handle(), year, month, day, a.msgId, a.msgText);
    });
}

// ---- The same with MFC types ---------------------------------------------------------------------

int CQDEICommand::CreateWhereInfo(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                  const char* relativeName, unsigned int option, const CDWordArray& firstValues,
                                  const CUIntArray& secondValues) {
    // The engine list types matter beyond holding the data: they make the final call resolve to
    // the engine overload. Passing the MFC arrays on would call this method again without end.
    IdList first;
    NumberList second;
    MfcToLumc(firstValues, &first);
    MfcToLumc(secondValues, &second);
    return CreateWhereInfo(cv, messages, segcolId, relativeName, option, first, second);
}

int CQDEICommand::CreateWhereInfoMas(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                     const char* relativeName, unsigned int option, const CPtrArray& categoryTexts,
                                     const CUIntArray& values) {
    // A pointer array holds addresses and not characters, so the caller's texts must stay valid
    // until the call returns.
    PtrList texts;
    NumberList engineValues;
    MfcToLumc(categoryTexts, &texts);
    MfcToLumc(values, &engineValues);
    return CreateWhereInfoMas(cv, messages, segcolId, relativeName, option, texts, engineValues);
}

int CQDEICommand::BeginFreeCond(void* cv, CQDEDRegisterMessage* messages, const CString& condText) {
    // The converted string selects the engine overload and lives until that call has returned.
    return BeginFreeCond(cv, messages, MfcToLumc(condText));
}

int CQDEICommand::SetFreeCond(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, const CString& condId,
                              CString relativeName, int32_t secondCode, const CString& secondText, int32_t option,
                              const CString& thirdText, const CDWordArray& firstValues,
                              const CDWordArray& secondValues) {
    // Both lists are converted in full, so the engine form does the length comparison and the
    // refusals for MFC callers too.
    IdList first, second;
    MfcToLumc(firstValues, &first);
    MfcToLumc(secondValues, &second);
    return SetFreeCond(cv, messages, segcolId, MfcToLumc(condId), MfcToLumc(relativeName), secondCode,
                       MfcToLumc(secondText), option, MfcToLumc(thirdText), first, second);
}

int CQDEICommand::SetFreeCondMas(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, const CString& condId,
                                 CString relativeName, int32_t secondCode, const CString& secondText, int32_t option,
                                 const CString& thirdText, const CStringArray& categoryTexts,
                                 const CDWordArray& values) {
    // The texts arrive as string objects here, unlike the pointers of CreateWhereInfoMas, so a
    // text list is filled in place of a pointer list.
    TextList texts;
    IdList engineValues;
    MfcToLumc(categoryTexts, &texts);
    MfcToLumc(values, &engineValues);
    return SetFreeCondMas(cv, messages, segcolId, MfcToLumc(condId), MfcToLumc(relativeName), secondCode,
                          MfcToLumc(secondText), option, MfcToLumc(thirdText), texts, engineValues);
}

int CQDEICommand::SetFreeCondTime(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId, const CString& condId,
                                  const CString& relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit,
                                  DICDateInfo from, DICDateInfo to) {
    // The unit and dates need no conversion. The unit is checked in the engine form, with the same
    // free list.
    return SetFreeCondTime(cv, messages, segcolId, MfcToLumc(condId), MfcToLumc(relativeName), closeDate, dateUnit,
                           from, to);
}

int CQDEICommand::SetFreeCondCol(void* cv, CQDEDRegisterMessage* messages, const CString& condId,
                                 const CString& firstName, const CString& secondName, const CString& condText) {
    return SetFreeCondCol(cv, messages, MfcToLumc(condId), MfcToLumc(firstName), MfcToLumc(secondName),
                          MfcToLumc(condText));
}

int CQDEICommand::SetWhereCondCol(void* cv, CQDEDRegisterMessage* messages, const CString& firstName,
                                  const CString& secondName, const CString& condText) {
    return SetWhereCondCol(cv, messages, MfcToLumc(firstName), MfcToLumc(secondName), MfcToLumc(condText));
}

int CQDEICommand::SetWhereCondTrueFalse(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId,
                                        CString relativeName, int32_t condKind) {
    return SetWhereCondTrueFalse(cv, messages, segcolId, MfcToLumc(relativeName), condKind);
}

int CQDEICommand::SetFreeCondTrueFalse(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId,
                                       CString relativeName, const CString& condId, int32_t condKind) {
    // The order stays relative name first, then id, as in the engine form.
    return SetFreeCondTrueFalse(cv, messages, segcolId, MfcToLumc(relativeName), MfcToLumc(condId), condKind);
}
