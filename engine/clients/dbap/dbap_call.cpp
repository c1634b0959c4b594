/*
 * Builds the database-I/O request blocks and turns their answers, or a refusal made here, into the
 * caller's rcode and message buffers. A call clears its outputs with Begin, sizes a Request with
 * Allocate, fills it through the Put methods and, after the exchange, lets TakeOutcome decide
 * whether results may be read. Allocate must succeed before any Put, since these write straight
 * into the block without a bounds check. Every message text leaves through CopyOut, which cuts and
 * terminates it.
 */
#include "dbap_call.h"

#include <cstdio>
#include <cstring>

#include "little_endian.h"

namespace lumvw_dbap {

void FreeChain(PUMCVT* cv, void* first) {
    lumc::FreeBlockChain(cv, first);
}

// Later refusals write only rcode and msgText, so the empty msgId they leave the caller is the one
// set here.
void Begin(int32_t* rcode, char* msgId, char* msgText) {
    *rcode = kRcOk;
    msgId[0] = '\0';
    msgText[0] = '\0';
}

bool Request::Allocate(uint32_t length, uint32_t function) {
    int32_t rc = 0;
    ASGSG0(cv_, &rc, length, 0, &block_);
    if (rc != 0) {
        // Null keeps the destructor from freeing a segment that was never obtained.
        block_ = nullptr;
        return false;
    }
    length_ = length;
    auto* b = static_cast<uint8_t*>(block_);
    // The fill also supplies what the Put methods leave out: the NUL and padding behind a name and
    // the zero tail behind a command.
    std::memset(b, 0, length);
    b[lumc::kByteOrderAt] = lumc::kLittleEndianFlag;
    lumc::PutU16LEAt(b + lumc::kCharsetAt, kCharsetSjis);
    b[lumc::kByteOrderAgainAt] = lumc::kLittleEndianFlag;
    lumc::PutU16LEAt(b + lumc::kCharsetAgainAt, kCharsetSjis);
    lumc::PutU32LEAt(b + lumc::kFuncIdAt, kFuncDatabaseIo);
    lumc::PutU32LEAt(b + lumc::kBlockLengthAt, length);
    lumc::PutU32LEAt(b + lumc::kLinkAt, 0);
    lumc::PutU32LEAt(b + kFunctionAt, function);
    // The link word in the header is only the wire's; the chain link kept beside the block is
    // cleared separately, so the request goes out as a single block.
    LumcSetNextBlock(block_, nullptr);
    return true;
}

Request::~Request() {
    if (block_ != nullptr) {
        int32_t rc = 0;
        FRESG0(cv_, &rc, &block_);
    }
}

void Request::PutU32(size_t at, uint32_t value) {
    lumc::PutU32LEAt(static_cast<uint8_t*>(block_) + at, value);
}

void Request::PutBytes(size_t at, const void* bytes, size_t size) {
    if (size != 0)
        std::memcpy(static_cast<uint8_t*>(block_) + at, bytes, size);
}

// Copies at most 39 bytes and no NUL; the terminator is the zero already in the block. A longer
// name would be cut silently, hence the NameFits checks before a request is built.
void Request::PutName(size_t at, const char* name) {
    if (name != nullptr)
        PutBytes(at, name, strnlen(name, kNameWidth - 1));
}

// The text needs no NUL because its length goes first. In a CNTSEL request the word is at 352 and
// L bytes follow from 356, so a block of 368 + L keeps 12 zero bytes at the end.
void Request::PutCommand(size_t at, const DBAP_COMMAND& command) {
    PutU32(at, command.length);
    PutBytes(at + kCommandLengthSize, command.text, command.length);
}

void Request::PutExprm(size_t at, const DBAP_EXPRM& parameter) {
    PutU32(at, parameter.kind);
    for (size_t i = 0; i < 4; ++i)
        PutU32(at + 4 + 4 * i, parameter.reserved[i]);
    PutU32(at + 20, parameter.charset);
}

bool TakeOutcome(uint32_t transportRcode, const AnswerView& answer, uint32_t function, int32_t* rcode, char* msgId,
                 char* msgText) {
    // Here the answer is an error block with its id at 36 and text at 46, so it must be handled
    // before offset 36 is read as the server's rcode.
    if (transportRcode == static_cast<uint32_t>(kRcClosed)) {
        *rcode = kRcClosed;
        CopyOut(msgId, answer.Field(kErrorIdAt, kErrorIdWidth), kCallerIdChars);
        CopyOut(msgText, answer.Field(kErrorTextAt, kCallerTextChars), kCallerTextChars);
        return false;
    }
    if (transportRcode != 0) {
        char text[DBAP_MSGTEXT_SIZE];
        std::snprintf(text, sizeof text, kTransportFormat, static_cast<int>(transportRcode));
        *rcode = kRcTransport;
        CopyOut(msgText, text, kCallerTextChars);
        return false;
    }
    uint32_t status = 0;
    // Needs bytes 36 to 39; a shorter answer is reported as malformed instead of being taken for
    // success.
    if (!answer.U32(kStatusAt, &status)) {
        Malformed(rcode, msgText, function);
        return false;
    }
    if (status == 0)
        return true;
    *rcode = static_cast<int32_t>(status);
    const std::string_view text = answer.Field(kAnswerTextAt, kCallerTextChars);
    // With an empty text the id is dropped too, and the caller sees only the rcode.
    if (!text.empty()) {
        CopyOut(msgId, answer.Field(kAnswerIdAt, kCallerIdChars), kCallerIdChars);
        CopyOut(msgText, text, kCallerTextChars);
    }
    return false;
}

void TakeWord(const AnswerView& answer, uint32_t function, int32_t* word, int32_t* rcode, char* msgText) {
    uint32_t value = 0;
    // On a short answer *word keeps the value the caller gave it.
    if (!answer.Holds(kWordAnswerSize) || !answer.U32(kResultAt, &value))
        return Malformed(rcode, msgText, function);
    *word = static_cast<int32_t>(value);
}

bool CheckSelect(const DBAP_COMMAND* command, const char* dbName, uint32_t function, int32_t* rcode, char* msgText) {
    // An empty command may have a null text, because PutBytes copies nothing for size 0.
    if (command == nullptr || (command->length != 0 && command->text == nullptr)) {
        MissingRecord(rcode, msgText, function);
        return false;
    }
    if (!NameFits(dbName)) {
        NameTooLong(rcode, msgText, function);
        return false;
    }
    return true;
}

bool NameFits(const char* name) {
    // 39 bytes fit and 40 do not; strnlen stops at 40, so an unterminated name is not read beyond
    // that.
    return name == nullptr || strnlen(name, kNameWidth) < kNameWidth;
}

bool ColumnCount(const yssrv_values* values, uint32_t* count) {
    const int16_t n = yssrv_GetColumnCount(values);
    if (n < 0)
        return false;
    *count = static_cast<uint32_t>(n);
    return true;
}

// The buffer needs maxChars + 1 bytes: a limit of 255 writes up to 256, counting the NUL.
void CopyOut(char* buffer, std::string_view text, size_t maxChars) {
    const size_t n = text.size() < maxChars ? text.size() : maxChars;
    if (n != 0)
        std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void NoMemory(int32_t* rcode, char* msgText) {
    *rcode = kRcNoMemory;
    CopyOut(msgText, kMemoryText, kCallerTextChars);
}

namespace {

void Refuse(int32_t* rcode, char* msgText, const char* format, uint32_t function) {
    char text[DBAP_MSGTEXT_SIZE];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(function));
    *rcode = kRcError;
    CopyOut(msgText, text, kCallerTextChars);
}

} // namespace

void Malformed(int32_t* rcode, char* msgText, uint32_t function) {
    Refuse(rcode, msgText, "Malformed answer of the database-I/O service (function %u).", function);
}

void NameTooLong(int32_t* rcode, char* msgText, uint32_t function) {
    Refuse(rcode, msgText, "A name is too long for the request of the database-I/O service (function %u).", function);
}

void MissingRecord(int32_t* rcode, char* msgText, uint32_t function) {
    Refuse(rcode, msgText, "A record the database-I/O service needs is missing (function %u).", function);
}

void BadColumnCount(int32_t* rcode, char* msgText, uint32_t function) {
    Refuse(rcode, msgText, "The column count is negative (database-I/O function %u).", function);
}

void CommandTooLong(int32_t* rcode, char* msgText, uint32_t function) {
    Refuse(rcode, msgText, "The command is too long for the request of the database-I/O service (function %u).",
           function);
}

bool CommandRequestLength(uint32_t base, uint32_t entries, uint32_t commandLength, uint32_t* length) {
    // Summed in 64 bits so that the check below sees the true total rather than a wrapped one. An
    // OPNITB with 3 columns and a 50-byte command gives 392 + 48 + 50 = 490.
    const uint64_t total = uint64_t{base} + uint64_t{YSSRV_ENTRY_SIZE} * entries + commandLength;
    if (total > UINT32_MAX)
        return false;
    *length = static_cast<uint32_t>(total);
    return true;
}

} // namespace lumvw_dbap
