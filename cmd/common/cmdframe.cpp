/*
 * Carries a command from its start checks through its audit record to its release, with CMDINFO as
 * the state handed along. InitCommand fills the context step by step and returns at the first
 * failing step, leaving what is already set up for TermCommand. The audit functions and default
 * names sit in the process-wide g_audit, the session handle and auditflag in the context;
 * auditflag 1 is what lets WriteAudit write and the library be unloaded. RunCommandWithHooks fixes
 * the order: InitCommand, the command's own function, WriteAudit, the finished hook, TermCommand.
 */
#include "cmdframe.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "al_admin.h"
#include "al_path.h"
#include "ar_alloc.h"
#include "ar_fmt.h"
#include "ar_loadlib.h"
#include "ar_socket.h"
#include "ezr_msgdb.h"
#include "qvaudit.h"
#include "registry.h"
#include "sc_path.h"
#include "sc_string.h"
#include "user_account.h"

namespace {

namespace platform = qv::platform;

constexpr const char* kExeSuffix = ".exe";
// Has to stay the length of kExeSuffix, because SetCommandName uses it to find where the suffix
// starts.
constexpr size_t kExeSuffixLength = 4;
constexpr const char* kInstallTypeValue = "XQ InstallType";
// Commands that run on any installation, not only on an operation management server.
constexpr const char* kExemptCommands[] = {"qvezrreportcomment", "qvezrbackup", "qvezrrestore"};

// Trace checkpoints of InitCommand and WriteAudit.
constexpr uint32_t kEntry = 10000;
constexpr uint32_t kEnd = 99999;
constexpr uint32_t kCodeTypeFailed = 10100;
constexpr uint32_t kNotAdmin = 10200;
constexpr uint32_t kAuditFailed = 10300;
constexpr uint32_t kNotManager = 10400;
constexpr uint32_t kPathsFailed = 10500;
// Shares its number with kCodeTypeFailed; the record name, "WriteAudit" or "InitCommand", tells
// the two apart in a trace.
constexpr uint32_t kAuditWriteFailed = 10100;

// The audit library and the names that its records default to; one per process.
struct AuditLibrary {
    AR_HMODULE module;
    QvOpenAuditLogProc open;
    QvWriteAuditLogProc write;
    QvCloseAuditLogProc close;
    char host[CMD_HOSTNAME_SIZE];
    char user[CMD_USERNAME_SIZE];
};
// LoadAuditLibrary clears this before loading, so an open session has to be unloaded before
// another is loaded.
AuditLibrary g_audit;

// Its address marks "nothing allocated": FreeCommandLine compares pointers, not contents, to leave
// it alone.
char g_empty_cmdline[1] = "";

// Does nothing without an open trace, so callers need no check of their own when ALopentrace gave
// none.
void Trace(const CMDINFO* info, int32_t level, const char* name, uint32_t checkpoint, const void* data = nullptr,
           uint32_t length = 0) {
    if (info->trace != nullptr) ALwritetrace(info->trace, level, CMD_TRACE_GROUP, name, checkpoint, data, length);
}

int Fail(const CMDINFO* info, uint32_t checkpoint, int result) {
    Trace(info, 1, "InitCommand", checkpoint, &result, sizeof result);
    return result;
}

// The function pointers lead into the module, so they are cleared together with it; the names go
// too.
void FreeAuditModule() {
    AR_FreeLibrary(g_audit.module);
    g_audit = AuditLibrary{};
}

void SetCommandName(CMDINFO* info) {
    const char* program = info->argc > 0 && info->argv[0] != nullptr ? info->argv[0] : "";
    const char* base = SCbasename(program);
    std::snprintf(info->cmdname, sizeof info->cmdname, "%s", base != nullptr ? base : "");
    size_t length = std::strlen(info->cmdname);
    // Strictly longer than the suffix, so a program called just ".exe" keeps its name instead of
    // becoming empty. One suffix is cut: "x.exe.exe" becomes "x.exe".
    if (length > kExeSuffixLength && SCstrStricmp(info->cmdname + length - kExeSuffixLength, kExeSuffix) == 0) {
        info->cmdname[length - kExeSuffixLength] = '\0';
    }
    SCstrTolower(info->cmdname);
}

bool IsExempt(const char* name) {
    for (const char* exempt : kExemptCommands) {
        if (SCstrStricmp(name, exempt) == 0) return true;
    }
    return false;
}

// The tool-set folders; every one must fit the context's fields.
bool FetchPaths(CMDINFO* info) {
    char bin[AL_PATH_BUFFER_SIZE];
    char etc[AL_PATH_BUFFER_SIZE];
    char var[AL_PATH_BUFFER_SIZE];
    char data[AL_PATH_BUFFER_SIZE];
    if (ALgetpath(bin, etc, var, nullptr, nullptr, data) != 0) return false;
    struct Field {
        const char* value;
        char* out;
    } fields[] = {{bin, info->binpath}, {etc, info->etcpath}, {var, info->varpath}, {data, info->datapath}};
    // All four lengths are checked before the first copy, so a refusal leaves the context's paths
    // untouched. A folder of 511 characters fits with its terminator; one of 512 does not.
    for (const Field& f : fields) {
        if (std::strlen(f.value) >= CMD_PATH_SIZE) return false;
    }
    for (const Field& f : fields) std::strcpy(f.out, f.value);
    return true;
}

}  // namespace

extern "C" {

// Expects a context zeroed apart from argc and argv: after an early failure TermCommand looks at
// fields that were never reached, and relies on them being null or 0.
int InitCommand(CMDINFO* info) {
    if (info == nullptr || info->argv == nullptr) return CMD_NO_CONTEXT;
    SetCommandName(info);
    info->trace = ALopentrace(info->cmdname);
    Trace(info, 3, "InitCommand", kEntry);
    // Built before the first step that can fail, so a caller can still print the command line in
    // its refusal.
    info->cmdline = MakeCommandLine(info->argc, info->argv);

    // Source, label and message table are registered ahead of the checks, so that a message about
    // a failed check already carries the command's label.
    AR_setcat(CMD_EVENT_SOURCE);
    std::string label = std::string(CMD_LABEL_PREFIX) + info->cmdname;
    if (label.size() > CMD_LABEL_SIZE - 1) label.resize(CMD_LABEL_SIZE - 1);
    AR_setlabel(label.c_str());
    AR_setdb(ezr_msgdb);

    int codetype = ALgetcodetype(1);
    if (codetype < 0) return Fail(info, kCodeTypeFailed, CMD_START_FAILED);
    info->codetype = codetype;
    if (ALisadmin() != 0) return Fail(info, kNotAdmin, CMD_NOT_ADMIN);
    if (LoadAuditLibrary(info) != 0) return Fail(info, kAuditFailed, CMD_START_FAILED);
    // Comes after the audit session is open, so a refused host can still be audited by the caller.
    // The exemption is looked up only when the install type does not qualify.
    if (CheckInstallType() != 0 && !IsExempt(info->cmdname)) return Fail(info, kNotManager, CMD_NOT_MANAGER);
    if (!FetchPaths(info)) return Fail(info, kPathsFailed, CMD_START_FAILED);
    opljcode_open(&info->jcode);  // without a converter the conversions copy
    Trace(info, 3, "InitCommand", kEnd);
    return CMD_OK;
}

// The trace is closed last because the closing checkpoint is still written to it. Clearing cmdline
// and trace keeps a second call from releasing them again.
void TermCommand(CMDINFO* info) {
    if (info == nullptr) return;
    opljcode_close(&info->jcode);
    if (info->auditflag == 1) UnloadAuditLibrary(info);
    if (info->cmdline != nullptr) {
        FreeCommandLine(info->cmdline);
        info->cmdline = nullptr;
    }
    Trace(info, 3, "TermCommand", CMD_TERM_CHECKPOINT);
    if (info->trace != nullptr) {
        ALclosetrace(info->trace);
        info->trace = nullptr;
    }
}

void WriteAudit(CMDINFO* info, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                const char* cmdline, const char* result, uint32_t p8, uint32_t p9) {
    if (info == nullptr || info->auditflag != 1 || g_audit.write == nullptr) return;
    // The result text has no default, unlike the texts before it, so the caller has to supply it.
    int32_t rc = g_audit.write(&info->audithandle, p1 ? p1 : g_audit.host, p2 ? p2 : g_audit.host,
                               p3 ? p3 : g_audit.user, p4 ? p4 : info->cmdname, p5 ? p5 : g_audit.host,
                               cmdline ? cmdline : info->cmdline, result, CMD_AUDIT_CATEGORY, p8, p9);
    if (rc != 0) Trace(info, 1, "WriteAudit", kAuditWriteFailed, &rc, sizeof rc);
}

// Sets auditflag only once the library, the session and both names are there. A failure on the way
// undoes its own steps, so TermCommand then has no session to close.
int LoadAuditLibrary(CMDINFO* info) {
    if (info == nullptr) return CMD_NO_CONTEXT;
    info->auditflag = 0;
    g_audit = AuditLibrary{};
    g_audit.module = AR_LoadLibrary(QVAUDIT_LIBRARY);
    if (g_audit.module == nullptr) return CMD_AUDIT_FAILED;
    g_audit.open = reinterpret_cast<QvOpenAuditLogProc>(AR_GetProcAddress(g_audit.module, QVAUDIT_OPEN));
    g_audit.write = reinterpret_cast<QvWriteAuditLogProc>(AR_GetProcAddress(g_audit.module, QVAUDIT_WRITE));
    g_audit.close = reinterpret_cast<QvCloseAuditLogProc>(AR_GetProcAddress(g_audit.module, QVAUDIT_CLOSE));
    // The order of the conditions matters: open is called only after all three functions were
    // found, so a session never starts that could not be closed.
    if (g_audit.open == nullptr || g_audit.write == nullptr || g_audit.close == nullptr ||
        g_audit.open(nullptr, nullptr, &info->audithandle, 0) != 0) {
        FreeAuditModule();
        return CMD_AUDIT_FAILED;
    }
    bool named = false;
    if (AR_WSAStartup() == 0) {
        // One byte less than the buffer is offered; the cleared structure supplies the terminator
        // even if the name is cut.
        named = AR_gethostname(g_audit.host, CMD_HOSTNAME_SIZE - 1) == 0;
        AR_WSACleanup();
    }
    uint32_t size = CMD_USERNAME_SIZE;
    if (!named || !platform::GetUserName(g_audit.user, &size)) {
        // The session is closed before the library is freed, as the close function lives in that
        // library.
        g_audit.close(&info->audithandle, 0);
        FreeAuditModule();
        return CMD_AUDIT_FAILED;
    }
    info->auditflag = 1;
    return 0;
}

void UnloadAuditLibrary(CMDINFO* info) {
    if (info == nullptr || info->auditflag != 1) return;
    if (g_audit.close != nullptr) g_audit.close(&info->audithandle, 0);
    FreeAuditModule();
    info->auditflag = 0;
}

int CheckInstallType(void) {
    // An unreadable value counts as no management server. The test is on one bit: 0x8000 passes,
    // 0x6000 does not.
    std::optional<uint32_t> type = platform::RegQueryDword(platform::RegHive::LocalMachine, AL_HOST_KEY, kInstallTypeValue);
    return type && (*type & CMD_INSTALLTYPE_MANAGER) != 0 ? 0 : -1;
}

char* MakeCommandLine(int argc, char** argv) {
    if (argc <= 0 || argv == nullptr) return g_empty_cmdline;
    // Starts at 1 for the terminator and adds one blank before each argument but the first. The
    // arguments "qvezrlogcnvt", "-H", "" and "x y" need 1 + 12 + 3 + 1 + 4 = 21 bytes; an empty
    // argument still leaves its blank.
    size_t length = 1;
    for (int i = 0; i < argc; ++i) length += (argv[i] != nullptr ? std::strlen(argv[i]) : 0) + (i > 0 ? 1 : 0);
    char* line = static_cast<char*>(AR_opmalloc(length));
    if (line == nullptr) return g_empty_cmdline;
    char* p = line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) *p++ = ' ';
        size_t n = argv[i] != nullptr ? std::strlen(argv[i]) : 0;
        std::memcpy(p, argv[i] != nullptr ? argv[i] : "", n);
        p += n;
    }
    *p = '\0';
    return line;
}

void FreeCommandLine(char* cmdline) {
    if (cmdline != nullptr && cmdline != g_empty_cmdline) AR_opfree(cmdline);
}


uint32_t CommandStartMessage(int init_result) {
    if (init_result == CMD_NOT_ADMIN)
        return 1011;
    if (init_result == CMD_NOT_MANAGER)
        return 1042;
    return 1013;
}

int RunCommand(int argc, char** argv, int failed_exit, int (*run)(CMDINFO* info)) {
    return RunCommandWithHooks(argc, argv, failed_exit, run, nullptr);
}

int RunCommandWithHooks(int argc, char** argv, int failed_exit, int (*run)(CMDINFO* info),
                        const CommandHooks* hooks) {
    constexpr uint32_t kErrorSeverity = 0x80000000u;
    CMDINFO info;
    // Gives InitCommand and TermCommand the zeroed context they rely on.
    std::memset(&info, 0, sizeof info);
    info.argc = argc;
    info.argv = argv;
    int rc = InitCommand(&info);
    if (rc != CMD_OK) {
        if (hooks != nullptr && hooks->start_failed != nullptr)
            hooks->start_failed(&info, rc);
        else
            AR_pfmt(stderr, kErrorSeverity | CommandStartMessage(rc), static_cast<const char*>(nullptr));
        // Leaves a record only if the session was opened before the failing step: a wrong host or
        // unusable folders are audited as "F", a user without administrator rights is not.
        WriteAudit(&info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, CMD_AUDIT_FAILURE, 0, 0);
        TermCommand(&info);
        return failed_exit;
    }
    int exit_code = run(&info);
    WriteAudit(&info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               exit_code == 0 ? CMD_AUDIT_SUCCESS : CMD_AUDIT_FAILURE, 0, 0);
    // Runs while the context is still whole, so the hook can use the command line, paths and
    // trace.
    if (hooks != nullptr && hooks->finished != nullptr)
        hooks->finished(&info, exit_code);
    TermCommand(&info);
    return exit_code;
}

}  // extern "C"
