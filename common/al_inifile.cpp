/*
 * Reads ini files into linked lists of sections and keys, edits those lists and writes them back.
 * ReadList does the parsing for both public readers and hands out a list only when the whole read
 * succeeded. Each section owns its keys and each key its two strings, so removal goes through
 * FreeKeys. The add and delete calls change only the list in memory; ALwriteinifile must follow to
 * put the change on disk.
 */
#include "al_inifile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "ar_alloc.h"
#include "ar_time.h"
#include "sc_file.h"
#include "sc_string.h"

namespace {

struct KnownKey {
    const char* name;
    uint32_t id;
};

// The first row of an id gives the name used when a key is added by id.
const KnownKey kKnownKeys[] = {
    {"NormalizeDir", ALINI_NORMALIZEDIR},
    {"SecondaryDir", ALINI_SECONDARYDIR},
    {"RestoreDir", ALINI_RESTOREDIR},
    {"UserName", ALINI_USERNAME},
    {"Password", ALINI_PASSWORD},
    {"CTraceLevel", ALINI_CTRACELEVEL},
    {"FTraceDir", ALINI_FTRACEDIR},
    {"FTraceLevel", ALINI_FTRACELEVEL},
    {"FTraceSize", ALINI_FTRACESIZE},
    {"MTraceLevel", ALINI_MTRACELEVEL},
    {"MTraceSize", ALINI_MTRACESIZE},
    {"ClusterSetup", ALINI_CLUSTERSETUP},
    {"Report", ALINI_REPORT},
    {"Result", ALINI_RESULT},
    {"UserName", ALINI_USERNAME},
};

// Results that the public functions pass straight to their callers; kSyntaxError also reports bad
// arguments.
constexpr int kSyntaxError = -1;
constexpr int kNoMemory = -2;
constexpr int kCannotOpen = -3;
constexpr int kWriteError = -4;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// Frees the whole chain from this key on, so a single key must be unlinked and have its next
// pointer cleared first.
void FreeKeys(ALINIKEY* key) {
    while (key != nullptr) {
        ALINIKEY* next = key->next;
        AR_opfree(key->name);
        AR_opfree(key->value);
        AR_opfree(key);
        key = next;
    }
}

// Copies both texts, since the views point into a line buffer that the next read overwrites. The
// zeroed next pointer ends the chain, so the failure path below frees this key alone.
ALINIKEY* NewKey(std::string_view name, std::string_view value, uint32_t id) {
    auto* key = static_cast<ALINIKEY*>(AR_opcalloc(1, sizeof(ALINIKEY)));
    if (key == nullptr)
        return nullptr;
    key->id = id;
    key->name = ALStrdup(std::string(name).c_str());
    key->value = ALStrdup(std::string(value).c_str());
    if (key->name == nullptr || key->value == nullptr) {
        FreeKeys(key);
        return nullptr;
    }
    return key;
}

// REQUIRES: at most AL_INI_NAME_MAX characters; the callers check this. The zeroed block supplies
// the terminator.
ALINISECTION* NewSection(std::string_view name) {
    auto* section = static_cast<ALINISECTION*>(AR_opcalloc(1, sizeof(ALINISECTION)));
    if (section != nullptr)
        std::memcpy(section->name, name.data(), name.size());
    return section;
}

// Parses "[name]" (after leading blanks); false on a syntax error.
bool ParseSection(std::string_view line, std::string_view* name) {
    std::string_view rest = SkipBlanks(line.substr(1));
    // The limit counts blanks before the bracket: "[ Directory ]" becomes "Directory ]" with the
    // bracket at 10, then the name is trimmed to 9 characters. Text after the bracket is ignored.
    size_t close = rest.find(']');
    if (close == std::string_view::npos || close > AL_INI_NAME_MAX)
        return false;
    *name = TrimEnd(rest.substr(0, close));
    return !name->empty();
}

// Splits at the first "=", so "a=b=c" gives the name "a" and the value "b=c". Blanks before the
// "=" count towards the name limit, but the value is measured after trimming.
bool ParseKey(std::string_view line, std::string_view* name, std::string_view* value) {
    size_t equal = line.find('=');
    if (equal == std::string_view::npos || equal > AL_INI_NAME_MAX)
        return false;
    *name = TrimEnd(line.substr(0, equal));
    *value = TrimEnd(SkipBlanks(line.substr(equal + 1)));
    return !name->empty() && value->size() <= AL_INI_VALUE_MAX;
}

// Reads the file into a new list; `only` names the one section wanted (NULL: all).
int ReadList(ALINIFILE** out, const char* path, const char* only) {
    if (out == nullptr)
        return kSyntaxError;
    *out = nullptr;
    if (path == nullptr || std::strlen(path) > AL_INI_PATH_MAX)
        return kSyntaxError;
    // Binary mode leaves a CR in the buffer, where the loop strips it itself.
    FILE* file = std::fopen(path, "rbe");
    if (file == nullptr)
        return kCannotOpen;
    auto* list = static_cast<ALINIFILE*>(AR_opcalloc(1, sizeof(ALINIFILE)));
    if (list == nullptr) {
        std::fclose(file);
        return kNoMemory;
    }
    std::strcpy(list->path, path);
    ALINISECTION** section_tail = &list->sections;
    ALINISECTION* current = nullptr;
    ALINIKEY** key_tail = nullptr;
    // With a wanted section this stays false until its header is found, so key lines of the
    // sections before it are skipped without a syntax check.
    bool inside = only == nullptr; // parsing key lines
    bool done = false;
    int result = 0;
    // 1087 is 63 + 1 + 1023, the longest key line without padding. Its line end then arrives as a
    // read of its own and is skipped as an empty line.
    char buffer[AL_INI_LINE_MAX + 1];
    while (!done && result == 0 && std::fgets(buffer, sizeof buffer, file) != nullptr) {
        std::string_view line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = SkipBlanks(line);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            std::string_view name;
            // Headers are checked even in sections that are not wanted, so a broken one met before
            // the search ends fails the read.
            if (!ParseSection(line, &name)) {
                result = kSyntaxError;
                break;
            }
            if (only != nullptr) {
                // The next header ends the wanted section, even when it repeats the same name;
                // later sections of that name are not merged.
                if (inside) {
                    done = true;
                    break;
                }
                inside = name == only;
                if (!inside)
                    continue;
            }
            current = NewSection(name);
            if (current == nullptr) {
                result = kNoMemory;
                break;
            }
            *section_tail = current;
            // Both tail pointers address the link to fill next, which keeps file order without
            // walking the list. The key tail must move to the new section here, or its keys would
            // join the previous one.
            section_tail = &current->next;
            key_tail = &current->keys;
            continue;
        }
        if (!inside)
            continue;
        std::string_view name;
        std::string_view value;
        // When all sections are read, parsing starts inside with no current section, so a key line
        // before the first header is caught here.
        if (current == nullptr || !ParseKey(line, &name, &value)) {
            result = kSyntaxError;
            break;
        }
        ALINIKEY* key = NewKey(name, value, ALinikeyid(std::string(name).c_str()));
        if (key == nullptr) {
            result = kNoMemory;
            break;
        }
        *key_tail = key;
        key_tail = &key->next;
    }
    std::fclose(file);
    // Sections and keys are linked as soon as they are made, so freeing the list also releases a
    // half-read section.
    if (result != 0) {
        ALfreeinifile(&list);
        return result;
    }
    *out = list;
    return 0;
}

// Only the value 1 asks for a prefix match; any other value compares whole names. An empty prefix
// matches every section.
bool Matches(const char* name, const char* wanted, int prefix) {
    return prefix == 1 ? std::strncmp(name, wanted, std::strlen(wanted)) == 0 : std::strcmp(name, wanted) == 0;
}

} // namespace

extern "C" {

uint32_t ALinikeyid(const char* name) {
    if (name == nullptr)
        return 0;
    for (const KnownKey& key : kKnownKeys) {
        if (std::strcmp(key.name, name) == 0)
            return key.id;
    }
    return 0;
}

const char* ALinikeyname(uint32_t id) {
    for (const KnownKey& key : kKnownKeys) {
        if (key.id == id)
            return key.name;
    }
    return nullptr;
}

int ALreadinifile(ALINIFILE** list, const char* path) {
    return ReadList(list, path, nullptr);
}

int ALreadsection(ALINIFILE** list, const char* path, const char* section) {
    // ReadList takes NULL to mean all sections, so a missing name has to be turned away here.
    if (section == nullptr) {
        if (list != nullptr)
            *list = nullptr;
        return kSyntaxError;
    }
    return ReadList(list, path, section);
}

int ALwriteinifile(const ALINIFILE* list, const char* path) {
    if (list == nullptr)
        return kSyntaxError;
    if (path == nullptr)
        path = list->path;
    // A list that was not read from a file has an empty path of its own.
    if (path[0] == '\0')
        return kSyntaxError;
    FILE* file = SCfopen(path, "w");
    if (file == nullptr)
        return kCannotOpen;
    AR_time_t now = AR_optime(nullptr);
    const struct tm* local = AR_oplocaltime(&now);
    // The asctime text brings its own LF and the format adds another, which makes the empty line;
    // the "\n" fallback keeps that layout without a date.
    bool ok = SCfprintf(file, "; Date:%s\n", local != nullptr ? AR_opasctime(local) : "\n") >= 0;
    for (const ALINISECTION* section = list->sections; ok && section != nullptr; section = section->next) {
        ok = SCfprintf(file, "[%s]\n", section->name) >= 0;
        for (const ALINIKEY* key = section->keys; ok && key != nullptr; key = key->next) {
            ok = SCfprintf(file, "%s=%s\n", key->name, key->value) >= 0;
        }
        ok = ok && SCfprintf(file, "\n") >= 0;
    }
    // The file is closed even after a failed write, and an error while flushing counts as a write
    // error.
    ok = (std::fclose(file) == 0) && ok;
    return ok ? 0 : kWriteError;
}

int ALfreeinifile(ALINIFILE** list) {
    if (list == nullptr || *list == nullptr)
        return 0;
    ALINISECTION* section = (*list)->sections;
    while (section != nullptr) {
        ALINISECTION* next = section->next;
        FreeKeys(section->keys);
        AR_opfree(section);
        section = next;
    }
    AR_opfree(*list);
    *list = nullptr;
    return 0;
}

int ALaddkeystring(ALINIFILE* list, const char* section, uint32_t id, const char* value) {
    const char* name = ALinikeyname(id);
    if (list == nullptr || section == nullptr || value == nullptr || name == nullptr || section[0] == '\0' ||
        std::strlen(section) > AL_INI_NAME_MAX || std::strlen(value) > AL_INI_VALUE_MAX) {
        return kSyntaxError;
    }
    // The key is made before the list is touched, so a memory failure leaves the list as it was.
    ALINIKEY* key = NewKey(name, value, id);
    if (key == nullptr)
        return kNoMemory;
    ALINISECTION** tail = &list->sections;
    for (; *tail != nullptr; tail = &(*tail)->next) {
        if (std::strcmp((*tail)->name, section) == 0) {
            // An older key with the same id stays behind the new one; to replace it, call
            // ALdelkeystring first.
            key->next = (*tail)->keys;
            (*tail)->keys = key;
            return 0;
        }
    }
    ALINISECTION* added = NewSection(section);
    // The key is not linked anywhere yet, so it has to be freed here.
    if (added == nullptr) {
        FreeKeys(key);
        return kNoMemory;
    }
    added->keys = key;
    *tail = added;
    return 0;
}

int ALdelkeystring(ALINIFILE* list, const char* section, int prefix, uint32_t id) {
    if (list == nullptr || section == nullptr)
        return kSyntaxError;
    for (ALINISECTION* s = list->sections; s != nullptr; s = s->next) {
        if (!Matches(s->name, section, prefix))
            continue;
        // Walking the links rather than the keys lets the first key go like any other. After a
        // removal the link stays put, so neighbouring matches are found too. Names outside the
        // table all carry id 0, so id 0 removes every one of them. A section left without keys
        // remains.
        for (ALINIKEY** link = &s->keys; *link != nullptr;) {
            if ((*link)->id == id) {
                ALINIKEY* gone = *link;
                *link = gone->next;
                // Without this, FreeKeys would free the rest of the section's keys as well.
                gone->next = nullptr;
                FreeKeys(gone);
            } else {
                link = &(*link)->next;
            }
        }
    }
    return 0;
}

int ALdelsection(ALINIFILE* list, const char* section, int prefix) {
    if (list == nullptr || section == nullptr || std::strlen(section) > AL_INI_NAME_MAX)
        return kSyntaxError;
    // The link moves on only past a section that is kept, so two matching sections in a row both
    // go.
    for (ALINISECTION** link = &list->sections; *link != nullptr;) {
        if (Matches((*link)->name, section, prefix)) {
            ALINISECTION* gone = *link;
            *link = gone->next;
            FreeKeys(gone->keys);
            AR_opfree(gone);
        } else {
            link = &(*link)->next;
        }
    }
    return 0;
}

} // extern "C"
