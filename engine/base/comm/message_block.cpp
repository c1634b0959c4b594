/*
 * Builds message blocks in segments from ASGSG0, either from a given text or from a catalogue
 * lookup through PUMCM020, and copies them out into callers' buffers. NewBlock clears the segment
 * and Fill copies at most one byte less than each field holds, so the zero left behind ends the
 * string. HandOutMessage ends a block's life by copying and freeing it in one step.
 */
#include "message_block.h"

#include <algorithm>
#include <cstring>

#include "request_format.h"

namespace lumc {
namespace {

constexpr size_t kCatalogueTextMax = 4096;
constexpr size_t kCatalogueIdLength = 8;

char* NewBlock(PUMCVT* cv, uint32_t* rcode) {
    void* segment = nullptr;
    int32_t rc = 0;
    ASGSG0(cv, &rc, kMessageBlockSize, 0, &segment);
    if (rc != 0) {
        *rcode = static_cast<uint32_t>(rc);
        return nullptr;
    }
    std::memset(segment, 0, kMessageBlockSize);
    return static_cast<char*>(segment);
}

// Low byte first whatever the machine's own order: 0x1234 is stored as 34 12.
void PutU16(char* at, uint16_t value) {
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8);
}

void Fill(char* block, std::string_view id, std::string_view text, uint16_t kind, uint16_t severity) {
    PutU16(block + kMessageKindAt, kind);
    PutU16(block + kMessageSeverityAt, severity);
    std::memcpy(block + kMessageIdAt, id.data(), std::min(id.size(), kMessageIdSize - 1));
    std::memcpy(block + kMessageTextAt, text.data(), std::min(text.size(), kMessageTextSize - 1));
}

} // namespace

void* TextMessage(PUMCVT* cv, uint32_t* rcode, std::string_view id, std::string_view text, uint16_t kind,
                  uint16_t severity) {
    char* block = NewBlock(cv, rcode);
    if (block != nullptr)
        Fill(block, id, text, kind, severity);
    return block;
}

void* CatalogueMessage(PUMCVT* cv, uint32_t* rcode, const char* id, const LumcMessageInsert* inserts,
                       int32_t insertCount, uint16_t kind, uint16_t severity) {
    char* block = NewBlock(cv, rcode);
    if (block == nullptr)
        return nullptr;
    // The lookup overwrites the first two characters of the id it is given, so it gets a copy. At
    // most 8 of the 16 zeroed bytes are filled, which keeps the copy NUL-terminated.
    char lookupId[16] = {};
    std::memcpy(lookupId, id, std::min(std::strlen(id), kCatalogueIdLength));
    // Larger than the block's text field, so a long message is cut by Fill rather than refused by
    // the lookup as too long.
    static thread_local char text[kCatalogueTextMax];
    int32_t length = 0;
    char information[LUMC_MESSAGE_INFO_SIZE] = {};
    int32_t catalogue = 0;
    PUMCM020(cv, &catalogue, lookupId, static_cast<int32_t>(sizeof text), text, &length, inserts, insertCount,
             information);
    if (catalogue != 0) {
        *rcode = static_cast<uint32_t>(catalogue);
        // The result of the free goes into its own variable, so the catalogue's code in *rcode
        // survives.
        int32_t ignored = 0;
        void* segment = block;
        FRESG0(cv, &ignored, &segment);
        return nullptr;
    }
    char idField[kMessageIdSize] = {};
    std::memcpy(idField, id, std::min(std::strlen(id), kCatalogueIdLength));
    // The letter is put behind the caller's own id: "PUM17331" with severity E gives "PUM17331E",
    // although the lookup ran as "LUM17331".
    idField[kCatalogueIdLength] = information[kCatalogueIdLength];
    Fill(block, idField, std::string_view(text, length < 0 ? 0 : static_cast<size_t>(length)), kind, severity);
    return block;
}

void ClearMessage(char* msgId, char* msgText) {
    if (msgId != nullptr)
        msgId[0] = '\0';
    if (msgText != nullptr)
        msgText[0] = '\0';
}

void HandOutMessage(PUMCVT* cv, void* message, char* msgId, char* msgText) {
    if (message == nullptr)
        return;
    const auto* bytes = static_cast<const char*>(message);
    if (msgId != nullptr) {
        std::memcpy(msgId, bytes + kMessageIdAt, kMessageIdSize);
        msgId[kMessageIdSize - 1] = '\0';
    }
    if (msgText != nullptr) {
        std::memcpy(msgText, bytes + kMessageTextAt, kMessageTextSize);
        msgText[kMessageTextSize - 1] = '\0';
    }
    // The block is freed even when both buffers are null. Only the local pointer is passed, so the
    // caller's copy still holds the old address and must not be used again.
    int32_t rc = 0;
    FRESG0(cv, &rc, &message);
}

} // namespace lumc
