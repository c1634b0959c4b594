// The server's message board (DICAPAddMsg, DICAPGetMessageList, DICAPGetDetailMsg, DICAPDelMsg)
// and the messages the server holds for this client (DICAPCheckReceivedMessage,
// DICAPGetReceivedMessage, DICAPTouchReceivedMessage). Every text an answer brings is bounded by its
// block and by the caller's documented capacity.
#include <initializer_list>

#include "dic_list.h"
#include "lumvw.h"
#include "message_calls.h"

namespace lumvw {
namespace {

// Three u32 values side by side from 324 to 335; the texts of an added message follow directly at
// 336.
constexpr size_t kValue1At = 324;
constexpr size_t kValue2At = 328;
constexpr size_t kValue3At = 332;
constexpr size_t kAddMsgTextsAt = 336;
// The request sizes follow from the number of values: 324 + 3 * 4 = 336 here, 324 + 2 * 4 = 332
// for two keys. A ValuesRequest call needs a size that holds the values it is given.
constexpr uint32_t kMessageListSize = 336;
constexpr uint32_t kKeysSize = 332;
constexpr size_t kNumberAt = 324;
// A signed 16-bit length, with the text bytes directly behind it at 326.
constexpr size_t kDetailLengthAt = 324;
constexpr size_t kDetailTextAt = 326;
constexpr size_t kMessageRecordValues = 6;

constexpr uint32_t kCheckReceivedSize = 328;
constexpr size_t kReceivedCountsAt = 324;
constexpr size_t kReceivedCounts = 4;
constexpr uint32_t kGetReceivedSize = 336;
constexpr size_t kPositionAt = 324;
constexpr size_t kModeAt = 328;
// The in-out value changes its place: it is sent at 332 and comes back at 324.
constexpr size_t kInOutAt = 332;
constexpr size_t kInOutBackAt = 324; // answer
constexpr size_t kReceivedValuesAt = 328; // four u32 values
constexpr size_t kReceivedValues = 4;
// Counted from kReceivedTextAt, not from the start of the block: 301 means a second text at 348 +
// 301 = 649. Zero means that there is no second text.
constexpr size_t kSecondTextOffsetAt = 344;
constexpr size_t kReceivedTextAt = 348;
constexpr uint32_t kTouchSize = 328;

constexpr char kTextTooLong[] = "A message text is longer than 65535 bytes and cannot be sent.";

// A fixed request of `size` bytes with u32 values from 324.
Request ValuesRequest(Call& call, uint32_t size, std::initializer_list<int32_t> values) {
    Request request = call.NewRequest(size);
    // An empty request is returned unfilled. Callers pass the result straight to Synchronous or
    // Asynchronous, so the failure ends the call there.
    if (request) {
        size_t at = kParamsAt;
        for (int32_t v : values) {
            // The cast keeps the bit pattern, so -1 is sent as 0xFFFFFFFF.
            request.writer().U32(at, static_cast<uint32_t>(v));
            at += 4;
        }
    }
    return request;
}

} // namespace
} // namespace lumvw

using namespace lumvw;

// Sends three values and two length-prefixed texts, and gives back the number from the answer.
// *number is written last, so a refused text, a failed call or a short answer leaves it unchanged.
extern "C" void DICAPAddMsg(PUMCVT* cv, int32_t* rcode, int32_t* number, int32_t value1, int32_t value2,
                            int32_t value3, const char* text1, const char* text2, char* MsgID, char* MsgText) {
    Call call(cv, kAddMsgRow, rcode, MsgID, MsgText);
    const std::string_view first = TextOf(text1);
    const std::string_view second = TextOf(text2);
    // Checked before a request is made, so a refusal sends nothing. A text of 65535 bytes passes
    // and one of 65536 does not.
    if (first.size() > UINT16_MAX || second.size() > UINT16_MAX)
        return call.Fail(kTextTooLong);
    // The second text starts behind the first one's full prefixed size, not behind its last
    // character. Even an empty text takes room: two of them make a request of 336 + 4 + 4 = 344
    // bytes.
    const size_t firstSize = PrefixedSize(first.size());
    const auto size = static_cast<uint32_t>(kAddMsgTextsAt + firstSize + PrefixedSize(second.size()));
    Request request = call.NewRequest(size);
    if (request) {
        BlockWriter& w = request.writer();
        w.U32(kValue1At, static_cast<uint32_t>(value1));
        w.U32(kValue2At, static_cast<uint32_t>(value2));
        w.U32(kValue3At, static_cast<uint32_t>(value3));
        w.Prefixed(kAddMsgTextsAt, first);
        w.Prefixed(kAddMsgTextsAt + firstSize, second);
    }
    AnswerChain answer;
    if (!call.Synchronous(std::move(request), &answer))
        return;
    uint32_t assigned = 0;
    if (!BlockReader(answer.first()).U32(kNumberAt, &assigned))
        return call.Malformed();
    *number = static_cast<int32_t>(assigned);
}

// Gives one record per call. *ca carries the list from call to call: it starts as null, and is
// null again once the list has ended or failed. The three values go into the request; later
// records come from the answer already held.
extern "C" void DICAPGetMessageList(PUMCVT* cv, int32_t* rcode, void** ca, int32_t value1, int32_t value2,
                                    int32_t value3, int32_t* field1, int32_t* field2, int32_t* field3,
                                    int32_t* field4, int32_t* field5, char* text1, int32_t* field6, char* text2,
                                    char* MsgID, char* MsgText) {
    Call call(cv, kGetMessageListRow, rcode, MsgID, MsgText);
    const auto send = [&](Call& c, AnswerChain* answer) {
        return c.Synchronous(ValuesRequest(c, kMessageListSize, {value1, value2, value3}), answer);
    };
    // Takes one record apart: six u32 values, then two prefixed texts. Records differ in length,
    // so the size is handed back along with the contents. The caller's fields are touched only
    // after the whole record has been read.
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        uint32_t values[kMessageRecordValues] = {};
        std::string texts[2];
        if (!ReadVariableRecord(block, at, values, texts, size))
            return false;
        // field6 is the sixth value of the record although text1 stands before it in the parameter
        // list.
        int32_t* fields[kMessageRecordValues] = {field1, field2, field3, field4, field5, field6};
        for (size_t i = 0; i < kMessageRecordValues; ++i)
            *fields[i] = static_cast<int32_t>(values[i]);
        CopyText(text1, LUMVW_TEXT_SIZE, texts[0]);
        CopyText(text2, LUMVW_TEXT_SIZE, texts[1]);
        return true;
    };
    ListForm2(call, Form2Layout{Form2Counters::kA, 0}, 0, ca, send, read);
}

extern "C" void DICAPGetDetailMsg(PUMCVT* cv, int32_t* rcode, int32_t key1, int32_t key2, char* text, char* MsgID,
                                  char* MsgText) {
    Call call(cv, kGetDetailMsgRow, rcode, MsgID, MsgText);
    AnswerChain answer;
    if (!call.Synchronous(ValuesRequest(call, kKeysSize, {key1, key2}), &answer))
        return;
    const BlockReader block(answer.first());
    int16_t length = 0;
    // The order of the tests matters: a negative length must be refused before the cast, which
    // would turn -1 into a huge size. In a block of 330 bytes a length of 4 just fits, 5 is
    // malformed.
    if (!block.I16(kDetailLengthAt, &length) || length < 0 || !block.Has(kDetailTextAt, static_cast<size_t>(length)))
        return call.Malformed();
    // The text is taken by its length, so it needs no terminator in the block; CopyText cuts it to
    // the caller's buffer.
    CopyText(text, LUMVW_TEXT_SIZE,
             std::string_view(reinterpret_cast<const char*>(block.bytes() + kDetailTextAt),
                              static_cast<size_t>(length)));
}

extern "C" void DICAPDelMsg(PUMCVT* cv, int32_t* rcode, int32_t key1, int32_t key2, char* MsgID, char* MsgText) {
    Call call(cv, kDelMsgRow, rcode, MsgID, MsgText);
    AnswerChain answer;
    // The answer carries nothing to read; the outcome reaches the caller through the Call's rcode
    // and messages.
    call.Synchronous(ValuesRequest(call, kKeysSize, {key1, key2}), &answer);
}

extern "C" void DICAPCheckReceivedMessage(PUMCVT* cv, int32_t* rcode, uint16_t* values, char* MsgID,
                                          char* MsgText) {
    Call call(cv, kCheckReceivedMessageRow, rcode, MsgID, MsgText);
    AnswerChain answer;
    if (!call.Asynchronous(call.NewRequest(kCheckReceivedSize), &answer))
        return;
    const BlockReader block(answer.first());
    // Collected here first, so an answer that ends after two counts does not leave the caller's
    // array half changed.
    uint16_t counts[kReceivedCounts] = {};
    for (size_t i = 0; i < kReceivedCounts; ++i)
        if (!block.U16(kReceivedCountsAt + 2 * i, &counts[i]))
            return call.Malformed();
    for (size_t i = 0; i < kReceivedCounts; ++i)
        values[i] = counts[i];
}

// Fetches one held message: an in-out value, four numbers and up to two texts. The caller must set
// *inOut beforehand because it is sent too. The outputs change together, after the whole answer
// has been checked.
extern "C" void DICAPGetReceivedMessage(PUMCVT* cv, int32_t* rcode, int32_t mode, int32_t* inOut, int32_t position,
                                        int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4,
                                        char* text1, char* text2, char* MsgID, char* MsgText) {
    Call call(cv, kGetReceivedMessageRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kGetReceivedSize);
    if (request) {
        request.writer().U32(kPositionAt, static_cast<uint32_t>(position));
        request.writer().U32(kModeAt, static_cast<uint32_t>(mode));
        request.writer().U32(kInOutAt, static_cast<uint32_t>(*inOut));
    }
    AnswerChain answer;
    if (!call.Asynchronous(std::move(request), &answer))
        return;
    const BlockReader block(answer.first());
    uint32_t back = 0, offset = 0;
    uint32_t values[kReceivedValues] = {};
    // From here on ok gathers the checks: the first failed read skips the later ones, and a single
    // test below decides.
    bool ok = block.U32(kInOutBackAt, &back) && block.U32(kSecondTextOffsetAt, &offset);
    for (size_t i = 0; ok && i < kReceivedValues; ++i)
        ok = block.U32(kReceivedValuesAt + 4 * i, &values[i]);
    std::string first, second;
    ok = ok && block.Text(kReceivedTextAt, SIZE_MAX, &first);
    // An offset that leaves the block is malformed; one that lands on its very end is too (no text).
    if (ok && offset != 0)
        ok = block.Text(kReceivedTextAt + offset, SIZE_MAX, &second);
    if (!ok)
        return call.Malformed();
    *inOut = static_cast<int32_t>(back);
    int32_t* outs[kReceivedValues] = {value1, value2, value3, value4};
    for (size_t i = 0; i < kReceivedValues; ++i)
        *outs[i] = static_cast<int32_t>(values[i]);
    CopyText(text1, LUMVW_RECEIVED_TEXT1_SIZE, first);
    // Without a second text this writes an empty one, so text2 does not keep the text of an
    // earlier message.
    CopyText(text2, LUMVW_RECEIVED_TEXT2_SIZE, second);
}

extern "C" void DICAPTouchReceivedMessage(PUMCVT* cv, int32_t* rcode, int32_t value, char* MsgID, char* MsgText) {
    Call call(cv, kTouchReceivedMessageRow, rcode, MsgID, MsgText);
    AnswerChain answer;
    call.Asynchronous(ValuesRequest(call, kTouchSize, {value}), &answer);
}
