// View definitions on the server's dictionary: add, update, rename, delete, move, copy, and the
// view id by name.
//
// Requests (every byte not named is zero; the calls read the answer by the pass-through rule):
//   801 DICAPAddView        984  324 key1, 328 key2, 332 view id (0 for add), 336 name (52, always),
//   802 DICAPUpdateView          388 comment (260), 648 text (52), 700 seven u32, 728 name triple
//                                (3 x 40), 848 u32, 852 name triple, 972 three u32; answer new id 324
//   805 DICAPRenameView     748  324 key1, 328 key2, 332 name (52, always), 384 comment (260), 644 and
//                                696 texts (52)
//   803 DICAPDelView        332  324 key1, 328 key2
//   806 DICAPMoveView       340  four u32 from 324
//   807 DICAPCopyView       352  seven u32 from 324; answer new id 324
//  3249 DICAPGetViewIDByName 432 324 key, 328 and 380 NUL-terminated names (52); answer ten u32 from
//                                324, names (40) at 364, 404, 444
// The texts of 801, 802 and 805 are length-prefixed within fixed slots (u16 length, the bytes, zero
// to the slot's end); all but the first are written only when not empty, and each is cut to its slot
// less the length word so that it never reaches the next field.
#include <initializer_list>
#include <string_view>

#include "ana_frame.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr AnaRow kAddRow{"DICAPAddView", 801, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kUpdateRow{"DICAPUpdateView", 802, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kDeleteRow{"DICAPDelView", 803, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kRenameRow{"DICAPRenameView", 805, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kMoveRow{"DICAPMoveView", 806, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kCopyRow{"DICAPCopyView", 807, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kIdByNameRow{"DICAPGetViewIDByName", 3249, AnaTransport::kSynchronous, AnaRule::kPassThrough};

constexpr uint32_t kDefinitionSize = 984;
constexpr uint32_t kRenameSize = 748;
constexpr uint32_t kDeleteSize = 332;
constexpr uint32_t kMoveSize = 340;
constexpr uint32_t kCopySize = 352;
constexpr uint32_t kIdByNameSize = 432;

constexpr size_t kKeysAt = 324;
constexpr size_t kViewIdAt = 332;
constexpr size_t kShortSlot = 52;
constexpr size_t kCommentSlot = 260;
constexpr size_t kNameSlot = 40;
constexpr size_t kLengthWord = 2;

constexpr int32_t kAnswerDumpLevel = 7;
constexpr int32_t kEndLevel = 3;

// A length-prefixed text in a slot of `width` bytes, cut to the slot less the length word. An
// optional text that is empty leaves its slot zero.
void SlotText(BlockWriter& writer, size_t at, size_t width, const char* text, bool always) {
    std::string_view value = TextOf(text);
    if (value.empty() && !always)
        return;
    value = value.substr(0, width - kLengthWord);
    writer.U16(at, static_cast<uint16_t>(value.size()));
    writer.Bytes(at + kLengthWord, value);
}

void Numbers(BlockWriter& writer, size_t at, std::initializer_list<uint32_t> values) {
    for (uint32_t v : values) {
        writer.U32(at, v);
        at += 4;
    }
}

// The texts and numbers of a view definition (801, 802) behind the view id.
struct ViewDefinition {
    const char* name;
    const char* comment;
    const char* text3;
    uint32_t numbers1[7];
    const char* triple1[3];
    uint32_t number2;
    const char* triple2[3];
    uint32_t numbers3[3];
};

void WriteDefinition(BlockWriter& w, const ViewDefinition& d) {
    SlotText(w, 336, kShortSlot, d.name, true);
    SlotText(w, 388, kCommentSlot, d.comment, false);
    SlotText(w, 648, kShortSlot, d.text3, false);
    for (size_t i = 0; i < 7; ++i)
        w.U32(700 + 4 * i, d.numbers1[i]);
    for (size_t i = 0; i < 3; ++i)
        SlotText(w, 728 + kNameSlot * i, kNameSlot, d.triple1[i], false);
    w.U32(848, d.number2);
    for (size_t i = 0; i < 3; ++i)
        SlotText(w, 852 + kNameSlot * i, kNameSlot, d.triple2[i], false);
    for (size_t i = 0; i < 3; ++i)
        w.U32(972 + 4 * i, d.numbers3[i]);
}

// Sends `request` under the pass-through rule; with `dumpTitle` the first `dumpSize` bytes of the
// answer (at most its own length: an error answer is shorter) are dumped whatever the transport
// gave. *newId receives the answer's u32 at 324 on success.
void SendDefinition(AnaCall& call, Request request, const char* dumpTitle, uint32_t dumpSize, uint32_t* newId) {
    const AnaHeadDump dump{kAnswerDumpLevel, dumpTitle, dumpSize};
    SendForId(call, std::move(request), newId, dumpTitle != nullptr ? &dump : nullptr);
}

void EndLine(const char* format, const int32_t* rcode) {
    PUMCJDBG(kEndLevel, format, static_cast<intptr_t>(*rcode), 0, 0, 0, 0);
}

void DefinitionCall(PUMCVT* cv, const AnaRow& row, int32_t* rcode, uint32_t key1, uint32_t key2, uint32_t viewId,
                    uint32_t* newId, const ViewDefinition& definition, const char* dumpTitle, const char* endLine,
                    char* MsgID, char* MsgText) {
    {
        AnaCall call(cv, row, rcode, MsgID, MsgText);
        if (newId != nullptr)
            *newId = 0;
        Request request = call.NewRequest(kDefinitionSize);
        if (request) {
            BlockWriter& w = request.writer();
            Numbers(w, kKeysAt, {key1, key2, viewId});
            WriteDefinition(w, definition);
        }
        SendDefinition(call, std::move(request), dumpTitle, 328, newId);
    }
    EndLine(endLine, rcode);
}

// A block of u32 fields from 324 (delete, move, copy).
void NumbersCall(PUMCVT* cv, const AnaRow& row, uint32_t size, int32_t* rcode, std::initializer_list<uint32_t> values,
                 uint32_t* newId, char* MsgID, char* MsgText) {
    AnaCall call(cv, row, rcode, MsgID, MsgText);
    if (newId != nullptr)
        *newId = 0;
    Request request = call.NewRequest(size);
    if (request)
        Numbers(request.writer(), kKeysAt, values);
    SendDefinition(call, std::move(request), nullptr, 0, newId);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPAddView(PUMCVT* cv, int32_t* rcode, uint32_t key1, uint32_t key2, uint32_t* newViewId,
                             const char* name, const char* comment, const char* text3, uint32_t n1, uint32_t n2,
                             uint32_t n3, uint32_t n4, uint32_t n5, uint32_t n6, uint32_t n7, const char* name1a,
                             const char* name1b, const char* name1c, uint32_t n8, const char* name2a,
                             const char* name2b, const char* name2c, uint32_t n9, uint32_t n10, uint32_t n11,
                             char* MsgID, char* MsgText) {
    const ViewDefinition d{name,
                           comment,
                           text3,
                           {n1, n2, n3, n4, n5, n6, n7},
                           {name1a, name1b, name1c},
                           n8,
                           {name2a, name2b, name2c},
                           {n9, n10, n11}};
    DefinitionCall(cv, kAddRow, rcode, key1, key2, 0, newViewId, d, "(DICAPAddView)AnswerBlock",
                   "(DICAPAddView)ended.rcode=%d\n", MsgID, MsgText);
}

extern "C" void DICAPUpdateView(PUMCVT* cv, int32_t* rcode, uint32_t key1, uint32_t key2, uint32_t viewId,
                                const char* name, const char* comment, const char* text3, uint32_t n1, uint32_t n2,
                                uint32_t n3, uint32_t n4, uint32_t n5, uint32_t n6, uint32_t n7, const char* name1a,
                                const char* name1b, const char* name1c, uint32_t n8, const char* name2a,
                                const char* name2b, const char* name2c, uint32_t n9, uint32_t n10, uint32_t n11,
                                char* MsgID, char* MsgText) {
    const ViewDefinition d{name,
                           comment,
                           text3,
                           {n1, n2, n3, n4, n5, n6, n7},
                           {name1a, name1b, name1c},
                           n8,
                           {name2a, name2b, name2c},
                           {n9, n10, n11}};
    DefinitionCall(cv, kUpdateRow, rcode, key1, key2, viewId, nullptr, d, "(DICAPUpdateView)AnswerBlock",
                   "(DICAPUpdateView)ended.rcode=%d\n", MsgID, MsgText);
}

extern "C" void DICAPRenameView(PUMCVT* cv, int32_t* rcode, uint32_t key1, uint32_t key2, const char* name,
                                const char* comment, const char* text2, const char* text3, char* MsgID, char* MsgText) {
    {
        AnaCall call(cv, kRenameRow, rcode, MsgID, MsgText);
        Request request = call.NewRequest(kRenameSize);
        if (request) {
            BlockWriter& w = request.writer();
            Numbers(w, kKeysAt, {key1, key2});
            SlotText(w, 332, kShortSlot, name, true);
            SlotText(w, 384, kCommentSlot, comment, false);
            SlotText(w, 644, kShortSlot, text2, false);
            SlotText(w, 696, kShortSlot, text3, false);
        }
        SendDefinition(call, std::move(request), "(DICAPRenameView)AnswerBlock", 324, nullptr);
    }
    EndLine("(DICAPRenameView)ended.rcode=%d\n", rcode);
}

extern "C" void DICAPDelView(PUMCVT* cv, int32_t* rcode, uint32_t key1, uint32_t key2, char* MsgID, char* MsgText) {
    NumbersCall(cv, kDeleteRow, kDeleteSize, rcode, {key1, key2}, nullptr, MsgID, MsgText);
}

extern "C" void DICAPMoveView(PUMCVT* cv, int32_t* rcode, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4,
                              char* MsgID, char* MsgText) {
    NumbersCall(cv, kMoveRow, kMoveSize, rcode, {v1, v2, v3, v4}, nullptr, MsgID, MsgText);
}

extern "C" void DICAPCopyView(PUMCVT* cv, int32_t* rcode, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4,
                              uint32_t v5, uint32_t v6, uint32_t v7, uint32_t* newViewId, char* MsgID, char* MsgText) {
    NumbersCall(cv, kCopyRow, kCopySize, rcode, {v1, v2, v3, v4, v5, v6, v7}, newViewId, MsgID, MsgText);
}

extern "C" void DICAPGetViewIDByName(PUMCVT* cv, int32_t* rcode, uint32_t key, const char* name, const char* secondName,
                                     uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5, uint32_t* o6,
                                     uint32_t* o7, uint32_t* o8, uint32_t* o9, uint32_t* o10, char* text1, char* text2,
                                     char* text3, char* MsgID, char* MsgText) {
    AnaCall call(cv, kIdByNameRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kIdByNameSize);
    if (!request)
        return;
    request.writer().U32(kKeysAt, key);
    request.writer().FixedText(328, kShortSlot, TextOf(name));
    request.writer().FixedText(380, kShortSlot, TextOf(secondName));
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    const BlockReader block(answer.first());
    uint32_t values[10] = {};
    std::string texts[3];
    for (size_t i = 0; i < 10; ++i)
        if (!block.U32(324 + 4 * i, &values[i]))
            return call.Malformed();
    for (size_t i = 0; i < 3; ++i)
        if (!block.Text(364 + kNameSlot * i, kNameSlot, &texts[i]))
            return call.Malformed();
    uint32_t* outs[10] = {o1, o2, o3, o4, o5, o6, o7, o8, o9, o10};
    for (size_t i = 0; i < 10; ++i)
        if (outs[i] != nullptr)
            *outs[i] = values[i];
    char* textOuts[3] = {text1, text2, text3};
    for (size_t i = 0; i < 3; ++i)
        if (!texts[i].empty())
            CopyText(textOuts[i], kNameSlot, texts[i]);
}
