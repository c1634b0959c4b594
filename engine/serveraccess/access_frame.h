// The calling convention every server-access method shares, so that each method states only what it
// sends and what it converts.
//
//   - A method calls one or more functions of the dictionary client (the mart client later) with the
//     client handle, the address of an rcode, its inputs and outputs and, last, a 12-byte message id
//     and a 256-byte message text: the fields of one `Answer`.
//   - rcode 0 is success: the method converts the outputs and returns 1. Any other rcode registers the
//     answer's id and text (the text's full length offered) in the caller's buffer and returns 0; the
//     rcode itself is not kept. Several requests go in order and the first failure ends the method.
//   - A list is read one record per call with mode 1 and a context word that starts at 0: outputs
//     emptied first, a record appended while the rcode is 0, 10 ends the list with 1 (an empty list
//     is a success), any other rcode registers, empties the outputs again and gives 0.
//   - Inputs the server cannot take are refused before anything is sent: 0, nothing registered.
//     Parallel input lists that the caller keeps equal are checked first (ListsCover); a name too long
//     for its field where its method does not say "cut", a code outside its method's mapping
//     table, and an id of the engine's unsigned long lists beyond the server's 32 bits (IdsFit), are
//     refused the same way.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "lumcmfc_convert.h"
#include "lumvw.h"
#include "serveraccess/regmessage.h"

namespace lumi {

// The list function's modes and the end of a list.
inline constexpr int32_t kListReadNext = 1;
inline constexpr int32_t kListClose = 2;
inline constexpr int32_t kListEnd = 10;

// The answer fields of one request, filled by the client function.
struct Answer {
    int32_t rcode = 0;
    char msgId[LUMVW_MSGID_SIZE] = {};
    char msgText[LUMVW_MSGTEXT_SIZE] = {};

    bool ok() const { return rcode == 0; }
    void Reset() {
        rcode = 0;
        msgId[0] = '\0';
        msgText[0] = '\0';
    }
};

// Records `text` (its full length offered) under `id` in the caller's buffer; the first message wins.
void RegisterFailure(CQDEDRegisterMessage* messages, const char* id, const char* text);
inline void RegisterFailure(CQDEDRegisterMessage* messages, const Answer& answer) {
    RegisterFailure(messages, answer.msgId, answer.msgText);
}

// Requests in order. Each step is a callable `void(Answer&)` that calls one client function with the
// answer's fields and, when the answer's rcode is 0, converts what it received. The first step whose
// rcode is not 0 registers its message and ends the method with 0; outputs of earlier steps stay.
template <class... Steps> int Requests(CQDEDRegisterMessage* messages, Steps&&... steps) {
    Answer answer;
    const auto run = [&](auto& step) {
        answer.Reset();
        step(answer);
        if (answer.ok())
            return true;
        RegisterFailure(messages, answer);
        return false;
    };
    return (run(steps) && ...) ? 1 : 0;
}

// One request: `send(Answer&)` calls the client function; `convert()` runs only on rcode 0.
template <class Send, class Convert> int OneRequest(CQDEDRegisterMessage* messages, Send&& send, Convert&& convert) {
    return Requests(messages, [&](Answer& answer) {
        send(answer);
        if (answer.ok())
            convert();
    });
}

// What a failed list leaves in the outputs: emptied again (the rule) or the rows read so far (the
// few lists whose methods say so).
enum class FailedList { kEmpty, kKeepRows };

// A list read one record per call. `clear()` empties the outputs; `read(Answer&, int32_t mode,
// Context* context)` calls the list function with mode kListReadNext and the context word; `append()`
// appends the record just read.
template <class Context = void*, class Clear, class Read, class Append>
int ReadList(CQDEDRegisterMessage* messages, Clear&& clear, Read&& read, Append&& append,
             FailedList failed = FailedList::kEmpty) {
    clear();
    Context context{};
    Answer answer;
    for (;;) {
        answer.Reset();
        read(answer, kListReadNext, &context);
        if (!answer.ok())
            break;
        append();
    }
    if (answer.rcode == kListEnd)
        return 1;
    RegisterFailure(messages, answer);
    if (failed == FailedList::kEmpty)
        clear();
    return 0;
}

// True when every list holds at least `count` elements (parallel inputs read by one index).
template <class... Lists> bool ListsCover(int count, const Lists&... lists) {
    return ((lists.GetSize() >= count) && ...);
}

// True when `id` fits the server's 32-bit id fields. The engine keeps ids in unsigned long, wider
// than the wire: an id beyond 32 bits names no dictionary object, and cut to 32 bits it would name
// another one, so it is never sent.
inline bool IdFits(unsigned long id) {
    return static_cast<uint64_t>(id) <= UINT32_MAX;
}
// True when the first `count` ids of `ids` fit (parallel lists may be longer than what is sent).
template <class List> bool IdsFit(const List& ids, int count) {
    for (int i = 0; i < count && i < ids.GetSize(); ++i)
        if (!IdFits(ids.GetAt(i)))
            return false;
    return true;
}
template <class List> bool IdsFit(const List& ids) {
    return IdsFit(ids, ids.GetSize());
}

// `text` copied into a field of `Size` bytes, cut to Size - 1 bytes: the local field a method hands to
// the client in place of a caller's name.
template <size_t Size> struct FixedField {
    char bytes[Size] = {};
    explicit FixedField(const char* text) {
        if (text != nullptr)
            std::memcpy(bytes, text, strnlen(text, Size - 1));
    }
};

// True when `text` (null: empty) fits a field of `size` bytes with its NUL.
inline bool TextFits(const char* text, size_t size) {
    return text == nullptr || std::strlen(text) < size;
}

// The MFC form of a method hands an engine output back only on success: `engine` is copied into the
// caller's MFC output when the engine-typed method gave 1, so that a failure leaves the output as
// the method left it (emptied, or as the caller gave it).
template <class Engine, class Mfc> void CopyOnSuccess(int result, const Engine& engine, Mfc* out) {
    if (result == 1)
        LumcToMfc(engine, out);
}
// The same for a method of one output: `call(&engine)` runs the engine-typed method into a fresh
// `Engine`; its result is returned.
template <class Engine, class Mfc, class EngineCall> int MfcOnSuccess(Mfc* out, EngineCall&& call) {
    Engine engine;
    const int result = call(&engine);
    CopyOnSuccess(result, engine, out);
    return result;
}

} // namespace lumi

namespace lumi {

// `count` requests in order, `step(i, answer)` sending the i-th; the first failure registers its
// message and ends with 0 (the requests before it stay in effect on the server).
template <class Step> int EachRequest(CQDEDRegisterMessage* messages, int count, Step&& step) {
    for (int i = 0; i < count; ++i)
        if (Requests(messages, [&](Answer& a) { step(i, a); }) == 0)
            return 0;
    return 1;
}

} // namespace lumi

namespace lumi {

// True when `code` is one of the codes a method's table sends as they are.
template <class T, size_t N> bool Listed(const T (&codes)[N], T code) {
    for (const T& c : codes)
        if (c == code)
            return true;
    return false;
}

} // namespace lumi
