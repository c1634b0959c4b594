// The pieces of the document's saving that need no session (docsave.h).
#include <algorithm>

#include "docsave.h"

namespace {

// Small stateless conversions used in saving: cutting a path to a bounded tail, packing a kind and
// two flags into one word, and joining page headings into lines. Each result depends on the
// arguments alone, so call order does not matter.
constexpr unsigned kKindBits = 0x0F;
constexpr unsigned kVariantBits = 0xF0;
constexpr unsigned kRawVariant = 0x20;
constexpr unsigned kRawVariantBit = 0x2000;
constexpr unsigned kHeadingBit = 0x400;
constexpr unsigned kFootingBit = 0x800;

} // namespace

namespace lum_document {

std::string TracedPath(const std::string& path) {
    if (path.size() <= kTracedPathBytes)
        return path;
    return "..." + path.substr(path.size() - kTracedPathBytes);
}

short BookKindWord(int kind, int heading, int footing) {
    const unsigned word = static_cast<unsigned>(kind);
    // Only the low four bits pass straight through; of the variants, just 0x20 leaves a mark, as
    // bit 0x2000. Kind 0x23 with heading 1 gives 0x3 + 0x2000 + 0x400 = 0x2403.
    unsigned converted = word & kKindBits;
    if ((word & kVariantBits) == kRawVariant)
        converted |= kRawVariantBit;
    if (heading == 1)
        converted |= kHeadingBit;
    if (footing == 1)
        converted |= kFootingBit;
    return static_cast<short>(converted);
}

std::vector<std::string> BookHeadingLines(const std::vector<std::vector<std::string>>& heads) {
    size_t levels = 0;
    for (const std::vector<std::string>& page : heads)
        levels = std::max(levels, page.size());
    std::vector<std::string> lines;
    for (size_t level = levels; level >= 1; --level) {
        std::string line;
        for (size_t p = 0; p < heads.size(); ++p) {
            if (p > 0)
                line += "/";
            const std::vector<std::string>& page = heads[p];
            // Counting from the back aligns pages at their last heading, and shorter ones get a
            // blank on top: {A, B} and {C} give "A/ ", then "B/C".
            line += level > page.size() ? std::string(" ") : page[page.size() - level];
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace lum_document
