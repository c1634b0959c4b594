// Saving the document's result data (internal to LUM_A_9000): the parts of CZovEdizDoc's saving
// (document/document.h) that need neither a session nor a result, so that they read in one place.
//
// The multi-page book puts every page side by side on the same sheets: the first page's row heads,
// then each page's data columns. Its column-heading lines join the pages' heading texts per level,
// aligned at the bottom level, since the pages may have different numbers of column-heading levels.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lum_document {

// A trace record shows at most this many bytes of a path: a longer path is "..." and its last bytes.
inline constexpr std::size_t kTracedPathBytes = 125;
std::string TracedPath(const std::string& path);

// The kind word the book writers are given for a book kind (9 or 15) of SaveData: the kind, 0x2000
// for the writer variant 0x20, 0x400 for heading option 1 (the layout's heading lines above the
// table) and 0x800 for footing option 1 (its footing lines).
short BookKindWord(int kind, int heading, int footing);

// The column-heading lines of the multi-page book. `heads` holds each page's column-heading texts,
// from the outer level in. There is one line per level L from the largest level count H down to 1;
// each page adds its text of index n - L (n its level count), or " " when it has fewer than L levels;
// the pages' texts are joined by "/".
std::vector<std::string> BookHeadingLines(const std::vector<std::vector<std::string>>& heads);

} // namespace lum_document
