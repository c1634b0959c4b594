// One request sent on the client's current path, and a bounded reader of its answer block.
//
//   lumc::Exchange exchange(cv, request);          // PUMCCRPA and reqstr; the answer is freed with it
//   lumc::AnswerView answer = exchange.answer();  // reads only inside the answer's own length
//
// Header-only, so that the client libraries above the engine base library (rule, database I/O)
// share it with nothing more than the exports they already link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "block_chain.h"
#include "little_endian.h"
#include "lumcsysc.h"
#include "request_format.h"

namespace lumc {

// One answer block, read only inside [0, length): the length is the header's, and a block whose
// header cannot be read or gives less than a header reads as empty.
class AnswerView {
public:
    explicit AnswerView(const void* block) {
        if (block == nullptr)
            return;
        data_ = static_cast<const uint8_t*>(block);
        uint32_t length = 0;
        if (GetU32LE(data_ + kBlockLengthAt, data_ + kBlockHeaderSize, &length) && length >= kBlockHeaderSize)
            length_ = length;
    }

    uint32_t length() const { return length_; }
    bool Holds(size_t size) const { return size <= length_; }
    const uint8_t* data() const { return data_; }

    bool I16(size_t at, int16_t* value) const { return at < length_ && GetS16LE(data_ + at, data_ + length_, value); }
    bool U32(size_t at, uint32_t* value) const { return at < length_ && GetU32LE(data_ + at, data_ + length_, value); }

    // The text at `at` when its NUL lies inside the block.
    bool Text(size_t at, std::string_view* out) const {
        if (at >= length_)
            return false;
        const void* nul = std::memchr(data_ + at, '\0', length_ - at);
        if (nul == nullptr)
            return false;
        *out = std::string_view(reinterpret_cast<const char*>(data_ + at),
                                static_cast<size_t>(static_cast<const uint8_t*>(nul) - (data_ + at)));
        return true;
    }

    // The bytes at `at` up to a NUL, `max` bytes or the block end, whichever comes first.
    std::string_view Field(size_t at, size_t max) const {
        if (at >= length_)
            return {};
        const char* p = reinterpret_cast<const char*>(data_ + at);
        const size_t room = length_ - at < max ? length_ - at : max;
        return std::string_view(p, strnlen(p, room));
    }

private:
    const uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
};

// The request sent on the client's current path and its answer chain, freed when the exchange goes
// unless it was released. The request stays the caller's.
class Exchange {
public:
    Exchange(PUMCVT* cv, void* request) : cv_(cv) {
        // The logon keeps path names of at most 259 characters, and PUMCCRPA copies the whole name.
        char path[LUMC_PATH_NAME_SIZE] = {};
        uint32_t rc = 0;
        PUMCCRPA(cv, &rc, path); // without a path the name stays empty and reqstr answers 16
        reqstr(cv, &rc_, path, request, &answer_);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange() { FreeBlockChain(cv_, answer_); }

    // reqstr's rcode: 0 the server's answer; 16 or 20 the transport's error answer; others none.
    uint32_t transportRcode() const { return rc_; }
    void* first() const { return answer_; }
    AnswerView answer() const { return AnswerView(answer_); }
    // The answer chain becomes the caller's.
    void* Release() {
        void* chain = answer_;
        answer_ = nullptr;
        return chain;
    }

private:
    PUMCVT* cv_;
    uint32_t rc_ = 0;
    void* answer_ = nullptr;
};

} // namespace lumc
