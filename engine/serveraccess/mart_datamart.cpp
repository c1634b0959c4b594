// CQDEIDatamart: the lists of the data-mart targets and the creation of a data mart with its
// dictionary exclusion and completion poll.
#include "access_frame.h"
#include "mart_support.h"
#include "serveraccess/getinfo.h"

namespace lumi::mart {
namespace {

// The caller's database kinds per method; a kind travels as its place in the list.
constexpr int32_t kMartKinds[] = {0, 1, 4, 5};    // creations, schemas, tables
// Kind 5 is missing here, so a target that is valid for creations, schemas and tables is refused
// when its mart schemas are asked for.
constexpr int32_t kMartSchemaKinds[] = {0, 1, 4}; // mart schemas
constexpr int32_t kDatabaseKinds[] = {0, 1};      // databases, database spaces

// Turns a caller's kind into its index: in kMartKinds, 4 becomes 2 and 5 becomes 3. The order of a
// list is therefore part of the request format, and inserting or moving an entry changes the codes
// sent. An unknown kind returns false and leaves the code unwritten.
template <size_t N> bool KindCode(int32_t kind, const int32_t (&kinds)[N], int32_t* code) {
    for (size_t i = 0; i < N; ++i)
        if (kinds[i] == kind) {
            *code = static_cast<int32_t>(i);
            return true;
        }
    return false;
}

// Both 1 and 9 make the creation take the dictionary exclusion, since that test only asks whether
// the switch is 0.
constexpr int32_t kSwitchOneValues[] = {0, 1, 9};
constexpr int32_t kBinary[] = {0, 1};
// Used by CreateDatamartV60L10 only; the V40L10 form accepts just modes 0 and 1.
constexpr int32_t kCreationModes[] = {0, 1, 2, 3, 4, 5};
// Take and release are commands sent to SetDicExclusion, while kExclusionTaken is a state it gives
// back.
constexpr int kExclusionTake = 4;
constexpr int kExclusionRelease = 8;
constexpr int kExclusionTaken = 1;
// Limit for both the user id and the password, counted in bytes by Cut.
constexpr int kSecretCharacters = 30;

// The dictionary exclusion a creation holds while it runs: taken when switch 1 is not 0, released
// when the method returns, after its own message is registered.
class ExclusionHold {
public:
    // Ends in one of three states: not wanted (both flags false), taken, or refused. Telling the
    // first from the last matters, because a creation without the exclusion must still run.
    ExclusionHold(void* cv, CQDEDRegisterMessage* messages, bool wanted, int exclusion)
        : cv_(cv), messages_(messages), exclusion_(exclusion) {
        if (!wanted)
            return;
        // Starts as not taken, so a call that fails without writing the state counts as a refusal.
        // The call's own return value is not looked at.
        int state = 0;
        CQDEIGetInfo().SetDicExclusion(cv_, messages_, &state, kExclusionTake, exclusion_);
        taken_ = state == kExclusionTaken;
        refused_ = !taken_;
    }
    // Releases only what this object took, so a refused attempt does not give up an exclusion held
    // by someone else. The state that comes back is ignored, as a destructor has no result to
    // report.
    ~ExclusionHold() {
        if (!taken_)
            return;
        int state = 0;
        CQDEIGetInfo().SetDicExclusion(cv_, messages_, &state, kExclusionRelease, exclusion_);
    }
    // A copy would release the same exclusion a second time, and the first release would come
    // while the creation still runs.
    ExclusionHold(const ExclusionHold&) = delete;
    ExclusionHold& operator=(const ExclusionHold&) = delete;

    bool refused() const { return refused_; }

private:
    void* cv_;
    // Borrowed, and used again in the destructor, so the message object must outlive the hold.
    CQDEDRegisterMessage* messages_;
    // Kept so that the release names the same exclusion as the take.
    int exclusion_;
    bool taken_ = false;
    bool refused_ = false;
};

// What the two creation forms send beside their own words.
struct Creation {
    // The strings are references to the caller's arguments, so a Creation must not outlive the
    // method that fills it. The database kind is not here because it travels as a code worked out
    // separately.
    const LUMCString& databaseName;
    const LUMCString& name2;
    const LUMCString& name3;
    int32_t value1;
    const LUMCString& schemaName;
    const LUMCString& martName;
    const LUMCString& sourceSchema;
    const LUMCString& selectText;
    // Counted from 0, so switches[0] is switch 1, the one that decides about the exclusion.
    int32_t switches[4];
    const LUMCString& name7;
    int32_t creationMode;
    int32_t switch5;
    int32_t keyId;
    const LUMCString& resultSchema;
    const LUMCString& resultTable;
    // Uncut, like the password below. CreateAndPoll cuts both and hands the short forms to the
    // send function, which must use those and not these.
    const LUMCString& userId;
    const LUMCString& password;
};

// Covers the first four switches only; the fifth and the sixth are checked by the creation methods
// themselves.
bool SwitchesValid(const int32_t (&switches)[4]) {
    return OneOf(switches[0], kSwitchOneValues) && OneOf(switches[1], kBinary) && OneOf(switches[2], kBinary) &&
           OneOf(switches[3], kBinary);
}

// Sends the creation `send(answer, headInfo, userId, password, &id, &busy)` and polls while the
// server is building; the exclusion is held around it when switch 1 asks for it.
template <class Send>
int CreateAndPoll(void* cv, CQDEDRegisterMessage* messages, const Creation& c, int exclusion, LumcHeadArray* heads,
                  LumcFlagArray* flags, Send&& send) {
    // Declared first, so it is destroyed last: every return below, the failed head information
    // included, releases the exclusion, and only after a failure has been registered.
    ExclusionHold exclusionHold(cv, messages, c.switches[0] != 0, exclusion);
    if (exclusionHold.refused())
        return 0;
    // The cut texts are locals that live through the polling.
    const LUMCString userId = Cut(c.userId, kSecretCharacters);
    const LUMCString password = Cut(c.password, kSecretCharacters);
    uint32_t creationId = 0;
    // Written by the creation and by each poll; 0 means the server has finished building.
    uint32_t busy = 0;
    Answer answer;
    {
        // The inner block frees the head information as soon as the creation has been sent. The
        // polls need only the creation id, so the memory is not held while the server builds.
        HeadInfoHold headInfo(heads, flags);
        // Returns before anything is sent, and registers no message here.
        if (!headInfo.ok())
            return 0;
        send(answer, headInfo.get(), userId, password, &creationId, &busy);
    }
    // The mart client's wait paces the rounds: the next poll goes as soon as an answer is in.
    while (answer.ok() && busy != 0)
        DICAPIsDatamartCreated(Client(cv), &answer.rcode, &creationId, &busy, answer.msgId, answer.msgText);
    // One test serves a failed creation and a failed poll, since both write to the same answer.
    // The loop ends either with busy at 0 or on the first failure, and in the second case the last
    // answer holds the message to register.
    if (!answer.ok()) {
        RegisterFailure(messages, answer);
        return 0;
    }
    return 1;
}

} // namespace
} // namespace lumi::mart

using namespace lumi;
using namespace lumi::mart;

// Reads pairs of a name and a value. An unknown kind returns 0 before any request and leaves both
// lists as they were.
int CQDEIDatamart::GetInfDatabaseEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                                    LumcNameArray* names, LumcValueArray* values) {
    int32_t code = 0;
    if (!KindCode(databaseKind, kDatabaseKinds, &code))
        return 0;
    // Shared by the two lambdas below: the request writes them and the last lambda copies them
    // into the lists. They therefore have to be declared outside the reading.
    char name[LUMVW_MART_NAME_SIZE] = {};
    uint32_t value = 0;
    return ReadList(
        messages,
        [&] {
            // Both lists are emptied together, so an entry from an earlier call cannot shift one
            // against the other.
            names->RemoveAll();
            values->RemoveAll();
        },
        [&](Answer& a, int32_t, void** context) {
            // Cleared before each client call, so an answer that leaves a field unwritten cannot
            // repeat the previous name or value.
            name[0] = '\0';
            value = 0;
            DICAPInfDatabaseEx(Client(cv), &a.rcode, code, context, name, &value, a.msgId, a.msgText);
        },
        [&] {
            names->Add(LUMCString(name));
            // Any value is kept, so the two lists stay parallel.
            values->Add(value);
        });
}

int CQDEIDatamart::GetInfDatabaseEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind, CStringArray* names,
                                    CDWordArray* values) {
    LumcNameArray engineNames;
    LumcValueArray engineValues;
    // Reads into engine lists first; the caller's MFC arrays are handled only afterwards, both
    // under the same result.
    const int result = GetInfDatabaseEx(cv, messages, databaseKind, &engineNames, &engineValues);
    CopyOnSuccess(result, engineNames, names);
    CopyOnSuccess(result, engineValues, values);
    return result;
}

// Accepts kinds 0 and 1 only. The client call also returns two values per space, which are
// received because its signature asks for them and then dropped.
int CQDEIDatamart::GetInfDBSpaceEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                                   const LUMCString& databaseName, LumcNameArray* names) {
    int32_t code = 0;
    if (!KindCode(databaseKind, kDatabaseKinds, &code))
        return 0;
    return NameList<LUMVW_MART_NAME_SIZE>(messages, names, [&](Answer& a, void** context, char* name) {
        // Set up anew for each client call, since nothing outside the lambda uses them.
        uint32_t value1 = 0;
        uint32_t value2 = 0;
        DICAPInfDBSpaceEx(Client(cv), &a.rcode, code, context, databaseName, name, &value1, &value2, a.msgId,
                          a.msgText);
    });
}

int CQDEIDatamart::GetInfDBSpaceEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                                   const CString& databaseName, CStringArray* names) {
    return MfcNameList(names, [&](LumcNameArray* out) {
        // The MfcToLumc conversion gives a temporary string that lives until the engine form
        // returns, which is long enough for the whole reading.
        return GetInfDBSpaceEx(cv, messages, databaseKind, MfcToLumc(databaseName), out);
    });
}

int CQDEIDatamart::GetInfSchemaEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                                  const LUMCString& databaseName, LumcNameArray* names) {
    int32_t code = 0;
    // Accepts the four creation kinds, so kind 5 is sent as 3; other kinds return 0 without a
    // request or a message.
    if (!KindCode(databaseKind, kMartKinds, &code))
        return 0;
    return NameList<LUMVW_MART_NAME_SIZE>(messages, names, [&](Answer& a, void** context, char* name) {
        DICAPInfSchemaEx(Client(cv), &a.rcode, code, context, databaseName, name, a.msgId, a.msgText);
    });
}

int CQDEIDatamart::GetInfSchemaEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                                  const CString& databaseName, CStringArray* names) {
    return MfcNameList(names, [&](LumcNameArray* out) {
        return GetInfSchemaEx(cv, messages, databaseKind, MfcToLumc(databaseName), out);
    });
}

int CQDEIDatamart::GetInfMartSchema(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                                    const LUMCString& databaseName, LumcNameArray* names) {
    int32_t code = 0;
    // Uses the shorter list without kind 5. The codes still agree with the other methods, because
    // 0, 1 and 4 have the same places in both lists.
    if (!KindCode(databaseKind, kMartSchemaKinds, &code))
        return 0;
    return NameList<LUMVW_MART_NAME_SIZE>(messages, names, [&](Answer& a, void** context, char* name) {
        DICAPInfMartSchema(Client(cv), &a.rcode, code, context, databaseName, name, a.msgId, a.msgText);
    });
}

int CQDEIDatamart::GetInfMartSchema(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                                    const CString& databaseName, CStringArray* names) {
    return MfcNameList(names, [&](LumcNameArray* out) {
        return GetInfMartSchema(cv, messages, databaseKind, MfcToLumc(databaseName), out);
    });
}

// Narrows the list by database and schema; both names are sent uncut with each client call.
int CQDEIDatamart::GetInfTableEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                                 const LUMCString& databaseName, const LUMCString& schemaName, LumcNameArray* names) {
    int32_t code = 0;
    if (!KindCode(databaseKind, kMartKinds, &code))
        return 0;
    return NameList<LUMVW_MART_NAME_SIZE>(messages, names, [&](Answer& a, void** context, char* name) {
        DICAPInfTableEx(Client(cv), &a.rcode, code, context, databaseName, schemaName, name, a.msgId, a.msgText);
    });
}

int CQDEIDatamart::GetInfTableEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                                 const CString& databaseName, const CString& schemaName, CStringArray* names) {
    return MfcNameList(names, [&](LumcNameArray* out) {
        return GetInfTableEx(cv, messages, databaseKind, MfcToLumc(databaseName), MfcToLumc(schemaName), out);
    });
}

// Ignores its arguments, sends nothing and returns 0 for every call, without registering a
// message. A caller cannot tell this from a refused input by the result alone.
int CQDEIDatamart::CreateDatamartV30L20(void*, CQDEDRegisterMessage*, int32_t, const LUMCString&, const LUMCString&,
                                        const LUMCString&, int32_t, const LUMCString&, const LUMCString&,
                                        const LUMCString&, const LUMCString&, int32_t, int32_t, int32_t, int32_t,
                                        const LUMCString&, int32_t, int32_t, const LUMCString&, const LUMCString&,
                                        LumcHeadArray*, LumcFlagArray*, const LUMCString&, const LUMCString&) {
    return 0;
}

// Packs the arguments, validates them and leaves the rest to CreateAndPoll. Compared with the
// V60L10 form it has no switch 6, takes only creation modes 0 and 1, and uses exclusion 1 whatever
// switch 5 says.
int CQDEIDatamart::CreateDatamartV40L10(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                                        const LUMCString& databaseName, const LUMCString& name2,
                                        const LUMCString& name3, int32_t value1, const LUMCString& schemaName,
                                        const LUMCString& martName, const LUMCString& sourceSchema,
                                        const LUMCString& selectText, int32_t switch1, int32_t switch2, int32_t switch3,
                                        int32_t switch4, const LUMCString& name7, int32_t creationMode, int32_t switch5,
                                        int32_t keyId, const LUMCString& resultSchema, const LUMCString& resultTable,
                                        LumcHeadArray* heads, LumcFlagArray* flags, const LUMCString& userId,
                                        const LUMCString& password) {
    // The values are matched to the fields by position. Many neighbours have the same type, so
    // swapping two of them would compile and send them in each other's place.
    const Creation c{databaseName, name2,        name3,
                     value1,       schemaName,   martName,
                     sourceSchema, selectText,   {switch1, switch2, switch3, switch4},
                     name7,        creationMode, switch5,
                     keyId,        resultSchema, resultTable,
                     userId,       password};
    int32_t kindCode = 0;
    // Runs before CreateAndPoll, so a bad argument neither takes the dictionary exclusion nor
    // reaches the server.
    if (!KindCode(databaseKind, kMartKinds, &kindCode) || !SwitchesValid(c.switches) || !OneOf(switch5, kBinary) ||
        !OneOf(creationMode, kBinary))
        return 0;
    // The lambda holds just the part that differs between the two forms, the client call with its
    // parameter order. It captures by reference, which works because CreateAndPoll calls it before
    // returning.
    return CreateAndPoll(cv, messages, c, 1, heads, flags,
                         [&](Answer& a, const MartHeadInfo* headInfo, const LUMCString& user, const LUMCString& secret,
                             uint32_t* id, uint32_t* busy) {
                             // user and secret are the cut forms from CreateAndPoll, sent instead
                             // of the full texts in c. The creation id written here is the one the
                             // polls send back.
                             DICAPCreateDatamart_V40L10(
                                 Client(cv), &a.rcode, id, busy, kindCode, c.databaseName, c.name2, c.name3, c.value1,
                                 c.schemaName, c.martName, c.sourceSchema, c.selectText, c.switches[0], c.switches[1],
                                 c.switches[2], c.switches[3], c.name7, c.creationMode, c.switch5, c.keyId,
                                 c.resultSchema, c.resultTable, headInfo, user, secret, a.msgId, a.msgText);
                         });
}

int CQDEIDatamart::CreateDatamartV40L10(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                                        const CString& databaseName, const CString& name2, const CString& name3,
                                        int32_t value1, const CString& schemaName, const CString& martName,
                                        const CString& sourceSchema, const CString& selectText, int32_t switch1,
                                        int32_t switch2, int32_t switch3, int32_t switch4, const CString& name7,
                                        int32_t creationMode, int32_t switch5, int32_t keyId,
                                        const CString& resultSchema, const CString& resultTable, CPtrArray* heads,
                                        CUIntArray* flags, const CString& userId, const CString& password) {
    // Holds the converted lists for the whole call, polling included; the strings are temporaries
    // that also last until the engine form returns.
    MfcHeads engine(heads, flags);
    return CreateDatamartV40L10(cv, messages, databaseKind, MfcToLumc(databaseName), MfcToLumc(name2), MfcToLumc(name3),
                                value1, MfcToLumc(schemaName), MfcToLumc(martName), MfcToLumc(sourceSchema),
                                MfcToLumc(selectText), switch1, switch2, switch3, switch4, MfcToLumc(name7),
                                creationMode, switch5, keyId, MfcToLumc(resultSchema), MfcToLumc(resultTable),
                                engine.heads(), engine.flags(), MfcToLumc(userId), MfcToLumc(password));
}

// Same path as the V40L10 form, with switch 6 added, creation modes 0 to 5 allowed and the
// exclusion chosen by switch 5.
int CQDEIDatamart::CreateDatamartV60L10(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                                        const LUMCString& databaseName, const LUMCString& name2,
                                        const LUMCString& name3, int32_t value1, const LUMCString& schemaName,
                                        const LUMCString& martName, const LUMCString& sourceSchema,
                                        const LUMCString& selectText, int32_t switch1, int32_t switch2, int32_t switch3,
                                        int32_t switch4, const LUMCString& name7, int32_t creationMode, int32_t switch5,
                                        int32_t switch6, int32_t keyId, const LUMCString& resultSchema,
                                        const LUMCString& resultTable, LumcHeadArray* heads, LumcFlagArray* flags,
                                        const LUMCString& userId, const LUMCString& password) {
    const Creation c{databaseName, name2,        name3,
                     value1,       schemaName,   martName,
                     sourceSchema, selectText,   {switch1, switch2, switch3, switch4},
                     name7,        creationMode, switch5,
                     keyId,        resultSchema, resultTable,
                     userId,       password};
    int32_t kindCode = 0;
    // An argument outside its list returns 0 here, before the exclusion is touched. Mode 5 passes
    // in this form, while mode 6 is refused.
    if (!KindCode(databaseKind, kMartKinds, &kindCode) || !SwitchesValid(c.switches) || !OneOf(switch5, kBinary) ||
        !OneOf(switch6, kBinary) || !OneOf(creationMode, kCreationModes))
        return 0;
    // Switch 5 is already known to be 0 or 1, so 0 takes exclusion 1 and 1 takes exclusion 2.
    // Whether it is taken at all still depends on switch 1.
    const int exclusion = switch5 == 0 ? 1 : 2;
    return CreateAndPoll(cv, messages, c, exclusion, heads, flags,
                         [&](Answer& a, const MartHeadInfo* headInfo, const LUMCString& user, const LUMCString& secret,
                             uint32_t* id, uint32_t* busy) {
                             // switch6 comes straight from the parameter, because Creation holds
                             // only what both forms share. Its place between switch 5 and the key
                             // id has to be kept, as the neighbouring numbers would convert
                             // without an error.
                             DICAPCreateDatamart_V60L10(
                                 Client(cv), &a.rcode, id, busy, kindCode, c.databaseName, c.name2, c.name3, c.value1,
                                 c.schemaName, c.martName, c.sourceSchema, c.selectText, c.switches[0], c.switches[1],
                                 c.switches[2], c.switches[3], c.name7, c.creationMode, c.switch5, switch6, c.keyId,
                                 c.resultSchema, c.resultTable, headInfo, user, secret, a.msgId, a.msgText);
                         });
}

int CQDEIDatamart::CreateDatamartV60L10(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                                        const CString& databaseName, const CString& name2, const CString& name3,
                                        int32_t value1, const CString& schemaName, const CString& martName,
                                        const CString& sourceSchema, const CString& selectText, int32_t switch1,
                                        int32_t switch2, int32_t switch3, int32_t switch4, const CString& name7,
                                        int32_t creationMode, int32_t switch5, int32_t switch6, int32_t keyId,
                                        const CString& resultSchema, const CString& resultTable, CPtrArray* heads,
                                        CUIntArray* flags, const CString& userId, const CString& password) {
    // Needed as a named local: the engine form gets pointers from it, and they must stay valid
    // until the creation has been sent.
    MfcHeads engine(heads, flags);
    return CreateDatamartV60L10(cv, messages, databaseKind, MfcToLumc(databaseName), MfcToLumc(name2), MfcToLumc(name3),
                                value1, MfcToLumc(schemaName), MfcToLumc(martName), MfcToLumc(sourceSchema),
                                MfcToLumc(selectText), switch1, switch2, switch3, switch4, MfcToLumc(name7),
                                creationMode, switch5, switch6, keyId, MfcToLumc(resultSchema), MfcToLumc(resultTable),
                                engine.heads(), engine.flags(), MfcToLumc(userId), MfcToLumc(password));
}
