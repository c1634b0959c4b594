// What the document stream needs beside the document's own methods (docstream.h): the scrambler of
// the connection block, its key setting, the wipe of clear buffers, and the correction of old streams.
#include <string.h> // explicit_bzero

#include <cstring>
#include <string>

#include "docstream.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "platform_standins.h"

namespace lum_document {

namespace {

// The 95 printable characters 32..126 the scrambler shifts among.
constexpr unsigned kPrintableFirst = 32;
constexpr unsigned kPrintableCount = 95;
constexpr unsigned kPadKinds = 5; // pad counts 0..4
constexpr std::size_t kProfileValueMax = 255;

// Bit 0 of a and bit 2 of b change places.
void SwapBits(unsigned char& a, unsigned char& b) {
    // Both bits are read before either byte changes. The swap is its own inverse, so Unscramble
    // can use it too.
    const unsigned a0 = a & 1u;
    const unsigned b2 = (b >> 2) & 1u;
    a = static_cast<unsigned char>((a & ~1u) | b2);
    b = static_cast<unsigned char>((b & ~4u) | (a0 << 2));
}

// The exact length keeps the index i % kScrambleKeyLength inside the key, and the range check
// keeps each key byte among the characters the shift works on.
bool IsKey(const std::string& key) {
    if (key.size() != kScrambleKeyLength)
        return false;
    for (unsigned char c : key)
        if (c < kPrintableFirst || c >= kPrintableFirst + kPrintableCount)
            return false;
    return true;
}

// Type 3 control points decide by the entry's own type, and an entry type other than 1 or 2 keeps
// the flag it was read with. Entries without a control point are left alone.
void CorrectEntry(void* entry) {
    auto* column = static_cast<CQDELDisprayColObjectNew*>(entry);
    if (column == nullptr || column->GetAdmitOb() == nullptr)
        return;
    constexpr unsigned short kTwoMasters = 3;
    if (column->GetAdmitOb()->GetType() != kTwoMasters)
        column->SetIsDispTotalLabel(1);
    else if (column->GetType() == 1)
        column->SetIsDispTotalLabel(0);
    else if (column->GetType() == 2)
        column->SetIsDispTotalLabel(1);
}

} // namespace

std::string ScrambleKey() {
    std::string key =
        lumc::ReadProfileString("ZovEdiz.ini", kScrambleKeySection, kScrambleKeyName, "", kProfileValueMax);
    // A setting that fails the check is wiped before the default replaces it, so callers get a
    // usable key either way.
    if (!IsKey(key)) {
        Wipe(&key);
        return kScrambleKeyDefault;
    }
    return key;
}

void Scramble(unsigned char* out, const unsigned char* in, const char* key, const std::function<unsigned()>& next) {
    const std::size_t n = std::strlen(reinterpret_cast<const char*>(in));
    const auto* k = reinterpret_cast<const unsigned char*>(key);
    for (std::size_t i = 0; i < n; ++i) {
        // Both offsets of 32 come off before the wrap at 95. Key byte 76 and text byte 97 give
        // 109, wrapped to 14, stored as 46.
        const unsigned shifted = static_cast<unsigned>(k[i % kScrambleKeyLength]) + in[i] - 2 * kPrintableFirst;
        out[i] = static_cast<unsigned char>(kPrintableFirst + shifted % kPrintableCount);
    }
    // This byte is stored last and carries the pad count as its remainder by 5; a random value of
    // 0 gives byte 32 and pad 2.
    const unsigned r = kPrintableFirst + next() % kPrintableCount;
    const std::size_t pad = r % kPadKinds;
    if (pad > 0) {
        // The ranges overlap when the text is longer than the pad, hence memmove.
        std::memmove(out + pad, out, n);
        for (std::size_t i = 0; i < pad; ++i)
            out[i] = static_cast<unsigned char>(kPrintableFirst + next() % kPrintableCount);
    }
    out[n + pad] = static_cast<unsigned char>(r);
    out[n + pad + 1] = 0;
    // Runs front to back, so each byte passes on a bit already changed by the swap before. The
    // bytes are printable here and the swaps leave bits 5 and 6 alone, so none becomes NUL and
    // strlen still finds the end.
    for (std::size_t i = 0; i < n + pad; ++i)
        SwapBits(out[i], out[i + 1]);
}

void Unscramble(unsigned char* out, const unsigned char* in, const char* key) {
    const std::size_t length = std::strlen(reinterpret_cast<const char*>(in));
    std::memcpy(out, in, length + 1);
    if (length == 0)
        return;
    // The swaps are undone from the back, the reverse of Scramble's order; this must come before
    // the last byte is read for the pad count.
    for (std::size_t i = length - 1; i >= 1; --i)
        SwapBits(out[i - 1], out[i]);
    const std::size_t pad = out[length - 1] % kPadKinds;
    // A pad count the value cannot hold names no text; nothing outside the value is touched.
    if (pad >= length) {
        out[0] = 0;
        return;
    }
    if (pad > 0 && pad < length - 1)
        std::memmove(out, out + pad, length - 1 - pad);
    // What remains is the length without the pad and the count byte: 8 bytes with pad 2 leave 5.
    // With pad equal to length - 1 nothing was moved and the text is empty.
    const std::size_t end = length - pad - 1;
    out[end] = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key);
    for (std::size_t i = 0; i < end; ++i) {
        // Reverses the shift: 46 - 76 = -30, plus 95 is 65, plus 32 is 97 again.
        int v = static_cast<int>(out[i]) - static_cast<int>(k[i % kScrambleKeyLength]);
        if (v < 0)
            v += static_cast<int>(kPrintableCount);
        out[i] = static_cast<unsigned char>(v + static_cast<int>(kPrintableFirst));
    }
}

// The bytes are zeroed while the size still covers them, as clear() alone would leave them in
// memory. explicit_bzero is a call the optimizer may not drop.
void Wipe(std::string* bytes) {
    if (!bytes->empty())
        explicit_bzero(bytes->data(), bytes->size());
    bytes->clear();
}

void CorrectTotalLabels(CZovEdizDoc& document, std::uint16_t streamVersion) {
    if (streamVersion >= kStreamVersionTotalLabel)
        return;
    LUMCArray<void*, void*> pages;
    document.GetDocumentPageArray(&pages);
    for (void* slot : pages) {
        if (slot == nullptr)
            continue;
        CQDEPLayoutNew* layout = static_cast<CZovEdizDocPageNew*>(slot)->GetLayoutObject();
        for (void* entry : *layout->GetRowList()->GetDisplayPointArray())
            CorrectEntry(entry);
        for (void* entry : *layout->GetColumnList()->GetDisplayPointArray())
            CorrectEntry(entry);
        CQDEPCondListNew* conditions = layout->GetCondList();
        // The condition list mixes kinds of items, and CorrectEntry casts without checking, so the
        // kind must be tested first.
        for (int i = 0; i < conditions->GetCount(); ++i)
            if (conditions->GetItemKind(i) == CQDEPCondListNew::kKindDisplay)
                CorrectEntry(conditions->GetDetailArray()->GetAt(i));
    }
}

} // namespace lum_document
