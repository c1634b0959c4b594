/*
 * Turns the argument vector into a run mode and a DefOption, then checks the directory it names.
 * CheckOption looks at form alone and stops at the first refusal; CheckDirectory touches the file
 * system and needs an option that CheckOption has accepted. Each refusal prints its message here,
 * and the result code tells the caller whether the usage line follows.
 */
#include "cnvtdef_option.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "cmdfile.h"
#include "cnvtdef_message.h"

namespace qv::cnvtdef {

namespace {

// -N or -U with its value; the refusals in the order the checks are made.
int TakeValue(const char* option, const char* value, size_t max, bool* flag, char* target, bool ascii_only) {
    if (*flag) {
        PrintError(kMsgOptionTwice, option, nullptr);
        return kOptionUsage;
    }
    size_t length = strlen(value);
    if (length > max) {
        std::string max_text = std::to_string(max), length_text = std::to_string(length);
        PrintError(kMsgTooLong, value, max_text.c_str(), length_text.c_str(), nullptr);
        return kOptionNoUsage;
    }
    if (ascii_only && !IsAsciiString(value)) {
        PrintError(kMsgBadArgument, value, nullptr);
        return kOptionUsage;
    }
    // length + 1 takes the NUL along; target needs max + 1 bytes, which both DefOption arrays
    // have.
    memcpy(target, value, length + 1);
    *flag = true;
    return kOptionOk;
}

} // namespace

int CheckOption(int argc, char** argv, RunMode* mode, DefOption* option) {
    *option = DefOption{};
    if (argc <= 1) {
        *mode = RunMode::kDisplay;
        return kOptionOk;
    }
    *mode = RunMode::kUpdate;
    int count = argc - 1;
    // An option without its value makes the count odd: "-N / -U" gives 3 and is refused before any
    // pair is read.
    if (count > kMaxArguments || count % 2 != 0) {
        PrintError(kMsgOptionCount, nullptr);
        return kOptionUsage;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* name = argv[i];
        const char* value = argv[i + 1];
        int result;
        if (strcmp(name, "-N") == 0) {
            result = TakeValue(name, value, kDirectoryMax, &option->dirflag, option->dir, false);
            // "/" is 0x2F, never the second byte of a double-byte character: the last byte is
            // a slash of its own.
            size_t length = strlen(option->dir);
            // Only one slash goes, so "/a//" becomes "/a/". After a refusal the array holds zeros
            // or the earlier value, and it is left alone.
            if (result == kOptionOk && length > 1 && option->dir[length - 1] == '/')
                option->dir[length - 1] = '\0';
        } else if (strcmp(name, "-U") == 0) {
            result = TakeValue(name, value, kUserMax, &option->userflag, option->user, true);
        } else {
            PrintError(kMsgBadOption, name, nullptr); // -S, -R and anything else
            result = kOptionUsage;
        }
        if (result != kOptionOk)
            return result;
    }
    return kOptionOk;
}

int StatDirectory(const char* path) {
    struct stat st;
    // stat follows symbolic links, so a link to a directory counts as a directory.
    if (stat(path, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? kStatMissing : kStatFailed;
    return S_ISDIR(st.st_mode) ? kStatDirectory : kStatNotDirectory;
}

int CheckDirectory(const DefOption& option) {
    if (!option.dirflag)
        return 0;
    if (!IsAbsolutePath(option.dir)) {
        PrintError(kMsgBadArgument, option.dir, nullptr);
        return kDirectoryRefused;
    }
    if (StatDirectory(option.dir) != kStatDirectory) {
        PrintError(kMsgNoDirectory, option.dir, nullptr);
        return kDirectoryRefused;
    }
    return 0;
}

} // namespace qv::cnvtdef
