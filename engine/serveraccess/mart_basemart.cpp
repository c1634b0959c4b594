// CQDEIBasemart: the head information of a cross-tabulated result and the text cut to the server's
// lengths, with what the other mart classes share of them.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "code_page.h"
#include "mart_support.h"

namespace lumi::mart {
namespace {

// The value a row carries for one head: element `at` of its list, 0 past its end.
uint32_t HeadValue(void* head, int at) {
    const auto* values = static_cast<const LumcFlagArray*>(head);
    if (values == nullptr || at >= values->GetSize())
        return 0;
    return values->GetAt(at);
}

// (4 * H + 4) * R + 8 bytes, or 0 when that does not fit the 32-bit length the request carries.
size_t HeadInfoSize(int headCount, int rowCount) {
    uint64_t rowBytes = 0;
    uint64_t size = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(headCount) + 1, uint64_t{4}, &rowBytes) ||
        __builtin_mul_overflow(rowBytes, static_cast<uint64_t>(rowCount), &size) || size + 8 < size ||
        size + 8 > std::numeric_limits<uint32_t>::max())
        return 0;
    return static_cast<size_t>(size + 8);
}

} // namespace

HeadInfoHold::HeadInfoHold(LumcHeadArray* heads, LumcFlagArray* flags) {
    if (heads == nullptr || flags == nullptr || heads->GetSize() == 0 || flags->GetSize() == 0)
        return;
    CQDEIBasemart basemart;
    ok_ = basemart.CreateHeadInfo_mart(heads, flags, &block_) == 1;
}

HeadInfoHold::~HeadInfoHold() {
    CQDEIBasemart basemart;
    basemart.FreeHeadInfo_mart(block_);
}

LUMCString Cut(const LUMCString& text, int maximum) {
    LUMCString cut;
    CQDEIBasemart basemart;
    basemart.MartStrmbCopy(text, &cut, maximum);
    return cut;
}

MfcHeads::MfcHeads(CPtrArray* heads, CUIntArray* flags) : hasHeads_(heads != nullptr), hasFlags_(flags != nullptr) {
    if (heads != nullptr)
        MfcToLumc(*heads, &heads_);
    if (flags != nullptr)
        MfcToLumc(*flags, &flags_);
}

} // namespace lumi::mart

using namespace lumi::mart;

int CQDEIBasemart::CreateHeadInfo_mart(LumcHeadArray* heads, LumcFlagArray* flags, void** result) {
    *result = nullptr;
    const int headCount = heads != nullptr ? heads->GetSize() : 0;
    const int rowCount = flags != nullptr ? flags->GetSize() : 0;
    const size_t size = HeadInfoSize(headCount, rowCount);
    if (size == 0)
        return 0;
    auto* words = static_cast<uint32_t*>(std::malloc(size));
    if (words == nullptr)
        return 0;
    size_t at = 0;
    words[at++] = static_cast<uint32_t>(headCount);
    words[at++] = static_cast<uint32_t>(rowCount);
    int consumed = 0;
    for (int row = 0; row < rowCount; ++row) {
        const uint32_t flag = flags->GetAt(row);
        words[at++] = flag;
        for (int head = 0; head < headCount; ++head)
            words[at++] = flag == 0 ? 0 : HeadValue(heads->GetAt(head), consumed);
        if (flag == 1)
            ++consumed;
    }
    *result = words;
    return 1;
}

int CQDEIBasemart::CreateHeadInfo_mart(CPtrArray* heads, CUIntArray* flags, void** result) {
    MfcHeads engine(heads, flags);
    return CreateHeadInfo_mart(engine.heads(), engine.flags(), result);
}

int CQDEIBasemart::FreeHeadInfo_mart(void* block) {
    std::free(block);
    return 1;
}

void CQDEIBasemart::MartStrmbCopy(const LUMCString& source, LUMCString* target, int maximum) {
    const int length = source.GetLength();
    if (length <= maximum) {
        *target = source;
        return;
    }
    // A lead byte counts two whatever follows it; the length bounds the walk, so a lead byte in the
    // last place never reaches past the text.
    const char* text = source;
    const uint32_t codePage = qv::platform::GetACP();
    int taken = 0;
    while (taken < maximum) {
        const int width = qv::platform::IsDBCSLeadByteEx(codePage, static_cast<unsigned char>(text[taken])) ? 2 : 1;
        if (taken + width > maximum)
            break;
        taken += width;
    }
    *target = source.Left(taken);
}
