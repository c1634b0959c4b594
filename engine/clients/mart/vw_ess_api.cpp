// The Essbase functions: operation 4095 of the mart service (log on and off an Essbase server, its
// application and database lists, the cube in three forms). Each writes a start record and one end
// record to the dump log; the password is never among them.
#include <cstring>
#include <string>

#include "clients/lumvw_mart.h"
#include "mart_call.h"
#include "mart_format.h"
#include "mart_list.h"

namespace lumvw_mart {
namespace {

// The end record: the short one when the rcode is 0 (for a list also at its end, with the entry
// handed out), else with the message id and text.
void EndRecord(const Call& call, int line, const char* function, const char* entryLabel = nullptr,
               const char* entry = "") {
    // The function name becomes part of the format, so it must hold no percent sign. A list gives
    // "[DICAPGetEssbaseAppList] end. rcode=%d, AppName=%s"; without a label only the %d is there
    // and the entry argument goes unused.
    std::string format = std::string("[") + function + "] end. rcode=%d";
    // The end of a list gets the short record only for a caller with a label; its entry is then
    // empty, which gives "rcode=10, AppName=".
    const bool listDone = entryLabel != nullptr && call.rcode() == kRcEndOfList;
    if (call.rcode() == kRcOk || listDone) {
        if (entryLabel != nullptr)
            format += std::string(", ") + entryLabel + "=%s";
        DumpRecord(kEssbaseSource, line, (format + "\n").c_str(), call.rcode(), entry);
    } else {
        DumpRecord(kEssbaseSource, line, (format + ", msgid=%s, msg=%s\n").c_str(), call.rcode(), call.msgId(),
                   call.msgText());
    }
}

// Sends the request and lets the call take its outcome from the first answer block. When the
// exchange fails no block is read, and the caller's EndRecord reports what the call already holds.
// The second and third cube forms set cubeForm; login, logout and the plain cube leave it false.
void StatusRequest(Call& call, const Request& request, bool cubeForm = false) {
    AnswerChain answer(call.cv());
    if (call.Exchange(request, &answer))
        call.TakeEssbaseAnswer(AnswerBlock(answer.first()), kEssbaseMessageAt, cubeForm);
}

// Shared by the application and database lists, whose entries carry a name and no values.
constexpr ListKind kEssbaseNames{EntryForm::kName, kEssbaseNameMax, true};

// The name list entry into `name`; the entry handed out, or "".
std::string NameList(Call& call, void** context, const Request& request, char* name) {
    ListEntry entry;
    // False covers both the end of the list and a failure. The caller's buffer stays as it was,
    // and the empty result goes to EndRecord, which tells the two apart by the rcode.
    if (!NextListEntry(call, context, kEssbaseNames, request, &entry))
        return {};
    // The NUL is copied too, so "Sample" takes 7 bytes; the caller's buffer must have room for the
    // longest name the list can hand out.
    std::memcpy(name, entry.name.c_str(), entry.name.size() + 1);
    return entry.name;
}

} // namespace
} // namespace lumvw_mart

using namespace lumvw_mart;

// The other functions follow the same order: build the Call over the caller's output fields, write
// the start record, send the request, then write the end record from the outcome held in the call.
extern "C" void DICAPLoginEssbase(PUMCVT* cv, int32_t* rcode, const char* server, const char* userName,
                                  const char* password, char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpEssbase, kSubEssLogin);
    DumpRecord(kEssbaseSource, __LINE__, "[DICAPLoginEssbase] start Server=%s, UserName=%s\n", server, userName);
    Request request(kOpEssbase, kSubEssLogin, kFixedAt);
    // The order of the texts is part of the request, so it must not change. The password goes in
    // here and into neither record.
    request.Short(server).Short(userName).Short(password);
    StatusRequest(call, request);
    EndRecord(call, __LINE__, "DICAPLoginEssbase");
}

extern "C" void DICAPLogoutEssbase(PUMCVT* cv, int32_t* rcode, char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpEssbase, kSubEssLogout);
    DumpRecord(kEssbaseSource, __LINE__, "[DICAPLogoutEssbase] start\n");
    // No words or texts are added; operation and sub-code say everything the server needs.
    StatusRequest(call, Request(kOpEssbase, kSubEssLogout, kFixedAt));
    EndRecord(call, __LINE__, "DICAPLogoutEssbase");
}

extern "C" void DICAPGetEssbaseAppList(PUMCVT* cv, int32_t* rcode, void** context, char* applicationName, char* MsgID,
                                       char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpEssbase, kSubEssApps);
    // *context is read before the list code can change it, so the record shows 0 for a first call
    // and another value for a continued list. The context pointer itself must not be null.
    DumpRecord(kEssbaseSource, __LINE__, "[DICAPGetEssbaseAppList] start. ca=%d\n", *context);
    // The returned copy has to live until the end record is written, because c_str() points into
    // it.
    const std::string name = NameList(call, context, Request(kOpEssbase, kSubEssApps, kFixedAt), applicationName);
    EndRecord(call, __LINE__, "DICAPGetEssbaseAppList", "AppName", name.c_str());
}

extern "C" void DICAPGetEssbaseDbsList(PUMCVT* cv, int32_t* rcode, void** context, const char* applicationName,
                                       char* databaseName, char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpEssbase, kSubEssDatabases);
    DumpRecord(kEssbaseSource, __LINE__, "[DICAPGetEssbaseDbsList] start. ca=%d, AppName=%s\n", *context,
               applicationName);
    Request request(kOpEssbase, kSubEssDatabases, kFixedAt);
    // This text goes in through ShortUnpadded, unlike the texts of the login and cube requests, so
    // the call must not be swapped for Short to match them.
    request.ShortUnpadded(applicationName);
    const std::string name = NameList(call, context, request, databaseName);
    EndRecord(call, __LINE__, "DICAPGetEssbaseDbsList", "DbName", name.c_str());
}

extern "C" void DICAPCreateEssbaseCube(PUMCVT* cv, int32_t* rcode, const char* application, const char* database,
                                       int32_t option, const char* directory, char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpEssbase, kSubEssCube);
    DumpRecord(kEssbaseSource, __LINE__,
               "[DICAPCreateEssbaseCube] start. AppName=%s, DbName=%s, Option=%d, Directory=%s\n", application,
               database, option, directory);
    // The fixed part ends at 44 because the option word fills bytes 40 to 43; the texts follow it.
    Request request(kOpEssbase, kSubEssCube, 44);
    request.Word(40, static_cast<uint32_t>(option)).Short(application).Short(database).Short(directory);
    StatusRequest(call, request);
    EndRecord(call, __LINE__, "DICAPCreateEssbaseCube");
}

extern "C" void DICAPCreateEssbaseCube_1(PUMCVT* cv, int32_t* rcode, const char* application, const char* database,
                                         int32_t option, const char* directory, int32_t keyId, const char* resultSchema,
                                         const char* resultTable, char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpEssbase, kSubEssCube1);
    DumpRecord(kEssbaseSource, __LINE__,
               "[DICAPCreateEssbaseCube_1] start. AppName=%s, DbName=%s, Option=%d, Directory=%s, key_id=%d\n",
               application, database, option, directory, keyId);
    DumpRecord(kEssbaseSource, __LINE__, "[DICAPCreateEssbaseCube_1]        result_Schema=%s, result_Table=%s\n",
               resultSchema, resultTable);
    // The key id at 44 is one word more than the plain cube sends, which moves the end of the
    // fixed part to 48.
    Request request(kOpEssbase, kSubEssCube1, 48);
    request.Word(40, static_cast<uint32_t>(option)).Word(44, static_cast<uint32_t>(keyId));
    request.Short(application).Short(database).Short(directory).Short(resultSchema).Short(resultTable);
    StatusRequest(call, request, true);
    EndRecord(call, __LINE__, "DICAPCreateEssbaseCube_1");
}

extern "C" void DICAPCreateEssbaseCube_2(PUMCVT* cv, int32_t* rcode, const char* application, const char* database,
                                         int32_t option, const char* directory, int32_t keyId,
                                         const MartHeadInfo* crossHead, int32_t itemCount, const char* headItems,
                                         const char* resultSchema, const char* resultTable, char* MsgID,
                                         char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpEssbase, kSubEssCube2);
    // The marker is a 32-bit word: 1 when a head table follows, 0 when none does.
    const uint32_t marker = crossHead != nullptr ? 1 : 0;
    DumpRecord(kEssbaseSource, __LINE__,
               "[DICAPCreateEssbaseCube_2] start. AppName=%s, DbName=%s, Option=%d, Directory=%s, key_id=%d\n",
               application, database, option, directory, keyId);
    DumpRecord(kEssbaseSource, __LINE__,
               "[DICAPCreateEssbaseCube_2]        ptrCrossHead=%d, n_of_hyoto=%d, result_Schema=%s, result_Table=%s\n",
               marker, itemCount, resultSchema, resultTable);
    // This stands before the count is cast and used: -1 would otherwise go out as 0xFFFFFFFF. Null
    // items are accepted with a count of 0. The start records are already written, so the failure
    // path writes its end record too, and nothing is sent.
    if (itemCount < 0 || (itemCount > 0 && headItems == nullptr)) {
        call.Fail("The head items of the Essbase cube are missing or their count is negative (op 4095, sub 7).");
        EndRecord(call, __LINE__, "DICAPCreateEssbaseCube_2");
        return;
    }
    // Four words, at 40, 44, 48 and 52, put the end of the fixed part at 56. The item count at 52
    // states how many text pairs follow the five names.
    Request request(kOpEssbase, kSubEssCube2, 56);
    request.Word(40, static_cast<uint32_t>(option)).Word(44, static_cast<uint32_t>(keyId));
    request.Word(48, marker).Word(52, static_cast<uint32_t>(itemCount));
    request.Short(application).Short(database).Short(directory).Short(resultSchema).Short(resultTable);
    // Each text ends at its NUL or at the end of its field, whichever comes first.
    for (int32_t i = 0; i < itemCount; ++i) {
        // Items lie back to back at a fixed stride. Widening i first makes the offset a size_t
        // product, so a large count does not overflow int arithmetic.
        const char* item = headItems + static_cast<size_t>(i) * LUMVW_MART_HEAD_ITEM_SIZE;
        const char* second = item + LUMVW_MART_HEAD_ITEM_FIRST_SIZE;
        request.Short(std::string_view(item, strnlen(item, LUMVW_MART_HEAD_ITEM_FIRST_SIZE)));
        // The second text may use only what the first field leaves of the item, so the scan stops
        // before the next item.
        request.Short(
            std::string_view(second, strnlen(second, LUMVW_MART_HEAD_ITEM_SIZE - LUMVW_MART_HEAD_ITEM_FIRST_SIZE)));
    }
    // Comes after the item pairs and is called for a null head as well, in which case the marker
    // at 48 is 0.
    request.HeadTable(crossHead);
    StatusRequest(call, request, true);
    EndRecord(call, __LINE__, "DICAPCreateEssbaseCube_2");
}
