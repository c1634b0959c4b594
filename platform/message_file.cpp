/*
 * Turns message-table text into nested maps and builds finished messages from them. Text is
 * decoded in two stages: Unescape resolves the file's backslash escapes while parsing, and Expand
 * resolves the % sequences on each format call, after the text has been converted to the ANSI code
 * page. FormatMessageFromFile picks the language table first and only then looks up the id, and it
 * writes the output only on success.
 */
#include "message_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "code_page.h"
#include "thread_locale.h"

namespace qv::platform {
namespace {

// Works on the UTF-8 text, where a backslash byte is never part of a longer character; in
// Shift_JIS 0x5C can be a second byte, so this must come before the conversion. A backslash at the
// very end is kept, and an unknown escape gives its character alone.
std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

std::string DataFileName(std::string_view path) {
    std::string name(path);
    if (name.size() >= 4) {
        std::string tail = name.substr(name.size() - 4);
        for (char& c : tail)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (tail == ".dll")
            name.replace(name.size() - 4, 4, ".msg");
    }
    return name;
}

// Applies the inserts and escapes of one stored text (already in the code page).
std::string Expand(std::string_view text, const std::vector<std::string>& inserts) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // A plain line break: dropped at the end, a blank inside (the width mask adds no breaks).
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            // Here i is on the last byte of the break. Each inner break gives a blank of its own,
            // so two CR LF pairs in a row give two.
            if (i + 1 < text.size())
                out += ' ';
            continue;
        }
        if (c != '%' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char next = text[++i];
        if (next >= '1' && next <= '9') {
            int number = next - '0';
            // A second digit is taken as part of the number: with one insert, "%10" is the absent
            // insert 10 and gives nothing, not insert 1 followed by "0". "%123" is insert 12 and
            // then "3".
            if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' &&
                number * 10 + (text[i + 1] - '0') <= kMaxInsertNumber) {
                number = number * 10 + (text[++i] - '0');
            }
            if (static_cast<size_t>(number) <= inserts.size())
                out += inserts[number - 1];
        } else if (next == 'n') {
            out += "\r\n";
        } else if (next == 'r') {
            out += '\r';
        } else if (next == 't') {
            out += '\t';
        } else if (next == 'b') {
            out += ' ';
        } else if (next == '0') {
            break;
        } else {
            out += next;
        }
    }
    return out;
}

} // namespace

MessageFile ParseMessageFile(std::string_view content) {
    MessageFile file;
    std::istringstream in{std::string(content)};
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab1 = line.find('\t');
        // Only the first two tabs separate fields; later ones stay in the text.
        size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos)
            continue;
        std::string language_text = line.substr(0, tab1);
        std::string id_text = line.substr(tab1 + 1, tab2 - tab1 - 1);
        char* end = nullptr;
        unsigned long language = std::strtoul(language_text.c_str(), &end, 10);
        // For an empty field strtoul returns 0 and leaves end on the terminator, so emptiness
        // needs its own check.
        if (language_text.empty() || *end != '\0' || language > 0xFFFF)
            continue;
        unsigned long id = std::strtoul(id_text.c_str(), &end, 16);
        if (id_text.empty() || *end != '\0' || id > 0xFFFFFFFFul)
            continue;
        // A repeated language and id overwrites the earlier text.
        file.tables[static_cast<uint16_t>(language)][static_cast<uint32_t>(id)] = Unescape(line.substr(tab2 + 1));
    }
    return file;
}

std::optional<MessageFile> LoadMessageFile(std::string_view path) {
    std::ifstream in(DataFileName(path), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return ParseMessageFile(content.str());
}

int FormatMessageFromFile(const MessageFile& file, uint32_t id, uint16_t language,
                          const std::vector<std::string>& inserts, std::string* out) {
    const std::map<uint32_t, std::string>* table = nullptr;
    if (language != kLanguageNeutral) {
        auto it = file.tables.find(language);
        if (it == file.tables.end())
            return kErrorResourceLanguageNotFound;
        table = &it->second;
    } else {
        for (uint16_t candidate : {LanguageOfLocale(GetThreadLocale()), kLanguageEnglishUs}) {
            // The loop does not stop at a match; the null check keeps the thread's language ahead
            // of 1033.
            if (auto it = file.tables.find(candidate); table == nullptr && it != file.tables.end()) {
                table = &it->second;
            }
        }
        // The map is ordered, so this is the lowest language number.
        if (table == nullptr && !file.tables.empty())
            table = &file.tables.begin()->second;
        if (table == nullptr)
            return kErrorResourceLanguageNotFound;
    }
    auto text = table->find(id);
    if (text == table->end())
        return kErrorMessageNotFound;
    // The stored text is converted before the inserts go in: they arrive in the code page already.
    uint32_t code_page = GetACP();
    std::optional<std::string> ansi = code_page == kCodePageUtf8
                                          ? std::optional<std::string>(text->second)
                                          : ConvertText(text->second, "UTF-8", IconvNameOfCodePage(code_page).c_str());
    if (!ansi)
        return kErrorNoUnicodeTranslation;
    *out = Expand(*ansi, inserts);
    return 0;
}

} // namespace qv::platform
