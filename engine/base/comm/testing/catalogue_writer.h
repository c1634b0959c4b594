// Test-only writer of message catalogue files (see message_catalogue_format.h), so tests and later
// issues can set up any catalogue. The product's own catalogue texts are not part of this project.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumc::testing {

struct CatalogueMessage {
    int number;         // message number (characters 6..8 of the id)
    char severity;      // severity letter
    std::string text;   // text bytes, with %1..%9 markers
    bool endedByNul = false;  // record form without the leading NUL, ended by NUL instead of 0x1A
};

struct CatalogueLayout {
    bool narrowOffsets = true;  // 2-byte offset index entries
};

// The bytes of a catalogue holding numbers first..last of `messages` (gaps get empty records).
std::string BuildCatalogue(const std::vector<CatalogueMessage>& messages, CatalogueLayout layout = {});

// Writes BuildCatalogue to `path`; false on failure.
bool WriteCatalogue(const std::string& path, const std::vector<CatalogueMessage>& messages,
                    CatalogueLayout layout = {});

// Reads a text list: one message a line, "<id> <severity> <text>", the text with the escapes \n,
// \\ and \xNN. Lines beginning '#' are comments. Messages of one file (first five characters of
// the id) are grouped; returns false with *error on a bad line.
bool ParseMessageList(const std::string& list, std::vector<std::pair<std::string, CatalogueMessage>>* out,
                      std::string* error);

}  // namespace lumc::testing
