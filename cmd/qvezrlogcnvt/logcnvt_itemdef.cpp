/*
 * Turns the comma-separated item definitions into a linked chain in file order and closes it with
 * a built-in entry. get_savevariable builds the path from the context's var folder and hands over
 * to ReadItemDefinitionFile, which does the parsing. The caller gets a chain to be released with
 * free_savevariable, or an error code; failures after the arguments are checked also print a
 * message to standard error.
 */
#include "logcnvt_itemdef.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_csv.h"
#include "ar_alloc.h"
#include "ar_fmt.h"
#include "sc_file.h"

namespace {

constexpr const char* kName = "get_savevariable";
constexpr uint32_t kEntry = 10000;
constexpr uint32_t kEnd = 99999;
constexpr uint32_t kNoArgument1 = 10029;
constexpr uint32_t kNoArgument2 = 10049;
constexpr uint32_t kOpenFailed = 10109;
constexpr uint32_t kFieldTooLong = 10209;
constexpr uint32_t kNoMemory = 10309;
constexpr uint32_t kMsgNoMemory = 1010;
constexpr uint32_t kMsgReadFailed = 1046;
constexpr uint32_t kErrorId = 0x80000000u;
constexpr int kNoContext = 103;

// The checkpoints carry the name get_savevariable even when ReadItemDefinitionFile is called
// directly.
void Trace(CMDINFO* info, int32_t level, uint32_t checkpoint, const void* data = nullptr, uint32_t length = 0) {
    if (info != nullptr && info->trace != nullptr) {
        ALwritetrace(info->trace, level, CMD_TRACE_GROUP, kName, checkpoint, data, length);
    }
}

const char* CommandLine(const CMDINFO* info) {
    return info->cmdline != nullptr ? info->cmdline : "";
}

// Closes the file on every way out.
struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file != nullptr)
            std::fclose(file);
    }
};

// The next field into a buffer of `size` bytes; false when it does not fit.
bool NextField(char** cursor, char* out, int size) {
    return ALGetCSVItem(cursor, out, size) != AL_CSV_TOO_LONG;
}

// Reading relies on the node being zeroed: a null next ends the chain, and maxuse 0 leaves
// "Temporary" without a limit.
SAVEVAR* NewNode() {
    return static_cast<SAVEVAR*>(AR_opcalloc(1, sizeof(SAVEVAR)));
}

} // namespace

extern "C" {

void free_savevariable(SAVEVAR** head) {
    if (head == nullptr)
        return;
    for (SAVEVAR* node = *head; node != nullptr;) {
        SAVEVAR* next = node->next;
        AR_opfree(node);
        node = next;
    }
    *head = nullptr;
}

int ReadItemDefinitionFile(CMDINFO* info, const char* path, SAVEVAR** head) {
    if (info == nullptr)
        return kNoContext;
    Trace(info, 3, kEntry);
    if (path == nullptr || head == nullptr) {
        Trace(info, 1, path == nullptr ? kNoArgument1 : kNoArgument2);
        return kNoContext;
    }
    *head = nullptr;
    FileCloser file{SCfopen(path, "r")};
    if (file.file == nullptr) {
        AR_pfmt(stderr, kErrorId | kMsgReadFailed, path, CommandLine(info), nullptr);
        Trace(info, 1, kOpenFailed);
        return ITEMDEF_READ_FAILED;
    }
    // Points at the link to fill next, first *head and then the last node's next, so an empty
    // chain needs no special case.
    SAVEVAR** tail = head;
    auto fail = [&](int result) {
        free_savevariable(head);
        return result;
    };
    char line[ITEMDEF_LINE_MAX + 1];
    char field[ITEMDEF_FIELD_SIZE];
    char name[ITEMDEF_NAME_MAX + 1];
    while (std::fgets(line, sizeof line, file.file) != nullptr) {
        char* cursor = line;
        bool fits = NextField(&cursor, field, sizeof field) && NextField(&cursor, name, sizeof name);
        long number = 0;
        // Columns 3 to 18 overwrite one buffer, so only column 18, the item number, is left in it
        // after the loop.
        for (int column = ITEMDEF_COLUMN_NAME + 1; fits && column <= ITEMDEF_COLUMN_NUMBER; ++column) {
            fits = NextField(&cursor, field, sizeof field);
        }
        if (fits) {
            // Text that does not start with a number gives 0, so a line of column titles is
            // skipped here. Its columns 19 to 21 are then not checked, but an oversized field
            // before them already fails the whole file.
            number = std::strtol(field, nullptr, 10);
            if (number < 1)
                continue;
        }
        char values[3][ITEMDEF_FIELD_SIZE];
        for (int i = 0; fits && i < 3; ++i)
            fits = NextField(&cursor, values[i], sizeof values[i]);
        if (!fits) {
            AR_pfmt(stderr, kErrorId | kMsgReadFailed, path, CommandLine(info), nullptr);
            Trace(info, 1, kFieldTooLong, line, static_cast<uint32_t>(std::strlen(line)));
            return fail(ITEMDEF_READ_FAILED);
        }
        SAVEVAR* node = NewNode();
        if (node == nullptr) {
            AR_pfmt(stderr, kErrorId | kMsgNoMemory, CommandLine(info), nullptr);
            Trace(info, 1, kNoMemory);
            return fail(ITEMDEF_NO_MEMORY);
        }
        node->item = static_cast<uint32_t>(number);
        // An empty column gives 0, which means no limit on uses here and "enabled by a comment"
        // for the next field.
        node->maxuse = static_cast<int32_t>(std::strtol(values[0], nullptr, 10));
        node->enable = static_cast<int32_t>(std::strtol(values[1], nullptr, 10));
        std::snprintf(node->name, sizeof node->name, "%s", name);
        // The precision keeps the first 17 bytes, so a 20-byte name loses its last three, whereas
        // an overlong item name in column 2 fails the file.
        std::snprintf(node->varname, sizeof node->varname, "%.*s", ITEMDEF_VARNAME_MAX, values[2]);
        *tail = node;
        tail = &node->next;
    }
    // A file that is empty or has only skipped lines still yields this one node. If memory runs
    // out here, the nodes already read are freed too.
    SAVEVAR* temporary = NewNode();
    if (temporary == nullptr) {
        AR_pfmt(stderr, kErrorId | kMsgNoMemory, CommandLine(info), nullptr);
        Trace(info, 1, kNoMemory);
        return fail(ITEMDEF_NO_MEMORY);
    }
    temporary->item = SAVEVAR_TEMPORARY_ITEM;
    temporary->enable = 1;
    std::snprintf(temporary->varname, sizeof temporary->varname, "%s", SAVEVAR_TEMPORARY_NAME);
    *tail = temporary;
    Trace(info, 3, kEnd);
    return ITEMDEF_OK;
}

int get_savevariable(CMDINFO* info, SAVEVAR** head) {
    // Checked here as well because varpath is read before ReadItemDefinitionFile makes its own
    // check.
    if (info == nullptr)
        return kNoContext;
    std::string path = std::string(info->varpath) + "/" + ITEMDEF_FOLDER + "/" + ITEMDEF_FILE_NAME;
    return ReadItemDefinitionFile(info, path.c_str(), head);
}

} // extern "C"
