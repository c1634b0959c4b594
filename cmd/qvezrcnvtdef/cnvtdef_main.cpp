// qvezrcnvtdef: shows the tool set's management settings and sets the normalization directory
// (-N) and the analysis-server user with its password (-U). See README.md beside this file.
//
// Nothing is written before every check and the password entry have passed; the settings file is
// then replaced whole, once. The password lives only in wiped buffers and leaves them only as the
// mode-4 cipher text; no trace record, message or audit record carries it or the cipher keys.
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "al_inifile.h"
#include "al_trace.h"
#include "ar_fmt.h"
#include "cipher_keyword.h"
#include "cmdframe.h"
#include "cnvtdef_message.h"
#include "cnvtdef_option.h"
#include "cnvtdef_password.h"
#include "cnvtdef_settings.h"
#include "password_cipher.h"
#include "wiped_buffer.h"

namespace qv::cnvtdef {

namespace {

using qv::cipher::WipedBuffer;

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 255;
// Results of EncryptPassword.
constexpr int kEncryptOk = 0;
constexpr int kEncryptNoKey = 1;
constexpr int kEncryptFailed = 2;
constexpr int kEncryptKeyFile = 3; // the key-word file is refused or unreadable
// Trace checkpoints: entry and exit of main, and a level-1 record per failing step with the
// step's result as data (-1 for the file steps).
constexpr uint32_t kTraceStart = 10000;
constexpr uint32_t kTraceEnd = 99999;
constexpr uint32_t kTraceOption = 10100;
constexpr uint32_t kTraceDirectory = 10200;
constexpr uint32_t kTraceRead = 10300;
constexpr uint32_t kTraceUpdate = 10400;
constexpr uint32_t kTracePassword = 10500;
constexpr uint32_t kTraceEncrypt = 10600;
constexpr uint32_t kTraceWrite = 10700;

ALTRACE* g_trace = nullptr;

void Trace(int32_t level, uint32_t checkpoint, int32_t result) {
    if (g_trace != nullptr)
        ALwritetrace(g_trace, level, CMD_TRACE_GROUP, "main", checkpoint, &result, sizeof result);
}

// The key strings from the key words of the setting, then the mode-4 cipher text.
int EncryptPassword(const char* etc_folder, char* password, char* cipher_text) {
    WipedBuffer<CRYPT_KEYWORD_SIZE> word1, word2;
    WipedBuffer<CRYPT_KEY_STRING_SIZE> key1, key2;
    if (CryptReadKeyWords(etc_folder, word1.text, word2.text) != CRYPT_KEYWORD_OK)
        return kEncryptKeyFile;
    if (CryptMakeKey(word1.text, word2.text, key1.text, key2.text) != 0)
        return kEncryptNoKey;
    if (CryptString(key1.text, key2.text, password, cipher_text, CRYPT_MODE_ENCRYPT_ANY) != 0)
        return kEncryptFailed;
    return kEncryptOk;
}

void PrintUsage() {
    PrintText(kMsgUsage);
}

void OutputInfo(const std::string& dir, const std::string& user) {
    char none[AR_FMT_LINE_SIZE];
    MessageText(kMsgNoDefinition, none);
    PrintText(kMsgCurrentSettings);
    PrintText(kMsgNormalizeDir, dir.empty() ? none : dir.c_str());
    PrintText(kMsgKestrelixUser, user.empty() ? none : user.c_str());
}

// Frees the ini form on every path.
struct IniForm {
    ALINIFILE* list = nullptr;
    IniForm() = default;
    IniForm(const IniForm&) = delete;
    IniForm& operator=(const IniForm&) = delete;
    ~IniForm() { ALfreeinifile(&list); }
};

// Steps 3 to 10 of a run after the frame has started; the exit code.
int Run(CMDINFO& info) {
    RunMode mode = RunMode::kDisplay;
    DefOption option;
    int result = CheckOption(info.argc, info.argv, &mode, &option);
    if (result != kOptionOk) {
        if (result == kOptionUsage)
            PrintUsage();
        Trace(1, kTraceOption, result);
        return kExitFailure;
    }
    if (CheckDirectory(option) != 0) {
        Trace(1, kTraceDirectory, kDirectoryRefused);
        return kExitFailure;
    }
    std::string etc_folder = SettingsFolder(info.datapath);
    std::string path = SettingsPath(info.datapath);
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        CreateSettingsFile(path);
    IniForm ini;
    if (ALreadinifile(&ini.list, path.c_str()) != 0) {
        PrintError(kMsgReadFailed, nullptr);
        Trace(1, kTraceRead, -1);
        return kExitFailure;
    }
    CurrentSettings current = ReadCurrent(ini.list);
    if (mode == RunMode::kUpdate) {
        if (option.dirflag && SetKey(ini.list, kDirectorySection, ALINI_NORMALIZEDIR, option.dir) != 0) {
            PrintError(kMsgWriteFailed, nullptr);
            Trace(1, kTraceUpdate, -1);
            return kExitFailure;
        }
        if (option.userflag && option.user[0] != '\0') {
            if (SetKey(ini.list, kUserSection, ALINI_USERNAME, option.user) != 0) {
                PrintError(kMsgWriteFailed, nullptr);
                Trace(1, kTraceUpdate, -1);
                return kExitFailure;
            }
            WipedBuffer<kPasswordSize> password;
            WipedBuffer<CRYPT_CIPHER_TEXT_SIZE> cipher_text;
            result = OutputPassword(password.text);
            if (result != kPasswordOk) {
                Trace(1, kTracePassword, result);
                return kExitFailure;
            }
            result = EncryptPassword(etc_folder.c_str(), password.text, cipher_text.text);
            explicit_bzero(password.text, sizeof password.text);
            if (result != kEncryptOk) {
                // Names the key-word file that the administrator must mend (its mode 0600).
                if (result == kEncryptKeyFile) {
                    std::string key_file = etc_folder + "/" + CRYPT_KEYWORD_FILE;
                    PrintError(kMsgKeyFileFailed, key_file.c_str(), nullptr);
                }
                PrintError(kMsgEncryptFailed, nullptr);
                Trace(1, kTraceEncrypt, result);
                return kExitFailure;
            }
            if (SetKey(ini.list, kUserSection, ALINI_PASSWORD, cipher_text.text) != 0) {
                PrintError(kMsgWriteFailed, nullptr);
                Trace(1, kTraceUpdate, -1);
                return kExitFailure;
            }
        }
    }
    if (WriteSettings(ini.list, path) != 0) {
        PrintError(kMsgWriteFailed, nullptr);
        Trace(1, kTraceWrite, -1);
        return kExitFailure;
    }
    std::string dir = option.dirflag ? std::string(option.dir) : current.dir;
    std::string user = option.userflag && option.user[0] != '\0' ? std::string(option.user) : current.user;
    OutputInfo(dir, user);
    return kExitSuccess;
}

} // namespace

} // namespace qv::cnvtdef

int main(int argc, char** argv) {
    setlocale(LC_ALL, "");
    return RunCommand(argc, argv, qv::cnvtdef::kExitFailure, [](CMDINFO* info) {
        using namespace qv::cnvtdef;
        g_trace = info->trace;
        Trace(3, kTraceStart, 0);
        int exit_code = Run(*info);
        Trace(3, kTraceEnd, exit_code);
        g_trace = nullptr;
        return exit_code;
    });
}
