// The schema and table descriptions of CQDEIGetInfo and what is read through them: the database kind
// behind a schema or a table, a schema's display name, and the names of a table id. The database
// kind of a control point goes through its description (getinfo_detail.cpp) to its schema's here.
#include <cstring>
#include <string>

#include "description_support.h"
#include "name_fields.h"
#include "serveraccess/getinfo.h"

namespace lumi {
namespace {

// Field sizes of the answers, the NUL included.
constexpr size_t kCommentField = 260;
constexpr size_t kHostNameField = 260;
constexpr size_t kSecondNameField = 256;
constexpr size_t kSchemaTextField = 260;
constexpr size_t kFourthTextField = 132;
constexpr size_t kFifthTextField = 52;

// The full description of a schema as the client writes it.
struct SchemaDescription {
    // The buffers start zeroed, so a text the client does not write reads as an empty string.
    char firstName[kNameField] = {};
    char secondName[kSecondNameField] = {};
    char thirdText[kSchemaTextField] = {};
    char fourthText[kFourthTextField] = {};
    // The server's own number. Callers pass it through kSchemaKindsEx before it reaches an output.
    int32_t dbKind = 0;
    char fifthText[kFifthTextField] = {};
    int32_t schemaFlag = 0;
    char hostName[kHostNameField] = {};
};

// The one place that sends the extended schema request, shared by GetDetailSchemaInfoEx,
// GetSchemaDBType and GetRealSchema. False stands both for a refused name and for a failed
// request, and the caller then stores nothing from *d.
bool ReadSchemaEx(void* cv, CQDEDRegisterMessage* messages, const char* schema, SchemaDescription* d) {
    // The name needs room for its NUL, so 40 characters are refused. Nothing is sent and no
    // message is registered.
    if (!TextFits(schema, kNameField))
        return false;
    return Requests(messages, [&](Answer& a) {
               DICAPGetSchemaDescEx(Client(cv), &a.rcode, schema, d->firstName, d->secondName, d->thirdText,
                                    d->fourthText, &d->dbKind, d->fifthText, &d->schemaFlag, d->hostName, a.msgId,
                                    a.msgText);
           }) == 1;
}

// The schema of a table's database kind: the text before its first full stop (a whole character of
// the code page), and no schema at all when there is no full stop.
std::string SchemaBeforeFullStop(const char* qualifiedTable) {
    // For "S1.T1" the split gives the schema "S1", 2 characters out of 5, so something was cut off
    // and the schema counts. A split that returns the full length means there was no full stop,
    // and the result is empty.
    const QualifiedTable names = SplitQualifiedTable(qualifiedTable);
    // The null test has to come before strlen, which must not be given a null pointer.
    const bool hasFullStop = qualifiedTable != nullptr && names.schema.size() < std::strlen(qualifiedTable);
    return hasFullStop ? names.schema : std::string();
}

} // namespace
} // namespace lumi

using namespace lumi;

// Asks for the plain description, which knows fewer kinds than the extended one: kind 80 is stored
// by GetDetailSchemaInfoEx but not here.
int CQDEIGetInfo::GetDetailSchemaInfo(void* cv, CQDEDRegisterMessage* messages, const char* schema, LUMCString* comment,
                                      int32_t* dbKind, LUMCString* hostName) {
    if (!TextFits(schema, kNameField))
        return 0;
    // The answer goes into locals because the client empties its comment buffer on a server
    // failure. The caller's strings are assigned only in the success step below.
    char text[kCommentField] = {}, host[kHostNameField] = {};
    int32_t kind = 0;
    return OneRequest(
        messages,
        [&](Answer& a) { DICAPGetSchemaDesc(Client(cv), &a.rcode, schema, text, &kind, host, a.msgId, a.msgText); },
        [&] {
            *comment = text;
            // A kind outside the set leaves *dbKind as it was while the method still returns 1, so
            // a caller that must notice this sets the word beforehand.
            StoreMapped(kSchemaKinds, kind, dbKind);
            *hostName = host;
        });
}

int CQDEIGetInfo::GetDetailSchemaInfoEx(void* cv, CQDEDRegisterMessage* messages, const char* schema,
                                        LUMCString* firstName, LUMCString* secondName, LUMCString* thirdText,
                                        LUMCString* fourthText, int32_t* dbKind, LUMCString* fifthText,
                                        int32_t* schemaFlag, LUMCString* hostName) {
    SchemaDescription d;
    // Returning here, before the first assignment, keeps all nine outputs unchanged on failure.
    if (!ReadSchemaEx(cv, messages, schema, &d))
        return 0;
    *firstName = d.firstName;
    *secondName = d.secondName;
    *thirdText = d.thirdText;
    *fourthText = d.fourthText;
    // Uses the wider set, the same one as GetSchemaDBType, so both report the same kind for a
    // schema.
    StoreMapped(kSchemaKindsEx, d.dbKind, dbKind);
    *fifthText = d.fifthText;
    // Shifts the flag by one: 0 is stored as 1 and 1 as 2. A flag of 2 leaves the caller's word
    // alone.
    StoreMapped(kSchemaFlags, d.schemaFlag, schemaFlag);
    *hostName = d.hostName;
    return 1;
}

int CQDEIGetInfo::GetDetailTableInfo(void* cv, CQDEDRegisterMessage* messages, const char* schema, const char* table,
                                     LUMCString* comment) {
    // Both names are checked against the same width, and one that is too long stops the request.
    if (!AllFit(kNameField, schema, table))
        return 0;
    char text[kCommentField] = {};
    return OneRequest(
        messages, [&](Answer& a) { DICAPGetTableDesc(Client(cv), &a.rcode, schema, table, text, a.msgId, a.msgText); },
        [&] { *comment = text; });
}

int CQDEIGetInfo::GetDetailSchemaInfo(void* cv, CQDEDRegisterMessage* messages, const char* schema, CString* comment,
                                      int32_t* dbKind, CString* hostName) {
    // Runs the LUMCString form on temporaries and converts them only on 1, so the caller's
    // CStrings keep their text on failure. The kind needs no conversion and is passed straight
    // through.
    LUMCString t[2];
    const int result = GetDetailSchemaInfo(cv, messages, schema, &t[0], dbKind, &t[1]);
    if (result == 1)
        TextsToMfc(t, {comment, hostName});
    return result;
}

int CQDEIGetInfo::GetDetailSchemaInfoEx(void* cv, CQDEDRegisterMessage* messages, const char* schema,
                                        CString* firstName, CString* secondName, CString* thirdText,
                                        CString* fourthText, int32_t* dbKind, CString* fifthText, int32_t* schemaFlag,
                                        CString* hostName) {
    // Only the texts have a slot: t[4] is the fifth text, after the kind, and t[5] the host name,
    // after the flag. The list given to TextsToMfc must keep this order.
    LUMCString t[6];
    const int result =
        GetDetailSchemaInfoEx(cv, messages, schema, &t[0], &t[1], &t[2], &t[3], dbKind, &t[4], schemaFlag, &t[5]);
    if (result == 1)
        TextsToMfc(t, {firstName, secondName, thirdText, fourthText, fifthText, hostName});
    return result;
}

int CQDEIGetInfo::GetDetailTableInfo(void* cv, CQDEDRegisterMessage* messages, const char* schema, const char* table,
                                     CString* comment) {
    LUMCString text;
    const int result = GetDetailTableInfo(cv, messages, schema, table, &text);
    if (result == 1)
        LumcToMfc(text, comment);
    return result;
}

int CQDEIGetInfo::GetSchemaDBType(void* cv, CQDEDRegisterMessage* messages, const char* schema, int32_t* dbKind) {
    SchemaDescription d;
    if (!ReadSchemaEx(cv, messages, schema, &d))
        return 0;
    // An unmapped kind still gives 1 with the word untouched: after 81, a schema of kind 3 leaves
    // 81 in place.
    StoreMapped(kSchemaKindsEx, d.dbKind, dbKind);
    return 1;
}

int CQDEIGetInfo::GetTableDBType(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable,
                                 int32_t* dbKind) {
    // The temporary string lives until the call returns, so its c_str() stays valid. A table
    // without a full stop is not refused; the empty schema is asked for.
    return GetSchemaDBType(cv, messages, SchemaBeforeFullStop(qualifiedTable).c_str(), dbKind);
}

// The client writes straight into the caller's buffers and is given no sizes, so each must hold a
// whole name field with its NUL. A name that is empty in the answer leaves its buffer unchanged.
int CQDEIGetInfo::GetTableName(void* cv, CQDEDRegisterMessage* messages, int32_t tableId, char* schema, char* table) {
    return Requests(messages, [&](Answer& a) {
        DICAPGetTableName(Client(cv), &a.rcode, tableId, schema, table, a.msgId, a.msgText);
    });
}

int CQDEIGetInfo::GetRealSchema(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schema,
                                LUMCString* displayName) {
    SchemaDescription d;
    if (!ReadSchemaEx(cv, messages, schema, &d))
        return 0;
    // The name comes from the answer, not from the argument. With the second name "Sales" the
    // result is "SALES(Sales)"; with an empty one it is just "SALES".
    std::string name = d.firstName;
    if (d.secondName[0] != '\0')
        name = name + "(" + d.secondName + ")";
    *displayName = name.c_str();
    return 1;
}

int CQDEIGetInfo::GetRealSchema(void* cv, CQDEDRegisterMessage* messages, const CString& schema, CString* displayName) {
    LUMCString name;
    const int result = GetRealSchema(cv, messages, MfcToLumc(schema), &name);
    if (result == 1)
        LumcToMfc(name, displayName);
    return result;
}
