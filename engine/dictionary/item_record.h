// DICItemRecord, the 960-byte item record of the older item calls (ops 502, 504, 505, 506), as one
// field table. The exported calls' long positional argument lists, their record readers and writers,
// and the tests' calls and peer answers are all made from these tables, so the order of an argument
// list is written down once.
//
//   0 u32 | 4 item name (40) | 44 table name (40) | 84 schema name (40) | 124 text (260) | 384 u32 |
//   388 u32 | 392 text (52) | 444 u32 | 448 text (20) | 468 472 476 u32 | 480 text (44) |
//   524 528 532 u32 | 536 text (24) | 560 .. 596 ten u32 | 600 text (44) | 644 text (52) | 696 u32 |
//   700 text (260)
//
// Texts are fixed-width fields, NUL-terminated or blank-padded: read through DICAPCopyTrimmed at the
// field's width (so an out-parameter needs the width plus one byte), written cut to the width less
// one and terminated. Numbers are copied unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "dic_codec.h"
#include "dic_frame.h"

namespace lumvw {

inline constexpr uint32_t kItemRecordSize = 960;
inline constexpr uint32_t kColumnRecordRead = 700; // the part of a record that DICAPInfColumn reads

enum class ItemFieldKind : uint8_t { kNumber, kText };
struct ItemField {
    uint16_t at;
    uint16_t width;
    ItemFieldKind kind;
};

inline constexpr ItemField kItemRecordFields[] = {
    {0, 4, ItemFieldKind::kNumber},   {4, 40, ItemFieldKind::kText},    {44, 40, ItemFieldKind::kText},
    {84, 40, ItemFieldKind::kText},   {124, 260, ItemFieldKind::kText}, {384, 4, ItemFieldKind::kNumber},
    {388, 4, ItemFieldKind::kNumber}, {392, 52, ItemFieldKind::kText},  {444, 4, ItemFieldKind::kNumber},
    {448, 20, ItemFieldKind::kText},  {468, 4, ItemFieldKind::kNumber}, {472, 4, ItemFieldKind::kNumber},
    {476, 4, ItemFieldKind::kNumber}, {480, 44, ItemFieldKind::kText},  {524, 4, ItemFieldKind::kNumber},
    {528, 4, ItemFieldKind::kNumber}, {532, 4, ItemFieldKind::kNumber}, {536, 24, ItemFieldKind::kText},
    {560, 4, ItemFieldKind::kNumber}, {564, 4, ItemFieldKind::kNumber}, {568, 4, ItemFieldKind::kNumber},
    {572, 4, ItemFieldKind::kNumber}, {576, 4, ItemFieldKind::kNumber}, {580, 4, ItemFieldKind::kNumber},
    {584, 4, ItemFieldKind::kNumber}, {588, 4, ItemFieldKind::kNumber}, {592, 4, ItemFieldKind::kNumber},
    {596, 4, ItemFieldKind::kNumber}, {600, 44, ItemFieldKind::kText},  {644, 52, ItemFieldKind::kText},
    {696, 4, ItemFieldKind::kNumber}, {700, 260, ItemFieldKind::kText},
};

constexpr ItemField ItemFieldAt(uint16_t at) {
    for (const ItemField& f : kItemRecordFields)
        if (f.at == at)
            return f;
    return {at, 0, ItemFieldKind::kNumber}; // not a field: the readers and writers refuse width 0
}

// The record offsets of an argument list, in argument order.
template <size_t N> using ItemFieldList = std::array<uint16_t, N>;

// The fields every older item call passes: item name, number 0, text 124, then offset order to 596.
inline constexpr ItemFieldList<26> kItemCommonOutputs = {4,   0,   124, 384, 388, 392, 444, 448, 468,
                                                         472, 476, 480, 524, 528, 532, 536, 560, 564,
                                                         568, 572, 576, 580, 584, 588, 592, 596};

template <size_t N, size_t... More>
constexpr ItemFieldList<N + sizeof...(More)> ItemFieldsPlus(const ItemFieldList<N>& list) {
    ItemFieldList<N + sizeof...(More)> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = list[i];
    const uint16_t more[] = {static_cast<uint16_t>(More)..., 0};
    for (size_t i = 0; i < sizeof...(More); ++i)
        out[N + i] = more[i];
    return out;
}

// The readers' lists: GetColumnInfo (record offsets to 696) and GetItemInfo (all of them).
inline constexpr auto kColumnInfoFields = ItemFieldsPlus<26, 600, 644, 696>(kItemCommonOutputs);
inline constexpr auto kItemInfoFields = ItemFieldsPlus<26, 600, 644, 696, 700>(kItemCommonOutputs);
// The out-parameters of DICAPInfColumn (arguments 8 to 33) and DICAPGetItem (9 to 36).
inline constexpr auto kInfColumnOutputs = kItemCommonOutputs;
inline constexpr auto kGetItemOutputs = ItemFieldsPlus<26, 600, 700>(kItemCommonOutputs);
// The in-parameters of DICAPUpdColumn (arguments 3 to 30) and DICAPUpdItem (3 to 29): schema,
// table and item name, then the fields each sends.
inline constexpr ItemFieldList<28> kUpdColumnInputs = {84,  44,  4,   0,   124, 384, 388, 392, 444, 448,
                                                       468, 472, 476, 480, 524, 528, 532, 536, 560, 564,
                                                       568, 572, 576, 580, 584, 588, 592, 596};
inline constexpr ItemFieldList<27> kUpdItemInputs = {84,  44,  4,   0,   124, 392, 444, 448, 468,
                                                     472, 476, 480, 524, 528, 532, 536, 560, 564,
                                                     568, 572, 576, 580, 584, 588, 592, 596, 600};

// The argument type of a field: char* for an out text, int32_t* for an out number; const char*
// and int32_t for the update calls' in-parameters.
template <uint16_t At>
using ItemOut = std::conditional_t<ItemFieldAt(At).kind == ItemFieldKind::kText, char*, int32_t*>;
template <uint16_t At>
using ItemIn = std::conditional_t<ItemFieldAt(At).kind == ItemFieldKind::kText, const char*, int32_t>;

// Calls f with one out-parameter per field of `Fields`, each out.Get<offset>() of `out`.
template <const auto& Fields, typename Out, typename F> void WithItemOutputs(Out& out, F&& f) {
    [&]<size_t... I>(std::index_sequence<I...>) {
        f(out.template Get<Fields[I]>()...);
    }
    (std::make_index_sequence<Fields.size()>());
}

// Copies the record at `record` of `block` into `outs`, one per field of `Fields` in order (a null
// out-parameter drops its field). False, with nothing written, when the last field of the list
// runs past the block.
template <const auto& Fields, typename... Outs>
bool CopyItemFields(const BlockReader& block, size_t record, Outs... outs) {
    static_assert(sizeof...(Outs) == Fields.size(), "one out-parameter per field");
    constexpr ItemField last = ItemFieldAt(Fields[Fields.size() - 1]);
    if (!block.Has(record, size_t{last.at} + last.width))
        return false;
    const char* base = reinterpret_cast<const char*>(block.bytes()) + record;
    [&]<size_t... I>(std::index_sequence<I...>) {
        static_assert(((ItemFieldAt(Fields[I]).width > 0) && ...), "every offset is a field of the record");
        static_assert((std::is_same_v<Outs, ItemOut<Fields[I]>> && ...), "argument types follow the fields");
        const auto copy = [&block, base, record](auto out, ItemField f) {
            if (out == nullptr)
                return;
            if constexpr (std::is_same_v<decltype(out), char*>) {
                DICAPCopyTrimmed(out, base + f.at, f.width);
            } else {
                uint32_t value = 0;
                block.U32(record + f.at, &value); // inside: the whole record was checked
                *out = static_cast<int32_t>(value);
            }
        };
        (copy(outs, ItemFieldAt(Fields[I])), ...);
    }
    (std::make_index_sequence<sizeof...(Outs)>());
    return true;
}

// Writes `ins`, one per field of `Fields`, into the record at `record` of a request block.
template <const auto& Fields, typename... Ins> void WriteItemFields(BlockWriter& writer, size_t record, Ins... ins) {
    static_assert(sizeof...(Ins) == Fields.size(), "one in-parameter per field");
    [&]<size_t... I>(std::index_sequence<I...>) {
        static_assert(((ItemFieldAt(Fields[I]).width > 0) && ...), "every offset is a field of the record");
        static_assert((std::is_same_v<Ins, ItemIn<Fields[I]>> && ...), "argument types follow the fields");
        const auto put = [&writer, record](auto in, ItemField f) {
            if constexpr (std::is_same_v<decltype(in), const char*>)
                writer.FixedText(record + f.at, f.width, TextOf(in));
            else
                writer.U32(record + f.at, static_cast<uint32_t>(in));
        };
        (put(ins, ItemFieldAt(Fields[I])), ...);
    }
    (std::make_index_sequence<sizeof...(Ins)>());
}

// An entry of DICAPCreateItemName's name table: an item's number at record offset 572 and its name.
struct NameEntry {
    int32_t number;
    char name[41];
};
inline constexpr uint32_t kLastItemNameNumber = 99999; // candidates have five digits
// The first of prefix + 00001 .. prefix + 99999 that no entry with a number other than 0 holds;
// false (name empty) when every one is held.
bool PickItemName(std::string_view prefix, const NameEntry* begin, const NameEntry* end, std::string* name);

} // namespace lumvw
