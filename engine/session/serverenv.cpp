// CQDEDServerEnvInfo: the server-environment set-up of logon, the base-connection check and the user's
// work-table area.
//
// The environment descriptor B of the dictionary's check (kind 7) is read digit by digit: the hundreds
// digit 1 makes Pellarine the base; the ones digit 4 or 5 makes Oracle usable (5: the second connect
// form; with hundreds 2 Oracle is the base); the tens digit 1 or 2 makes SQL Server usable (2: second
// form); the access value A other than 1 and 3 allows remote database access, which with a thousands
// part of 1 needs user ids for the remote kinds 4 and 5.
#include "session/serverenv.h"

#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>

#include "file_association.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"
#include "session_internal.h"

namespace lumd {
namespace {

constexpr int16_t kEnvironmentKind = 7;
constexpr auto kEnvironmentPoll = std::chrono::milliseconds(10);

constexpr int kSpreadsheetClient = 1;
constexpr int32_t kCharSetDefault = 501;
constexpr int32_t kCharSetUtf8 = 505;
constexpr const char* kPellarineCharSet = "QD_PELLARINE/RDB_CHARSET";
constexpr const char* kOracleCharSet = "QD_ORACLE_CHARSET";
constexpr const char* kUtf8 = "UTF8";

// The spreadsheet program and the spreadsheet file that stand for a spreadsheet installation.
constexpr const char* kSpreadsheetProgram = "Excel.exe";
constexpr const char* kSpreadsheetFile = "QDE.xls";
constexpr const char* kLookupFolder = ".";

constexpr int kUserWithoutArea = 0;
constexpr int kUserWithArea = 1;

// An object of the session library, whose address names the library's file.
const char kModuleMarker = 0;

// The folder of the session library, with its final "/".
std::string ModuleFolder() {
    Dl_info info{};
    if (::dladdr(&kModuleMarker, &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path(info.dli_fname);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A program is associated with the spreadsheet program in the current folder or with the spreadsheet
// file beside the session library.
bool SpreadsheetPresent() {
    using qv::platform::FindExecutable;
    if (FindExecutable(kSpreadsheetProgram, kLookupFolder, nullptr) > 32)
        return true;
    return FindExecutable(ModuleFolder() + kSpreadsheetFile, kLookupFolder, nullptr) > 32;
}

} // namespace
} // namespace lumd

using namespace lumd;

CQDEDServerEnvInfo::CQDEDServerEnvInfo() {
    Reset();
}

void CQDEDServerEnvInfo::Reset() {
    CZovEdizSession* const owner = session;
    requestIdWord = 0;
    for (int& flag : loggedInfo)
        flag = 0;
    resourceNames.RemoveAll();
    pellarineWord = oracleWord = sqlServerWord = remoteAccessWord = 0;
    essbaseWord = powerCubeWord = xmlMartWord = sybaseWord = 0;
    tloader = parallelServer = 0;
    serverVersion = 0;
    ingresWord = 0;
    baseUserId.Empty();
    userIdMode = passwordMode = 0;
    baseDbKind = 0;
    baseName.Empty();
    canCreateWorkTables = 0;
    userType = 0;
    workTableDbKind = 1;
    workTableDbName.Empty();
    workTableDbSpaceName.Empty();
    workTableSchemaName.Empty();
    workTableSchemaComment.Empty();
    session = owner;
}

int* CQDEDServerEnvInfo::LoggedInfoFlag(int databaseKind) {
    switch (databaseKind) {
    case kDbKindPellarine:
        return &loggedInfo[0];
    case kDbKindOracle:
        return &loggedInfo[1];
    case kDbKindSqlServer:
        return &loggedInfo[2];
    case kDbKindIngres:
        return &loggedInfo[3];
    default:
        return nullptr;
    }
}

void CQDEDServerEnvInfo::TakeDescriptor(int32_t access, int32_t descriptor) {
    const int32_t ones = descriptor % 10;
    const int32_t tens = descriptor / 10 % 10;
    const int32_t hundreds = descriptor / 100 % 10;
    const int32_t thousands = descriptor / 1000;
    pellarineWord |= kDbUsable;
    if (hundreds == 1)
        pellarineWord |= kDbBase;
    if (ones == 4 || ones == 5) {
        oracleWord |= kDbUsable;
        if (ones == 5)
            oracleWord |= kDbSecondForm;
        if (hundreds == 2)
            oracleWord |= kDbBase;
    }
    if (tens == 1 || tens == 2) {
        sqlServerWord |= kDbUsable;
        if (tens == 2)
            sqlServerWord |= kDbSecondForm;
    }
    if (access != 1 && access != 3) {
        remoteAccessWord |= kRemoteUsable | kRemoteNeedsUser;
        if (thousands == 1)
            remoteAccessWord |= kRemoteKindsNeedUser;
    }
}

int CQDEDServerEnvInfo::CheckServerEnv() {
    Reset();
    PUMCVT* cv = static_cast<PUMCVT*>(session->GetCVT());
    CQDEDRegisterMessage* messages = session->GetRegMegPtr();

    BaseAnswer version;
    uint32_t value = 0;
    PUMC_GetVersion(cv, &version.rcode, &value, version.msgId, version.msgText);
    if (version.rcode != 0) {
        Register(messages, version);
        serverVersion = 0;
        return 0;
    }
    serverVersion = static_cast<int32_t>(value);
    if (serverVersion < kOldestServer)
        return 0;

    DictionaryAnswer env;
    uint32_t done = 0;
    uint32_t jobId = 0;
    int32_t access = 0;
    int32_t descriptor = 0;
    for (;;) {
        DICAPCheckKestEnvEx(cv, &env.rcode, &done, &jobId, kEnvironmentKind, &access, &descriptor, env.msgId,
                            env.msgText);
        if (env.rcode != 0) {
            Register(messages, env);
            return 0;
        }
        if (done != 0)
            break;
        std::this_thread::sleep_for(kEnvironmentPoll);
    }
    TakeDescriptor(access, descriptor);

    // Marts and cubes can be made wherever the server runs; Sybase marts never.
    pellarineWord |= kDbMarts;
    oracleWord |= kDbMarts;
    sqlServerWord |= kDbMarts;
    essbaseWord |= 0x4;
    powerCubeWord |= 0x1 | 0x4 | 0x20;
    xmlMartWord |= 0x4 | 0x40;
    tloader = 1;
    parallelServer = 1;

    if (serverVersion >= kExclusionServer && CheckBaseConnection() == 0)
        return 0;
    if (session->GetKestKind() == kSpreadsheetClient && ((pellarineWord | oracleWord) & kDbBase) != 0)
        ChooseRawDataCharSet();
    return 1;
}

void CQDEDServerEnvInfo::ChooseRawDataCharSet() {
    const bool spreadsheet = SpreadsheetPresent();
    PUMCVT* cv = static_cast<PUMCVT*>(session->GetCVT());
    const auto choose = [&](const char* name, int32_t utf8Server) {
        LUMCString value;
        CQDEIGetInfo().GetEnvValue(cv, session->GetRegMegPtr(), LUMCString(name), &value);
        const bool utf8 = value == kUtf8 && serverVersion >= utf8Server && spreadsheet;
        session->SetRawDataCharSet(utf8 ? kCharSetUtf8 : kCharSetDefault);
    };
    if ((pellarineWord & kDbBase) != 0)
        choose(kPellarineCharSet, kPellarineUtf8Server);
    if ((oracleWord & kDbBase) != 0) // after Pellarine: Oracle decides when both are the base
        choose(kOracleCharSet, kOracleUtf8Server);
}

int CQDEDServerEnvInfo::CheckBaseConnection() {
    PUMCVT* cv = static_cast<PUMCVT*>(session->GetCVT());
    DictionaryAnswer answer;
    char name[LUMVW_RESOURCE_NAME_SIZE] = {};
    char kindName[LUMVW_KIND_NAME_SIZE] = {};
    char userName[LUMVW_RESOURCE_NAME_SIZE] = {};
    int32_t kind = 0, status = 0, connectMode = 0, userNameMode = 0, pwMode = 0, optionMode = 0;
    DICAPCheckBaseConnection(cv, &answer.rcode, name, &kind, kindName, &status, &connectMode, &userNameMode, userName,
                             &pwMode, &optionMode, answer.msgId, answer.msgText);
    if (answer.rcode != 0) {
        Register(session->GetRegMegPtr(), answer);
        return 0;
    }
    int* word = kind == kDbKindPellarine ? &pellarineWord
                : kind == kDbKindOracle   ? &oracleWord
                : kind == kDbKindSqlServer ? &sqlServerWord
                : kind == kDbKindIngres   ? &ingresWord
                                          : nullptr;
    if (word != nullptr)
        *word |= kDbUsable | kDbBase;
    baseDbKind = kind;
    constexpr int32_t kNoBaseUser = 2;
    if (userNameMode == kNoBaseUser)
        baseUserId.Empty();
    else
        baseUserId = userName;
    baseName = name;
    passwordMode = pwMode;
    userIdMode = userNameMode;
    return 1;
}

int CQDEDServerEnvInfo::ReadUserInfo() {
    PUMCVT* cv = static_cast<PUMCVT*>(session->GetCVT());
    DictionaryAnswer answer;
    int32_t type = 0, dbKind = 0, further1 = 0, further2 = 0;
    char dbName[132] = {};
    char dbSpace[260] = {};
    char schema[40] = {};
    char comment[260] = {};
    DICAPGetUserInfo(cv, &answer.rcode, &type, dbName, &dbKind, dbSpace, schema, comment, &further1, &further2,
                     answer.msgId, answer.msgText);
    if (answer.rcode != 0) {
        Register(session->GetRegMegPtr(), answer);
        return 0;
    }
    if (type == kUserWithoutArea) {
        userType = kUserWithoutArea;
    } else if (type == kUserWithArea) {
        userType = kUserWithArea;
        if (dbKind == 1 || dbKind == 2 || dbKind == 4)
            workTableDbKind = dbKind;
        workTableDbName = dbName;
        workTableDbSpaceName = dbSpace;
        workTableSchemaName = schema;
        workTableSchemaComment = comment;
        canCreateWorkTables = 1;
    }
    return 1;
}
