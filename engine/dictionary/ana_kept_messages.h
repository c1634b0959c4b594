// Message buffers and end trace lines of the analysis calls whose frame differs from AnaCall's.
//
// Message buffers for the analysis calls that leave the caller's MsgID and MsgText as they were
// unless they fail. Declare it before the AnaCall and hand the AnaCall its buffers: the caller's are
// written when the guard goes, after the call has its final rcode.
#pragma once

#include <cstdint>
#include <cstring>

#include "dic_format.h"
#include "lumcsysc.h"

namespace lumvw {

class KeptMessages {
public:
    KeptMessages(const int32_t* rcode, char* msgId, char* msgText) : rcode_(rcode), msgId_(msgId), msgText_(msgText) {}
    ~KeptMessages() {
        if (*rcode_ == 0)
            return;
        if (msgId_ != nullptr)
            std::memcpy(msgId_, id_, sizeof id_);
        if (msgText_ != nullptr)
            std::memcpy(msgText_, text_, sizeof text_);
    }
    KeptMessages(const KeptMessages&) = delete;
    KeptMessages& operator=(const KeptMessages&) = delete;

    char* id() { return id_; }
    char* text() { return text_; }
    // From now on a failure writes MsgText alone; the caller's MsgID stays as it was.
    void LeaveId() { msgId_ = nullptr; }

private:
    const int32_t* rcode_;
    char* msgId_;
    char* msgText_;
    char id_[kMsgIdSize] = {};
    char text_[kMsgTextSize] = {};
};

// The end line of a call whose start line carries more values than OwnTrace takes: declared first,
// it writes the final rcode (and *second) when the call is over.
class EndTrace {
public:
    EndTrace(int32_t level, const char* format, const int32_t* rcode, const int32_t* second = nullptr)
        : level_(level), format_(format), rcode_(rcode), second_(second) {}
    ~EndTrace() { PUMCJDBG(level_, format_, *rcode_, second_ != nullptr ? *second_ : 0, 0, 0, 0); }
    EndTrace(const EndTrace&) = delete;
    EndTrace& operator=(const EndTrace&) = delete;

private:
    int32_t level_;
    const char* format_;
    const int32_t* rcode_;
    const int32_t* second_;
};

} // namespace lumvw
