// CQDEIMessage: the messages the server holds for the session's user, read one request at a time.
#include "serveraccess/message.h"

#include "access_frame.h"
#include "lumcmfc_convert.h"

namespace lumi {
namespace {

// Per message kind: the index of its count in the server's check and the request code of a read.
struct MessageKind {
    int kind;
    size_t countIndex;
    int32_t readCode;
};
// Kind 4, for example, takes its count from counts[2] and reads with request code 6.
constexpr MessageKind kMessageKinds[] = {{1, 0, 5}, {2, 1, 9}, {4, 2, 6}, {8, 3, 10}};
constexpr size_t kKindCounts = 4;
constexpr int32_t kCloseCode = 0;

// Null for a kind outside the table, which both the opening and the read treat as nothing waiting.
const MessageKind* KindOf(int kind) {
    for (const MessageKind& k : kMessageKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// The fields a read or a close fills; the four numbers are not used further.
struct ReceivedFields {
    int32_t numbers[4] = {};
    char text1[LUMVW_RECEIVED_TEXT1_SIZE] = {};
    char text2[LUMVW_RECEIVED_TEXT2_SIZE] = {};
};

void GetReceived(void* cv, Answer* answer, int32_t mode, int32_t* context, int32_t code, ReceivedFields* f) {
    DICAPGetReceivedMessage(static_cast<PUMCVT*>(cv), &answer->rcode, mode, context, code, &f->numbers[0],
                            &f->numbers[1], &f->numbers[2], &f->numbers[3], f->text1, f->text2, answer->msgId,
                            answer->msgText);
}

} // namespace
} // namespace lumi

using namespace lumi;

int CQDEIMessage::OpenReceivedMessage(void* cv, CQDEDRegisterMessage* messages, int kind, int32_t* count) {
    // The cursor is rewound before the check is sent, so a failed check still resets the context
    // word while the earlier count and kind stay.
    m_context = 0;
    m_readPosition = 0;
    m_endFlag = 0;
    uint16_t counts[kKindCounts] = {};
    return OneRequest(
        messages,
        [&](Answer& a) { DICAPCheckReceivedMessage(static_cast<PUMCVT*>(cv), &a.rcode, counts, a.msgId, a.msgText); },
        [&] {
            const MessageKind* k = KindOf(kind);
            // The count is a signed 16-bit word: 0xFFFF becomes -1, and a read then stops at once
            // because 0 >= -1.
            m_waitingCount = k == nullptr ? 0 : static_cast<int16_t>(counts[k->countIndex]);
            m_kind = kind;
            *count = m_waitingCount;
        });
}

int CQDEIMessage::ReadReceivedMessage(void* cv, CQDEDRegisterMessage* messages, LUMCString* text1, LUMCString* text2) {
    const MessageKind* k = KindOf(m_kind);
    // The position is not advanced by a read, so this test stops a count of zero or less;
    // otherwise the server decides where the list ends.
    if (m_readPosition >= m_waitingCount || k == nullptr) {
        *text1 = "";
        *text2 = "";
        return 1;
    }
    ReceivedFields fields;
    Answer answer;
    // The context word goes in and out through m_context, so the next read or the close carries
    // what this answer left there.
    GetReceived(cv, &answer, kListReadNext, &m_context, k->readCode, &fields);
    if (answer.ok()) {
        *text1 = fields.text1;
        *text2 = fields.text2;
        m_endFlag = 0;
        return 1;
    }
    if (answer.rcode == kListEnd) {
        *text1 = "";
        *text2 = "";
        // Remembered so that a close after the end sends no request.
        m_endFlag = 1;
        return 1;
    }
    // The caller's texts are left as they were, and the cleared end flag lets a later close still
    // reach the server.
    RegisterFailure(messages, answer);
    m_endFlag = 0;
    return 0;
}

int CQDEIMessage::ReadReceivedMessage(void* cv, CQDEDRegisterMessage* messages, CString* text1, CString* text2) {
    LUMCString first, second;
    const int result = ReadReceivedMessage(cv, messages, &first, &second);
    CopyOnSuccess(result, first, text1);
    CopyOnSuccess(result, second, text2);
    return result;
}

int CQDEIMessage::CloseReceivedMessage(void* cv, CQDEDRegisterMessage* messages) {
    if (m_endFlag != 0 || m_waitingCount == 0)
        return 1;
    ReceivedFields fields;
    return OneRequest(
        messages, [&](Answer& a) { GetReceived(cv, &a, kListClose, &m_context, kCloseCode, &fields); }, [] {});
}
