// CQDEIEssbase, CQDEIPowerCube and CQDEIXmlMart: the cubes and XML marts of an analysis result.
#include <cstring>
#include <vector>

#include "access_frame.h"
#include "mart_support.h"

namespace lumi::mart {
namespace {

// The option word of an Essbase cube by its kind; kinds not listed send 0.
struct CubeOption {
    // Compared for equality, not as a bit mask: a sum such as 3 matches no row and gives option 0.
    int32_t kind;
    int32_t option;
};
constexpr CubeOption kCubeOptions[] = {{0, 3}, {1, 7}, {2, 4}, {4, 1}, {8, 0x10}, {16, 0x20}, {32, 5}};
// Joined to the table's option with a bitwise or. It has nothing to do with cube kind 8, whose own
// option is 0x10.
constexpr int32_t kCubeExtraSwitchBit = 8;

// Looks the kind up and then adds the extra bit. Kind 2 gives 4, or 12 with the switch set; kind 8
// gives 0x10, or 0x18. An unlisted kind is not refused: it gives 0, or 8 with the switch set.
int32_t CubeOptionWord(int32_t cubeKind, int extraSwitch) {
    int32_t option = 0;
    for (const CubeOption& c : kCubeOptions)
        if (c.kind == cubeKind)
            option = c.option;
    return extraSwitch != 0 ? (option | kCubeExtraSwitchBit) : option;
}

// The second text gets whatever the first field leaves of an item, so the two always fill the item
// exactly.
constexpr size_t kHeadItemSecondSize = LUMVW_MART_HEAD_ITEM_SIZE - LUMVW_MART_HEAD_ITEM_FIRST_SIZE;

// The head items of an Essbase cube, or false when a text does not fit its field.
bool BuildHeadItems(int32_t count, const LumcNameArray& first, const LumcNameArray& second, std::vector<char>* items) {
    // Zeroing the whole buffer first means the bytes behind each text go out as zeros rather than
    // as leftover memory. The count must not be negative here, since the cast would turn it into a
    // huge size; CreateEssbaseCube2 checks that beforehand.
    items->assign(static_cast<size_t>(count) * LUMVW_MART_HEAD_ITEM_SIZE, '\0');
    for (int32_t i = 0; i < count; ++i) {
        // GetAt has no range check in this loop. The caller makes sure with ListsCover that both
        // lists reach as far as count.
        const LUMCString& a = first.GetAt(i);
        const LUMCString& b = second.GetAt(i);
        // Has to come before the copies, because strcpy knows no limit. On false the earlier items
        // are already filled in, so the caller must drop the buffer.
        if (!TextFits(a, LUMVW_MART_HEAD_ITEM_FIRST_SIZE) || !TextFits(b, kHeadItemSecondSize))
            return false;
        char* item = items->data() + static_cast<size_t>(i) * LUMVW_MART_HEAD_ITEM_SIZE;
        std::strcpy(item, a);
        std::strcpy(item + LUMVW_MART_HEAD_ITEM_FIRST_SIZE, b);
    }
    return true;
}

// PowerCube time kinds 1 to 4 travel as 0 to 3.
constexpr int32_t kFirstTimeKind = 1;
constexpr int32_t kLastTimeKind = 4;

// What an XML mart request carries where the caller's value is not one of the listed ones.
constexpr int32_t kXmlDatabaseKind = 4;
constexpr int32_t kXmlCreationMode = 0;
// Only this value makes the additional element and contents travel; with another kind both go out
// empty.
constexpr int32_t kXmlAdditionalKind = 1;
constexpr int32_t kXmlKindRecords = 2;
constexpr int32_t kXmlKindPlain = 1;
// With this creation option the director name and the execution directory go out empty and the OS
// kind as 0.
constexpr int32_t kXmlOptionNoDirector = 3;
constexpr int32_t kXmlListedOptions[] = {1, 2, 3}; // creation options and code types
constexpr int32_t kXmlListedOsKinds[] = {2, 3};
// Stands in for an OS kind other than 2 or 3, but only while a director is used.
constexpr int32_t kXmlDefaultOsKind = 1;

} // namespace
} // namespace lumi::mart

using namespace lumi;
using namespace lumi::mart;

// ---- Essbase ------------------------------------------------------------------------------------

int CQDEIEssbase::LoginEssbase(void* cv, CQDEDRegisterMessage* messages, const char* server, const char* userName,
                               const char* password) {
    // The last argument does nothing because a login has no output to hand over beyond the answer
    // itself.
    return OneRequest(
        messages,
        [&](Answer& a) { DICAPLoginEssbase(Client(cv), &a.rcode, server, userName, password, a.msgId, a.msgText); },
        [] {});
}

int CQDEIEssbase::LogoutEssbase(void* cv, CQDEDRegisterMessage* messages) {
    return OneRequest(
        messages, [&](Answer& a) { DICAPLogoutEssbase(Client(cv), &a.rcode, a.msgId, a.msgText); }, [] {});
}

int CQDEIEssbase::GetEssbaseAppList(void* cv, CQDEDRegisterMessage* messages, LumcNameArray* applications) {
    // The lambda makes one client call for one name; the template argument gives the size of the
    // name buffer. context is passed through untouched, as it belongs to the client's walk over
    // the list.
    return NameList<LUMVW_MART_ESSBASE_NAME_SIZE>(messages, applications, [&](Answer& a, void** context, char* name) {
        DICAPGetEssbaseAppList(Client(cv), &a.rcode, context, name, a.msgId, a.msgText);
    });
}

int CQDEIEssbase::GetEssbaseAppList(void* cv, CQDEDRegisterMessage* messages, CStringArray* applications) {
    // The lambda's argument is a LumcNameArray pointer, so overload resolution picks the engine
    // form above and the call does not recurse.
    return MfcNameList(applications, [&](LumcNameArray* out) { return GetEssbaseAppList(cv, messages, out); });
}

int CQDEIEssbase::GetEssbaseDbsList(void* cv, CQDEDRegisterMessage* messages, const char* application,
                                    LumcNameArray* databases) {
    // Works like the application list, with the application name sent along on each client call.
    return NameList<LUMVW_MART_ESSBASE_NAME_SIZE>(messages, databases, [&](Answer& a, void** context, char* name) {
        DICAPGetEssbaseDbsList(Client(cv), &a.rcode, context, application, name, a.msgId, a.msgText);
    });
}

int CQDEIEssbase::GetEssbaseDbsList(void* cv, CQDEDRegisterMessage* messages, const char* application,
                                    CStringArray* databases) {
    return MfcNameList(databases,
                       [&](LumcNameArray* out) { return GetEssbaseDbsList(cv, messages, application, out); });
}

int CQDEIEssbase::CreateEssbaseCube(void* cv, CQDEDRegisterMessage* messages, const char* application,
                                    const char* database, int32_t option, const char* directory, int32_t keyId,
                                    const char* resultSchema, const char* resultTable) {
    // option goes out exactly as the caller gave it, and no head information is sent.
    // CreateEssbaseCube2 instead works its option out from the cube kind.
    return OneRequest(
        messages,
        [&](Answer& a) {
            DICAPCreateEssbaseCube_1(Client(cv), &a.rcode, application, database, option, directory, keyId,
                                     resultSchema, resultTable, a.msgId, a.msgText);
        },
        [] {});
}

// Checks and builds everything before the single request: the head items, the option word and the
// head information. A problem in this preparation returns 0 without sending anything, and this
// method registers no message for it. The fourth parameter is ignored.
int CQDEIEssbase::CreateEssbaseCube2(void* cv, CQDEDRegisterMessage* messages, const char* application,
                                     const char* database, int32_t /*unused*/, int32_t cubeKind, int extraSwitch,
                                     const char* directory, int32_t keyId, const char* resultSchema,
                                     const char* resultTable, LumcHeadArray* heads, LumcFlagArray* flags,
                                     int32_t headItemCount, const LumcNameArray& firstTexts,
                                     const LumcNameArray& secondTexts) {
    // The sign is tested first, so ListsCover and BuildHeadItems see only counts of 0 or more.
    if (headItemCount < 0 || !ListsCover(headItemCount, firstTexts, secondTexts))
        return 0;
    std::vector<char> items;
    if (!BuildHeadItems(headItemCount, firstTexts, secondTexts, &items))
        return 0;
    const int32_t option = CubeOptionWord(cubeKind, extraSwitch);
    // Owns the allocated block until the method returns, so it has to be declared outside the
    // lambda that sends it. For 3 heads and 10 rows the block takes (4 * 3 + 4) * 10 + 8 = 168
    // bytes.
    HeadInfoHold headInfo(heads, flags);
    // Building the block can fail when its size does not fit 32 bits or when memory runs out.
    if (!headInfo.ok())
        return 0;
    return OneRequest(
        messages,
        [&](Answer& a) {
            DICAPCreateEssbaseCube_2(Client(cv), &a.rcode, application, database, option, directory, keyId,
                                     headInfo.get(), headItemCount, items.data(), resultSchema, resultTable, a.msgId,
                                     a.msgText);
        },
        [] {});
}

int CQDEIEssbase::CreateEssbaseCube2(void* cv, CQDEDRegisterMessage* messages, const char* application,
                                     const char* database, int32_t unused, int32_t cubeKind, int extraSwitch,
                                     const char* directory, int32_t keyId, const char* resultSchema,
                                     const char* resultTable, CPtrArray* heads, CUIntArray* flags,
                                     int32_t headItemCount, const CStringArray& firstTexts,
                                     const CStringArray& secondTexts) {
    // The converted lists live in these locals, and the engine form gets pointers to them, so they
    // must stay alive until it returns.
    MfcHeads engine(heads, flags);
    LumcNameArray first;
    LumcNameArray second;
    MfcToLumc(firstTexts, &first);
    MfcToLumc(secondTexts, &second);
    return CreateEssbaseCube2(cv, messages, application, database, unused, cubeKind, extraSwitch, directory, keyId,
                              resultSchema, resultTable, engine.heads(), engine.flags(), headItemCount, first, second);
}

// ---- PowerCube ----------------------------------------------------------------------------------

int CQDEIPowerCube::LoginPowerCube(void*, CQDEDRegisterMessage*, const char*, const char*, const char*) {
    // Sends no request and reports success whatever the arguments are; a result of 1 says nothing
    // about the server or the password.
    return 1;
}

int CQDEIPowerCube::LogoutPowerCube(void*, CQDEDRegisterMessage*) {
    // Like the login, this sends nothing and has no session to end.
    return 1;
}

// Refuses an unknown time kind, cuts the texts to the request's lengths and sends one request. The
// result schema and table go out uncut.
int CQDEIPowerCube::CreatePowerCube(void* cv, CQDEDRegisterMessage* messages, LUMCString cubeName, int32_t timeKind,
                                    LUMCString outputDirectory, LUMCString workDirectory, LUMCString resultSchema,
                                    LUMCString resultTable, int32_t timeColumn, LUMCString timeFormat, int drillThrough,
                                    int32_t value) {
    // Tested before the subtraction, so the code sent stays within 0 to 3. A kind of 0 or 5
    // returns 0 without a request.
    if (timeKind < kFirstTimeKind || timeKind > kLastTimeKind)
        return 0;
    const int32_t timeKindCode = timeKind - kFirstTimeKind;
    // The limit counts bytes, and Cut does not split a double-byte character: if byte 127 would be
    // a lead byte, the text ends after 126 bytes.
    const LUMCString cube = Cut(cubeName, 127);
    const LUMCString output = Cut(outputDirectory, 1023);
    const LUMCString work = Cut(workDirectory, 1023);
    const LUMCString format = Cut(timeFormat, 128);
    // Drill-through is asked for by sending the cube's name a second time, already cut so that
    // both copies agree. An empty name means it is off.
    const LUMCString drillThroughName = drillThrough != 0 ? cube : LUMCString();
    return OneRequest(
        messages,
        [&](Answer& a) {
            DICAPCreatePowerCube(Client(cv), &a.rcode, cube, output, work, resultSchema, resultTable, timeKindCode,
                                 timeColumn, format, drillThroughName, value, a.msgId, a.msgText);
        },
        [] {});
}

int CQDEIPowerCube::CreatePowerCube(void* cv, CQDEDRegisterMessage* messages, CString cubeName, int32_t timeKind,
                                    CString outputDirectory, CString workDirectory, CString resultSchema,
                                    CString resultTable, int32_t timeColumn, CString timeFormat, int drillThrough,
                                    int32_t value) {
    // Only the strings need converting; the numbers pass straight through, and the time kind is
    // checked in the engine form.
    return CreatePowerCube(cv, messages, MfcToLumc(cubeName), timeKind, MfcToLumc(outputDirectory),
                           MfcToLumc(workDirectory), MfcToLumc(resultSchema), MfcToLumc(resultTable), timeColumn,
                           MfcToLumc(timeFormat), drillThrough, value);
}

// ---- XML mart -----------------------------------------------------------------------------------

int CQDEIXmlMart::CreateXMLMart(void* cv, CQDEDRegisterMessage* messages, int32_t additionalInfoKind,
                                LUMCString additionalElement, LUMCString additionalContents, LUMCString sourceSchema,
                                LUMCString selectText, int32_t /*unused1*/, int32_t keyId, LUMCString resultSchema,
                                LUMCString resultTable, LumcHeadArray* heads, LumcFlagArray* flags,
                                LUMCString rootElement, int32_t xmlKind, LUMCString recordElement,
                                int32_t creationOption, int32_t /*unused2*/, int32_t /*unused3*/, int32_t codeType,
                                LUMCString directorName, LUMCString executionDirectory, LUMCString outputDirectory,
                                LUMCString resourceFile, int32_t osKind) {
    // Compares with 1 exactly, so a kind of 2 counts as no additional information and is sent as
    // 0.
    const bool additional = additionalInfoKind == kXmlAdditionalKind;
    const LUMCString element = additional ? Cut(additionalElement, 256) : LUMCString();
    const LUMCString contents = additional ? Cut(additionalContents, 256) : LUMCString();
    // Any kind other than 2 becomes 1. The record element is then sent empty, even if the caller
    // gave one.
    const int32_t kind = xmlKind == kXmlKindRecords ? kXmlKindRecords : kXmlKindPlain;
    const LUMCString record = kind == kXmlKindRecords ? Cut(recordElement, 256) : LUMCString();
    // An unlisted creation option such as 9 becomes 0. Since 0 is not the no-director option, the
    // director fields are still sent in that case.
    const int32_t option = OneOf(creationOption, kXmlListedOptions) ? creationOption : 0;
    const int32_t code = OneOf(codeType, kXmlListedOptions) ? codeType : 0;
    const bool director = option != kXmlOptionNoDirector;
    const LUMCString directorText = director ? Cut(directorName, 8) : LUMCString();
    const LUMCString execution = director ? Cut(executionDirectory, 200) : LUMCString();
    // With a director, kinds 2 and 3 pass and anything else becomes 1; without one the field is 0.
    // So kind 7 gives 1 under creation option 1, but 0 under option 3.
    const int32_t os = !director ? 0 : (OneOf(osKind, kXmlListedOsKinds) ? osKind : kXmlDefaultOsKind);
    // These limits are in bytes and hold for each choice above. selectText is the one text that
    // goes out at its full length.
    const LUMCString source = Cut(sourceSchema, 255);
    const LUMCString schema = Cut(resultSchema, 36);
    const LUMCString table = Cut(resultTable, 36);
    const LUMCString root = Cut(rootElement, 256);
    const LUMCString output = Cut(outputDirectory, 200);
    const LUMCString resource = Cut(resourceFile, 50);
    // Must outlive the request below, which sends the block it owns. Up to here nothing has been
    // sent, so a failure leaves the server untouched.
    HeadInfoHold headInfo(heads, flags);
    if (!headInfo.ok())
        return 0;
    return OneRequest(
        messages,
        [&](Answer& a) {
            // The database kind and the creation mode are fixed here, and the two places after
            // option carry 0. The caller's three unused numbers do not reach the request.
            DICAPCreateXML(Client(cv), &a.rcode, kXmlDatabaseKind, additional ? 1 : 0, element, contents, source,
                           selectText, kXmlCreationMode, keyId, schema, table, headInfo.get(), root, kind, record,
                           option, 0, 0, code, directorText, execution, output, resource, os, a.msgId, a.msgText);
        },
        [] {});
}

int CQDEIXmlMart::CreateXMLMart(void* cv, CQDEDRegisterMessage* messages, int32_t additionalInfoKind,
                                CString additionalElement, CString additionalContents, CString sourceSchema,
                                CString selectText, int32_t unused1, int32_t keyId, CString resultSchema,
                                CString resultTable, CPtrArray* heads, CUIntArray* flags, CString rootElement,
                                int32_t xmlKind, CString recordElement, int32_t creationOption, int32_t unused2,
                                int32_t unused3, int32_t codeType, CString directorName, CString executionDirectory,
                                CString outputDirectory, CString resourceFile, int32_t osKind) {
    MfcHeads engine(heads, flags);
    // unused1 to unused3 are passed on only to fill the engine form's parameters, which ignore
    // them. engine keeps the converted head lists alive during the call.
    return CreateXMLMart(cv, messages, additionalInfoKind, MfcToLumc(additionalElement), MfcToLumc(additionalContents),
                         MfcToLumc(sourceSchema), MfcToLumc(selectText), unused1, keyId, MfcToLumc(resultSchema),
                         MfcToLumc(resultTable), engine.heads(), engine.flags(), MfcToLumc(rootElement), xmlKind,
                         MfcToLumc(recordElement), creationOption, unused2, unused3, codeType, MfcToLumc(directorName),
                         MfcToLumc(executionDirectory), MfcToLumc(outputDirectory), MfcToLumc(resourceFile), osKind);
}
