// The call frame of the analysis calls (DICAP functions of the aggregation, view, category and
// time families). Its rules are its own, not those of the definition frame in dic_frame.h: two
// transports, two reply rules, one memory-short form, and the trace lines "<<NAME>> start. ..." /
// "<<NAME>> end. rcode=%ld". The block codec (dic_codec.h) and the ownership helpers Request and
// AnswerChain are shared.
//
// A call is a row of data and a small function:
//
//   constexpr AnaRow kActivateRow{"DICAPActivateTempTable", 3201, AnaTransport::kSynchronous,
//                                 AnaRule::kError16, 9};
//   AnaCall call(cv, kActivateRow, rcode, MsgID, MsgText);
//   call.TraceStart("schema_name=%s,table_name=%s\n", intptr_t(schema), intptr_t(table));
//   Request request = call.NewRequest(404);          // zeroed segment, header, op code
//   if (!request) return;                            // memory short: rcode and text are set
//   request.writer().FixedText(324, 40, schema);
//   AnswerChain answer;
//   if (!call.Exchange(std::move(request), &answer)) return;   // rcode and messages are set
//   BlockReader block(answer.first());  ... a field outside the block: return call.Malformed();
//
// Transports: synchronous (PUMCCRPA copies the current path's name, empty without a path; reqstr)
// and polling (GetCurrentPath: none gives rcode 4 and nothing is sent; SendRequest, then
// WaitRequest back to back until done or an rcode). Every request is a segment: the engine base
// library walks chains through the segment header (LumcGetNextBlock).
//
// Reply rules (synchronous transport):
//   error-16      transport code not 0: rcode 16, texts from 36 / 46 of the error answer (16, 20);
//                 server code at 40 not 0: rcode 16, texts from 44 / 56.
//   pass-through  transport code passed on, texts only for 20 (the text cut to 255 bytes);
//                 server code passed on sign-extended, texts only when the text at 56 is not empty.
// The polling transport passes the codes of SendRequest and WaitRequest on with their messages and
// reads a done answer by the server half of the pass-through rule.
//
// Messages: MsgID receives at most 11 characters and MsgText 255, each with a NUL; the engine base
// library writes a 10-byte id and a 1024-byte text into buffers of the call, never the caller's.
// A malformed answer (a field, count, position or text outside its block) gives rcode 16 with
// "Malformed answer of the dictionary server (op N)." and MsgID empty; the call frees what it holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dic_codec.h"
#include "dic_format.h"
#include "dic_frame.h"
#include "lumcsysc.h"

namespace lumvw {

enum class AnaTransport : uint8_t { kSynchronous, kPolling };
enum class AnaRule : uint8_t { kError16, kPassThrough };
// A failed request segment: the memory-short text with rcode 16; the allocator's rcode and no text;
// or the row's own text with the allocator's rcode.
enum class AnaMemory : uint8_t { kText, kEngine, kOwnText };
// One WaitRequest of a caller-polled request.
enum class AnaWait : uint8_t { kFailed, kPending, kDone };

struct AnaRow {
    const char* name; // NAME of the trace lines: the export, a module code, or "MODULE:export"
    uint16_t op;
    AnaTransport transport;
    AnaRule rule;
    int32_t traceLevel = 0; // 0: untraced
    AnaMemory memory = AnaMemory::kText;
    const char* memoryText = nullptr; // AnaMemory::kOwnText
};

// Analysis-frame layout beyond the shared answer header (dic_format.h).
inline constexpr size_t kAnaErrorIdAt = 36;
inline constexpr size_t kAnaErrorTextAt = 46;

class AnaCall {
public:
    // rcode 0, MsgID and MsgText empty.
    AnaCall(PUMCVT* cv, const AnaRow& row, int32_t* rcode, char* msgId, char* msgText);
    // The end line of a traced call: "<<NAME>> end. rcode=%ld\n".
    ~AnaCall();
    AnaCall(const AnaCall&) = delete;
    AnaCall& operator=(const AnaCall&) = delete;

    PUMCVT* cv() const { return cv_; }
    const AnaRow& row() const { return row_; }
    int32_t rcode() const { return *rcode_; }
    bool ok() const { return *rcode_ == kRcOk; }
    void SetRcode(int32_t rc) { *rcode_ = rc; }

    // "<<NAME>> start. " and `format` with its values (strings as intptr_t), when traced.
    void TraceStart(const char* format = "\n", intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0,
                    intptr_t a5 = 0);
    // A further line of a traced call, at `level` (answer dumps use 5).
    void Trace(int32_t level, const char* format, intptr_t a1 = 0, intptr_t a2 = 0) const;

    // A zeroed request segment of `size` bytes with the header (length `size`) and the row's op;
    // empty on memory shortage (the row's memory form).
    Request NewRequest(uint32_t size);
    // A zeroed segment of `size` bytes (cursors, kept state); null with the given memory form.
    void* NewSegment(uint32_t size, AnaMemory memory);
    void* NewSegment(uint32_t size) { return NewSegment(size, row_.memory); }

    // The row's transport and reply rule; true (rcode 0) with the answer chain in *answer.
    bool Exchange(Request request, AnswerChain* answer);
    // The synchronous transport alone: reqstr on the copied path name. The request stays the
    // caller's (a chain is sent whole); *answer holds what reqstr stored (an error answer too).
    uint32_t Reqstr(void* request, AnswerChain* answer);
    // The transport half of the row's rule; true when `code` is 0.
    bool TransportResult(uint32_t code, const AnswerChain& answer);
    // Reqstr and the transport half of the row's rule, the request freed; the server code is the
    // caller's to read. True with the answer in *answer (null when the peer sent none).
    bool Transported(Request request, AnswerChain* answer);
    // The server half of the row's rule on the answer's code at 40; true when it is 0.
    bool ServerResult(const BlockReader& answer) { return ServerResult(answer, row_.rule); }
    bool ServerResult(const BlockReader& answer, AnaRule rule);
    // The polling transport; the request is the engine base library's from SendRequest on.
    bool Polling(Request request, AnswerChain* answer);
    // The same with the job-id and done words held by the caller: they keep what SendRequest and
    // WaitRequest left in them (the done word is cleared before the first WaitRequest). With
    // `answered`, true when a done answer came in, whatever its server code.
    bool Polling(Request request, AnswerChain* answer, uint32_t* job, uint32_t* done, bool* answered = nullptr);

    // The caller-polled form: one step per call of the export, the job-id and done words the
    // caller's, compact answers with their own message offsets. Polling above is these steps
    // back to back.
    //
    // The current path's name; false (rcode 4) when the client has none.
    bool CurrentPath(std::string* name);
    // SendRequest on `path` into *job, *done 0. The request is the engine base library's from here
    // on, queued or not. False with its rcode and message (4 when nothing was queued).
    bool Send(const std::string& path, Request request, uint32_t* job, uint32_t* done);
    // One WaitRequest for `job`: kPending (rcode 0, *done 0); kFailed with its rcode and message
    // (whatever answer it left is freed), or a done job without an answer (malformed); kDone with
    // the answer in *answer.
    AnaWait WaitOnce(const std::string& path, uint32_t job, uint32_t* done, AnswerChain* answer);
    // Send, then WaitOnce back to back until the job is done or fails; true with the answer.
    bool SendAndWait(const std::string& path, Request request, uint32_t* job, uint32_t* done, AnswerChain* answer);
    // One step: *job 0: `build` makes the request and Send queues it (false: sent, or failed);
    // otherwise one WaitOnce (false while pending or failed; the job of a done request is gone,
    // so callers deliver from what they kept instead). True when the answer came in with server
    // code 0 at message.rcodeAt; another code is CompactResult's, the answer freed.
    bool PolledStep(const std::string& path, uint32_t* job, uint32_t* done,
                    const std::function<Request(AnaCall&)>& build, const CompactMessage& message,
                    AnswerChain* answer);
    // The server code of a compact answer (i16 at message.rcodeAt): true when 0; otherwise the code
    // in rcode (sign-extended) with the answer's message.
    bool CompactResult(const BlockReader& answer, const CompactMessage& message);
    // The message id and text of a compact answer as far as the block holds them, each up to its
    // NUL (MsgID at most 11 characters, MsgText 255).
    void CopyCompactMessage(const BlockReader& answer, const CompactMessage& message);

    void Malformed();
    // rcode 16, `text` in MsgText, MsgID empty.
    void Fail(std::string_view text);
    void MemoryShort(int32_t allocatorRc, AnaMemory memory);
    void CopyMessage(std::string_view id, std::string_view text);

private:
    void CopyEngineMessage();

    PUMCVT* cv_;
    const AnaRow row_; // a copy: rows may be temporaries
    int32_t* rcode_;
    char* msgId_;
    char* msgText_;
    char engineId_[kEngineIdSize] = {};
    char engineText_[kEngineTextSize] = {};
};

// What a call dumps of its answer as soon as reqstr returns (an error answer too): the first `size`
// bytes, at most the answer's own length, at `level` under `title`.
struct AnaHeadDump {
    int32_t level;
    const char* title;
    uint32_t size;
};
// Sends `request` by the synchronous transport under the row's rule, with the dump when given; on
// success *id (when given) takes the answer's u32 at 324.
void SendForId(AnaCall& call, Request request, uint32_t* id, const AnaHeadDump* dump = nullptr);

} // namespace lumvw
