/*
 * Supplies the default locale name and reads and writes ini-style profile files. The locale name
 * is derived from an environment value captured at load, unless a test has set the seam. Reading
 * and writing a profile both resolve the file with ProfilePath, load it with ReadLines and use the
 * same helpers for sections and keys, so they agree on what matches. A write edits the lines in
 * memory and then renames a temporary file over the old one.
 */
#include "platform_standins.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "machine_root.h"
#include "text_lines.h"

namespace lumc {
namespace {

inline constexpr size_t kProfileLineMax = 4096;

// The locale variables as the process found them, captured when the library is loaded.
std::optional<std::string> LocaleAtStart() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset, so the next name in the list is tried.
        if (value != nullptr && value[0] != '\0') {
            return std::string(value);
        }
    }
    return std::nullopt;
}

const std::optional<std::string>& StartLocale() {
    static const std::optional<std::string> locale = LocaleAtStart();
    return locale;
}
// Forces the capture during static initialization; without it, the first caller would see the
// environment as changed by then.
[[maybe_unused]] const bool kLocaleCaptured = (StartLocale(), true);

// The active flag tells a forced "cannot be set" from no override at all, which an empty name
// alone could not.
struct Seam {
    bool active = false;
    std::optional<std::string> name;
};
Seam& TheSeam() {
    static Seam seam;
    return seam;
}

std::string Trim(const std::string& s) {
    const size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return "";
    }
    const size_t end = s.find_last_not_of(" \t");
    // For " a b " begin is 1 and end is 3, so three characters are kept, the inner blank included.
    return s.substr(begin, end - begin + 1);
}

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The section name of a "[name]" line, or nullopt.
std::optional<std::string> SectionOf(const std::string& line) {
    const std::string t = Trim(line);
    // The size test comes first because front and back must not be called on an empty string; "[]"
    // passes and names the empty section.
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
        return Trim(t.substr(1, t.size() - 2));
    }
    return std::nullopt;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    // A missing file reads as no lines, so a read gives its fallback and a write starts a new
    // file.
    if (!file) {
        return lines;
    }
    std::string line;
    while (ReadTextLine(file.get(), kProfileLineMax, &line)) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::optional<std::string> UserDefaultLocaleName() {
    if (TheSeam().active) {
        return TheSeam().name;
    }
    const std::optional<std::string>& locale = StartLocale();
    if (!locale) {
        return std::nullopt;
    }
    // A search backwards from position 0 can match only at the start, so this is a prefix test.
    if (locale->rfind("ja", 0) == 0) {
        return std::string("Japanese_Japan.932");
    }
    return std::string("English_United States.1252");
}

void SetUserLocaleNameForTest(std::optional<std::string> name) { TheSeam() = {true, std::move(name)}; }
void ResetUserLocaleNameForTest() { TheSeam() = {}; }

std::string ProfilePath(const std::string& file) {
    if (file.find('/') != std::string::npos) {
        return file;
    }
    const std::string folder = qv::platform::MachinePath(kProfileFolder);
    const std::string exact = folder + "/" + file;
    std::error_code error;
    if (file.empty() || std::filesystem::exists(exact, error)) {
        return exact;
    }
    std::string found;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Directory order is unspecified, so the smallest name is kept to make the choice
        // repeatable: "A.ini" wins over "a.ini".
        if (SameText(name, file) && (found.empty() || name < found)) {
            found = name;
        }
    }
    return found.empty() ? exact : folder + "/" + found;
}

std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& fallback, size_t maxLength) {
    bool inSection = false;
    for (const std::string& line : ReadLines(ProfilePath(file))) {
        if (const auto name = SectionOf(line)) {
            // Set anew at each header, so a section that appears twice is searched in both places
            // and the first matching key wins.
            inSection = SameText(*name, section);
            continue;
        }
        const size_t equals = line.find('=');
        if (inSection && equals != std::string::npos && SameText(Trim(line.substr(0, equals)), key)) {
            return Trim(line.substr(equals + 1)).substr(0, maxLength);
        }
    }
    return fallback.substr(0, maxLength);
}

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
    const std::string path = ProfilePath(file);
    std::vector<std::string> lines = ReadLines(path);
    const std::string entry = key + "=" + value;
    bool inSection = false;
    size_t sectionEnd = std::string::npos;
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        if (const auto name = SectionOf(lines[i])) {
            // The first matching section ends at the next header; a key not found in it is added
            // there.
            if (inSection) {
                break;
            }
            inSection = SameText(*name, section);
            sectionEnd = inSection ? i + 1 : sectionEnd;
            continue;
        }
        const size_t equals = lines[i].find('=');
        if (inSection) {
            sectionEnd = i + 1;
            if (equals != std::string::npos && SameText(Trim(lines[i].substr(0, equals)), key)) {
                lines[i] = entry;
                done = true;
            }
        }
    }
    if (!done) {
        // No such section was found, so its header goes at the end and the entry right behind it.
        if (sectionEnd == std::string::npos) {
            lines.push_back("[" + section + "]");
            sectionEnd = lines.size();
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const std::string temporary = path + ".tmp";
    {
        // The inner block destroys the stream, which flushes and closes the file, before the
        // rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) {
            out << line << "\r\n";
        }
        if (!out) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace lumc
