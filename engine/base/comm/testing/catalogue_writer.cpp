/*
 * Builds message catalogue files for tests and reads the text lists that describe their messages.
 * BuildCatalogue lays out header, offset index and records in memory, and WriteCatalogue puts that
 * image on disk. ParseMessageList turns list lines into pairs of a catalogue name and a message,
 * using Unescape for the text; the caller groups the pairs before building.
 */
#include "catalogue_writer.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "little_endian.h"
#include "message_catalogue_format.h"

namespace lumc::testing {

std::string BuildCatalogue(const std::vector<CatalogueMessage>& messages, CatalogueLayout layout) {
    // With no messages these values give a count of 0, hence a header alone.
    int first = 0;
    int last = -1;
    if (!messages.empty()) {
        const auto [low, high] = std::minmax_element(messages.begin(), messages.end(),
                                                     [](const auto& a, const auto& b) { return a.number < b.number; });
        first = low->number;
        last = high->number;
    }
    // The index covers the whole range, gaps included: messages 3 and 5 give a count of 3 and,
    // with wide offsets, an index of 12 bytes.
    const int count = last - first + 1;
    const size_t width = layout.narrowOffsets ? 2 : 4;
    std::string out;
    out.push_back(static_cast<char>(kCatalogueType));
    out += kCatalogueMagic;
    out.resize(kCatalogueCountAt, '\0');
    PutU16LE(&out, static_cast<uint16_t>(count));
    PutU16LE(&out, static_cast<uint16_t>(first));
    PutU16LE(&out, layout.narrowOffsets ? 1 : 4);
    PutU16LE(&out, 0);
    std::string records;
    std::string index;
    // Offsets count from the start of the file, so the index size must be known before the first
    // record is placed.
    const size_t recordsAt = kCatalogueHeaderSize + width * static_cast<size_t>(count);
    for (int number = first; number <= last; ++number) {
        // The first match wins, so a repeated number keeps its earliest message.
        const auto it = std::find_if(messages.begin(), messages.end(), [&](const auto& m) { return m.number == number; });
        const uint32_t offset = static_cast<uint32_t>(recordsAt + records.size());
        if (layout.narrowOffsets) {
            PutU16LE(&index, static_cast<uint16_t>(offset));
        } else {
            PutU32LE(&index, offset);
        }
        if (it == messages.end()) {
            // A number in the gap still gets a record, without severity or text, so its index
            // entry points at something. The NUL is built by count because a "\0" literal would
            // convert to an empty string.
            records += std::string(1, '\0') + static_cast<char>(kRecordEnd);
        } else if (it->endedByNul) {
            records += std::string("*") + it->severity + " " + it->text + std::string(1, '\0');
        } else {
            records += std::string(1, '\0') + it->severity + " " + it->text + static_cast<char>(kRecordEnd);
        }
    }
    return out + index + records;
}

bool WriteCatalogue(const std::string& path, const std::vector<CatalogueMessage>& messages, CatalogueLayout layout) {
    // Binary mode keeps line feeds in the texts from being expanded on Windows, which would shift
    // the records away from their offsets.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << BuildCatalogue(messages, layout);
    return static_cast<bool>(file);
}

namespace {

bool Unescape(const std::string& in, std::string* out) {
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out->push_back(in[i]);
        } else if (i + 1 < in.size() && in[i + 1] == 'n') {
            out->push_back('\n');
            ++i;
        } else if (i + 1 < in.size() && in[i + 1] == '\\') {
            out->push_back('\\');
            ++i;
        } else if (i + 3 < in.size() && in[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(in[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(in[i + 3]))) {
            out->push_back(static_cast<char>(std::stoi(in.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// Stops at the first bad line with its number in `error`; messages from earlier lines stay in
// `out`. Skipped blank and # lines count in the numbering.
bool ParseMessageList(const std::string& list, std::vector<std::pair<std::string, CatalogueMessage>>* out,
                      std::string* error) {
    std::istringstream in(list);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t blank = line.find(' ');
        // The id needs at least 8 characters, which the fixed positions below rely on, and a
        // severity character must follow the blank.
        if (blank == std::string::npos || blank < 8 || line.size() < blank + 2) {
            *error = "line " + std::to_string(lineNumber) + ": expected <id> <severity> <text>";
            return false;
        }
        const std::string id = line.substr(0, blank);
        CatalogueMessage message;
        message.severity = line[blank + 1];
        // The text starts after the severity and one separator; a line ending before that gives an
        // empty text.
        const std::string rawText = line.size() > blank + 3 ? line.substr(blank + 3) : "";
        if (!std::all_of(id.begin() + 5, id.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }) ||
            !Unescape(rawText, &message.text)) {
            *error = "line " + std::to_string(lineNumber) + ": bad id or escape";
            return false;
        }
        message.number = std::stoi(id.substr(5, 3));
        // The id's first two characters are replaced by "LU" and those past the eighth are
        // ignored: "XXabc017E" gives "LUabc" and number 17.
        out->emplace_back("LU" + id.substr(2, 3), std::move(message));
    }
    return true;
}

}  // namespace lumc::testing
