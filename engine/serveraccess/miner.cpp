// CQDEIMiner: the layout records of a result's columns, handed to the viewer bridge.
#include "serveraccess/miner.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "clients/lumxintr.h"
#include "code_page.h"
#include "lumcmfc_convert.h"

namespace {

// `text` into a field of `size` bytes: cut to at most size - 1 bytes on a character boundary.
template <size_t Size> void PutText(char (&field)[Size], const LUMCString& text) {
    // The view is built from a C string, so it ends at the text's first NUL.
    const std::string_view bytes(static_cast<const char*>(text));
    // Counts whole characters of the active code page. In a 40-byte field, 38 single-byte
    // characters followed by a double-byte one give 38, not 39, because half a character is not
    // copied.
    const size_t n = qv::platform::CharBoundaryPrefix(qv::platform::GetACP(), bytes, Size - 1);
    // No NUL is written here: the record must already be zero-filled, and the byte kept free by
    // Size - 1 then ends the text.
    std::memcpy(field, bytes.data(), n);
}

// The viewer takes the selection as a character, not a number. Any value other than 0 or 1, such
// as 7, becomes a zero byte.
char SelectionCharacter(unsigned int selection) {
    return selection == 0 ? '0' : selection == 1 ? '1' : '\0';
}

// True when each array is present and holds at least `count` elements. The null test comes first,
// so GetSize is not called on a null pointer.
template <class... Arrays> bool AllCover(int count, const Arrays*... arrays) {
    return ((arrays != nullptr && arrays->GetSize() >= count) && ...);
}

} // namespace

CQDEIMiner::CQDEIMiner() = default;

// Passes on the bridge's own answer, which follows the bridge's probes of the registry and can
// therefore lag behind a change made there.
int CQDEIMiner::IsMinerEnable() {
    return IsInstalledChartLoomix();
}

// Gathers the parallel arrays into one record per column and hands them to the bridge. A result of
// 0 means refused before the bridge was called; 1 means the bridge was called and says nothing
// about how the viewer fared.
int CQDEIMiner::PellaMinerCall(void* cv, CQDEDRegisterMessage* /*messages*/, TextArray* texts1, ValueArray* values1,
                               TextArray* texts2, TextArray* texts3, ValueArray* values2, ValueArray* values3,
                               ValueArray* values4, ValueArray* values5, ValueArray* values6, ValueArray* values7,
                               ValueArray* selections, TextArray* texts4, LUMCString name, int count,
                               const char* dataFile, LUMCString textA, LUMCString textB, int32_t numberA,
                               int32_t numberB, LUMCString textC, LUMCString textD, int32_t numberC, LUMCString textE,
                               void* tableHead, void* further) {
    // With a count of 0 the arrays are not looked at, so they may be null; a negative count is
    // refused.
    if (count < 0 || (count > 0 && !AllCover(count, texts1, values1, texts2, texts3, values2, values3, values4, values5,
                                             values6, values7, selections, texts4)))
        return 0;
    // Zero-filled, so no stale byte reaches the viewer; freed when the bridge returns (the viewer's
    // library is unloaded by then).
    std::unique_ptr<MinerItemRecord[]> records(count > 0 ? new (std::nothrow) MinerItemRecord[count]() : nullptr);
    // The nothrow form turns a failed allocation into a result of 0 instead of an exception. A
    // null pointer with a count of 0 is valid and goes on to the bridge.
    if (count > 0 && records == nullptr)
        return 0;
    for (int i = 0; i < count; ++i) {
        // Index i means the same column in all the arrays; elements beyond `count` are ignored.
        MinerItemRecord& r = records[i];
        PutText(r.text1, texts1->GetAt(i));
        r.value1 = values1->GetAt(i);
        PutText(r.text2, texts2->GetAt(i));
        PutText(r.text3, texts3->GetAt(i));
        r.value2 = values2->GetAt(i);
        r.value3 = values3->GetAt(i);
        r.value4 = values4->GetAt(i);
        r.value5 = values5->GetAt(i);
        r.value6 = values6->GetAt(i);
        r.value7 = values7->GetAt(i);
        r.selection = SelectionCharacter(selections->GetAt(i));
        PutText(r.text4, texts4->GetAt(i));
    }
    // The records stay owned here, and the bridge borrows them for the length of the call.
    ChartLoomix(cv, name, dataFile, count, records.get(), textA, textB, numberA, numberB, textC, textD, numberC, textE,
                tableHead, further);
    return 1;
}

int CQDEIMiner::PellaMinerCall(void* cv, CQDEDRegisterMessage* messages, CStringArray* texts1, CUIntArray* values1,
                               CStringArray* texts2, CStringArray* texts3, CUIntArray* values2, CUIntArray* values3,
                               CUIntArray* values4, CUIntArray* values5, CUIntArray* values6, CUIntArray* values7,
                               CUIntArray* selections, CStringArray* texts4, CString name, int count,
                               const char* dataFile, CString textA, CString textB, int32_t numberA, int32_t numberB,
                               CString textC, CString textD, int32_t numberC, CString textE, void* tableHead,
                               void* further) {
    // A null array stays null, so the engine-typed method refuses it as it would its own.
    auto texts = [](CStringArray* from, TextArray* to) {
        // Without this test a null array would be dereferenced in the conversion.
        if (from != nullptr)
            MfcToLumc(*from, to);
        return from != nullptr ? to : nullptr;
    };
    auto values = [](CUIntArray* from, ValueArray* to) {
        if (from != nullptr)
            MfcToLumc(*from, to);
        return from != nullptr ? to : nullptr;
    };
    // Each argument needs a local of its own, since the pointers handed on must stay valid and
    // distinct until the inner call returns.
    TextArray t1, t2, t3, t4;
    ValueArray v1, v2, v3, v4, v5, v6, v7, sel;
    // The converted argument types select the engine-typed overload, which makes all the checks
    // and builds the records.
    return PellaMinerCall(cv, messages, texts(texts1, &t1), values(values1, &v1), texts(texts2, &t2),
                          texts(texts3, &t3), values(values2, &v2), values(values3, &v3), values(values4, &v4),
                          values(values5, &v5), values(values6, &v6), values(values7, &v7), values(selections, &sel),
                          texts(texts4, &t4), MfcToLumc(name), count, dataFile, MfcToLumc(textA), MfcToLumc(textB),
                          numberA, numberB, MfcToLumc(textC), MfcToLumc(textD), numberC, MfcToLumc(textE), tableHead,
                          further);
}
