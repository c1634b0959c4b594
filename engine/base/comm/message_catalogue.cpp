/*
 * Turns a message id and up to nine inserts into finished text read from a catalogue file. The
 * GETMG functions and PUMCM020 only pack their inserts into an array; PUMCM010 does the work: it
 * turns the inserts into strings, derives file name and number from the id, has ReadMessage find
 * the record and FillText expand it, then rewrites product words and splits off the severity. The
 * severity letter travels through the context's lastSeverity, where PUMCM020 picks it up after the
 * call. The text is returned by length, without a terminator.
 */
#include "message_catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client_context.h"
#include "debug_trace.h"
#include "little_endian.h"
#include "message_catalogue_format.h"
#include "segment_allocator.h"
#include "utilities.h"

namespace lumc {
namespace {

inline constexpr int32_t kTraceLevel = 3;
inline constexpr size_t kIdMinLength = 8;
// An id splits by position: in "LUM17331" the first five characters, "LUM17", name the file and
// the next three, "331", are the message number.
inline constexpr size_t kFileBaseLength = 5;
inline constexpr size_t kNumberAt = 5;
inline constexpr size_t kNumberLength = 3;
// Negative values of typeOrLength name a type; zero and above are a byte count, so a new type
// needs a negative value not used here.
inline constexpr int32_t kInsertInt = -1;
inline constexpr int32_t kInsertLong = -2;
inline constexpr int32_t kInsertHex = -5;
inline constexpr int32_t kInsertString = -10;

// PUMCM010 folds these into fewer public codes: kOverflow and kOutOfRange keep a meaning of their
// own, and the other failures become kMsgNotFound.
enum class ReadResult { kDone, kFileNotFound, kHeaderWrong, kReadFailed, kOutOfRange, kOverflow, kNoMemory };

// The leading space stands where a catalogue record has its first byte, which FillText drops; "D"
// is then the severity, followed by a separator and the text.
const char* const kBuiltInFileNotFound = " D Message file not found.\nMsgID:%1\nInfo:%2,%3,%4,%5,%6,%7,%8,%9\n";
const char* const kBuiltInMessageNotFound = " D Message not found.\nMsgID:%1\nInfo     :%2,%3,%4,%5,%6,%7,%8,%9\n";

struct WordRewrite {
    std::string_view word;
    std::string_view replacement;
};
// In this order: the longer words first, so "DREXCT-SV" is not taken as "DREXCT".
constexpr WordRewrite kProductWords[] = {
    {"\x82\x63\x82\x71\x82\x64\x82\x77\x82\x62\x82\x73", "\x82\x70\x82\x63"},  // full-width DREXCT -> QD
    {"DREXCT-SV", "QD-SV"},
    {"DREXCT", "QD"},
    {"drexct", "qd"},
    {"VKT7", "Pellarine"},
};

// A bounded output area: fails instead of writing past its limit.
class Area {
public:
    Area(char* data, size_t limit) : data_(data), limit_(limit) {}
    // Takes a piece whole or not at all. used_ never exceeds limit_, so the subtraction cannot
    // wrap, whereas adding the sizes first could.
    bool Append(std::string_view bytes) {
        if (bytes.size() > limit_ - used_) {
            return false;
        }
        std::memcpy(data_ + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        return true;
    }
    // A view into the caller's memory, valid only while that memory is held. Copying an Area
    // copies the pointer and the count, not the bytes.
    std::string_view text() const { return {data_, used_}; }

private:
    char* data_;
    size_t limit_;
    size_t used_ = 0;
};

// Fills `source` (a record or a built-in text) with the inserts into `out`.
bool FillText(std::string_view source, const std::vector<std::string>& inserts, Area& out) {
    if (source.empty()) {
        return true;
    }
    // The first byte tells which end mark applies: a record that starts with NUL runs to
    // kRecordEnd, while a text that starts with anything else runs to a NUL or to its end.
    const char end = source[0] == '\0' ? static_cast<char>(kRecordEnd) : '\0';
    source.remove_prefix(1);
    source = source.substr(0, source.find(end));
    for (size_t i = 0; i < source.size(); ++i) {
        // Only %1 to %9 are placeholders, so "%12" is insert 1 followed by a "2", and "%0" or a
        // last "%" is copied as it stands. Inserted text is not searched for placeholders again.
        if (source[i] == '%' && i + 1 < source.size() && source[i + 1] >= '1' && source[i + 1] <= '9') {
            const size_t n = static_cast<size_t>(source[i + 1] - '1');
            // A placeholder without an insert vanishes from the text and is no error: "code %1"
            // with no inserts becomes "code ".
            if (n < inserts.size() && !out.Append(inserts[n])) {
                return false;
            }
            ++i;
        } else if (!out.Append(source.substr(i, 1))) {
            return false;
        }
    }
    return true;
}

// The text of one insert; false for a type that is not valid.
bool InsertText(const LumcMessageInsert& insert, std::string* text) {
    // Eight hex digits and the NUL are the most that is written here.
    char number[16];
    if (insert.typeOrLength >= 0) {
        // Exactly this many bytes are taken, so the data needs no NUL, and a length of 0 gives an
        // empty insert that still counts as one.
        text->assign(static_cast<const char*>(insert.pointer), static_cast<size_t>(insert.typeOrLength));
    } else if (insert.typeOrLength == kInsertInt) {
        *text = std::to_string(*static_cast<const int*>(insert.pointer));
    } else if (insert.typeOrLength == kInsertLong) {
        *text = std::to_string(*static_cast<const int32_t*>(insert.pointer));
    } else if (insert.typeOrLength == kInsertHex) {
        std::snprintf(number, sizeof number, "%x", static_cast<unsigned>(*static_cast<const uint32_t*>(insert.pointer)));
        *text = number;
    } else if (insert.typeOrLength == kInsertString) {
        *text = static_cast<const char*>(insert.pointer);
    } else {
        return false;
    }
    return true;
}

// With "LUM17" this gives "LUM17.msg" or "LUM17.msg.euc" for Japanese and "LUM17.msg.english" for
// English; another language uses the bare name.
const char* Ending(const LumcClientContext* c) {
    if (c->languageType == kLanguageJapanese) {
        return c->eucCatalogue == 1 ? ".msg.euc" : ".msg";
    }
    return c->languageType == kLanguageEnglish ? ".msg.english" : "";
}

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// Reads message `number` of the catalogue `fileName` and fills it into `out`.
ReadResult ReadMessage(LumcClientContext* c, const std::string& fileName, int number,
                       const std::vector<std::string>& inserts, Area& out) {
    std::string path;
    if (!FindInstalledFile(fileName, &path)) {
        return ReadResult::kFileNotFound;
    }
    void* record = nullptr;
    SegmentRequest request;
    request.size = kCatalogueRecordMax;
    if (AllocateSegment(c, request, &record) != kSegDone) {
        return ReadResult::kNoMemory;
    }
    // Gives the record segment back on every return below. It is declared before the file, so the
    // file is closed first.
    struct RecordFree {
        LumcClientContext* c;
        void** record;
        ~RecordFree() { FreeSegment(c, record); }
    } recordFree{c, &record};
    // Writers cannot be shut out on Linux; the file is opened for reading only.
    FilePtr file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        return ReadResult::kFileNotFound;
    }
    uint8_t header[kCatalogueHeaderSize];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header || header[0] != kCatalogueType ||
        std::memcmp(header + kCatalogueMagicAt, kCatalogueMagic, std::strlen(kCatalogueMagic)) != 0) {
        return ReadResult::kHeaderWrong;
    }
    const uint8_t* limit = header + sizeof header;
    int16_t count = 0;
    int16_t first = 0;
    int16_t widthFlag = 0;
    GetS16LE(header + kCatalogueCountAt, limit, &count);
    GetS16LE(header + kCatalogueFirstAt, limit, &first);
    GetS16LE(header + kCatalogueWidthAt, limit, &widthFlag);
    // The file holds count consecutive numbers from first: with first 100 and count 50, numbers
    // 100 to 149 pass. A count of 0 refuses every number. The sum is done in int, so two 16-bit
    // values cannot overflow it.
    if (number < first || number > first + count - 1) {
        return ReadResult::kOutOfRange;
    }
    const long width = widthFlag == kCatalogueNarrowOffsets ? 2 : 4;
    uint8_t entry[4] = {};
    // The offset table follows the header directly. Number 105 in a file that starts at 100 has
    // its entry at header size + 5 * 2 with narrow offsets, or + 5 * 4 with wide ones.
    if (std::fseek(file.get(), static_cast<long>(kCatalogueHeaderSize) + (number - first) * width, SEEK_SET) != 0 ||
        std::fread(entry, 1, static_cast<size_t>(width), file.get()) != static_cast<size_t>(width)) {
        return ReadResult::kReadFailed;
    }
    int64_t offset = 0;
    if (width == 2) {
        int16_t narrow = 0;
        GetS16LE(entry, entry + 2, &narrow);
        offset = narrow;
    } else {
        uint32_t wide = 0;
        GetU32LE(entry, entry + 4, &wide);
        // Both widths are signed, so a value with the top bit set turns negative and is refused
        // below instead of being used as a large offset.
        offset = static_cast<int32_t>(wide);
    }
    if (offset < 0 || std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) {
        return ReadResult::kReadFailed;
    }
    // A short read is normal for a record near the end of the file, so only a stream error counts
    // as failure; FillText finds the record's end itself. An offset past the end reads nothing,
    // and PUMCM010 then reports the empty text as kMsgBadNumber.
    const size_t got = std::fread(record, 1, kCatalogueRecordMax, file.get());
    if (std::ferror(file.get())) {
        return ReadResult::kReadFailed;
    }
    return FillText(std::string_view(static_cast<const char*>(record), got), inserts, out) ? ReadResult::kDone
                                                                                           : ReadResult::kOverflow;
}

std::string RewriteProductWords(std::string text) {
    DebugLine(kTraceLevel, "(PUMCM010_1)start\n");
    for (const WordRewrite& rewrite : kProductWords) {
        size_t at = 0;
        while ((at = text.find(rewrite.word, at)) != std::string::npos) {
            text.replace(at, rewrite.word.size(), rewrite.replacement);
            // Goes on behind the replacement, so the loop ends even if a replacement contains its
            // own word.
            at += rewrite.replacement.size();
        }
    }
    DebugLine(kTraceLevel, "(PUMCM010_1)end\n");
    return text;
}

// Stores the code, if the caller wants it, and returns the same value, so the two ways of
// reporting always agree.
int32_t Report(int32_t* rcode, int32_t rc) {
    if (rcode != nullptr) {
        *rcode = rc;
    }
    return rc;
}

}  // namespace

int32_t PUMCM010(PUMCVT* cv, int32_t* rcode, char* id, int32_t maxLength, char* text, int32_t* length,
                 std::span<const LumcMessageInsert> inserts) {
    // The outputs are emptied before the arguments are checked, so a refused call leaves no old
    // text or length behind.
    if (length != nullptr) {
        *length = 0;
    }
    if (text != nullptr && maxLength > 0) {
        text[0] = '\0';
    }
    DebugLine(kTraceLevel, "(PUMCM010)start\n");
    LumcClientContext* c = ContextOf(cv);
    if (c == nullptr || id == nullptr || length == nullptr || (text == nullptr && maxLength > 0)) {
        return Report(rcode, kMsgBadNumber);
    }
    const size_t max = maxLength > 0 ? static_cast<size_t>(maxLength) : 0;
    std::vector<std::string> texts;
    // The first null pointer ends the list, even if valid inserts follow it, and inserts beyond
    // kMaxInserts are ignored. An unknown type fails the whole call.
    for (const LumcMessageInsert& insert : inserts.subspan(0, std::min(inserts.size(), kMaxInserts))) {
        if (insert.pointer == nullptr) {
            break;
        }
        std::string one;
        if (!InsertText(insert, &one)) {
            return Report(rcode, kMsgBadNumber);
        }
        texts.push_back(std::move(one));
    }

    // Without an id no catalogue is read: the inserts are joined with spaces, so "a" and "b" give
    // "a b". lastSeverity is left as it was.
    if (id[0] == '\0' || id[0] == ' ') {
        std::string joined;
        for (const std::string& one : texts) {
            joined += one + " ";
        }
        if (!joined.empty()) {
            joined.pop_back();
        }
        if (joined.size() > max) {
            return Report(rcode, kMsgTooLong);
        }
        std::memcpy(text, joined.data(), joined.size());
        *length = static_cast<int32_t>(joined.size());
        return Report(rcode, kMsgDone);
    }

    const size_t idLength = std::strlen(id);
    // Writes into the caller's id, so it must be modifiable memory: "PUM17331" becomes "LUM17331",
    // and this happens even if the id is then refused as too short. The second character is
    // touched only when there is one, so the terminator stays.
    id[0] = 'L';
    if (idLength >= 2) {
        id[1] = 'U';
    }
    if (idLength < kIdMinLength) {
        return Report(rcode, kMsgBadNumber);
    }
    const std::string fileName = std::string(id, kFileBaseLength) + Ending(c);
    // Three characters that do not start with a number give 0, which is then checked against the
    // file's range like any other number.
    const int number = std::atoi(std::string(id + kNumberAt, kNumberLength).c_str());
    const std::string_view rewrittenId(id, kIdMinLength);

    // Room for the severity, the separator and one byte more, plus the inserts. With max 100 and
    // one insert of 5 bytes this is 103 + 6 = 109, and the segment is 220 bytes.
    size_t workSize = max + 3;
    for (const std::string& one : texts) {
        workSize += one.size() + 1;
    }
    void* work = nullptr;
    SegmentRequest request;
    request.size = static_cast<uint32_t>(2 * workSize + 2);
    request.tag = "PUMCM010";
    // The size is tested before the allocation, so a request whose size was cut to 32 bits is
    // never made.
    if (2 * workSize + 2 > UINT32_MAX / 2 || AllocateSegment(c, request, &work) != kSegDone) {
        return Report(rcode, kMsgNoWorkMemory);
    }
    Area filled(static_cast<char*>(work), max + 3);
    DebugLine(kTraceLevel, "(PUMCM010)before PUMCM999\n");
    ReadResult result = ReadMessage(c, fileName, number, texts, filled);
    DebugLine(kTraceLevel, "(PUMCM010)after PUMCM999.iRcode=%ld,msg=%s\n", static_cast<int32_t>(result),
              std::string(filled.text()).c_str());
    // These two messages report a missing file or message themselves, so they must work without a
    // catalogue. The id is compared after its rewrite, so "PUM15002" matches too.
    if (result != ReadResult::kDone && (rewrittenId == "LUM15002" || rewrittenId == "LUM15003")) {
        // Starts again at the beginning of the same segment and overwrites what a failed read left
        // there.
        Area builtIn(static_cast<char*>(work), max + 3);
        const char* source = rewrittenId == "LUM15002" ? kBuiltInFileNotFound : kBuiltInMessageNotFound;
        result = FillText(source, texts, builtIn) ? ReadResult::kDone : ReadResult::kOverflow;
        filled = builtIn;
    }
    int32_t rc = kMsgDone;
    if (result == ReadResult::kOverflow) {
        rc = kMsgTooLong;
    } else if (result == ReadResult::kOutOfRange) {
        rc = kMsgBadNumber;
    } else if (result != ReadResult::kDone) {
        rc = kMsgNotFound;
    } else {
        const std::string rewritten = RewriteProductWords(std::string(filled.text()));
        // The first two characters are the severity and a separator: "E code 7" has 8 characters,
        // of which 6 are text. Length is measured after the rewriting, because a replacement can
        // be longer than its word: "VKT7" to "Pellarine" adds 5.
        const int64_t textLength = static_cast<int64_t>(rewritten.size()) - 2;
        if (textLength < 1) {
            rc = kMsgBadNumber;
        } else if (textLength > static_cast<int64_t>(max)) {
            rc = kMsgTooLong;
        } else {
            // Set only when a message is delivered, so after a failure the context still holds the
            // earlier letter.
            c->lastSeverity = rewritten[0];
            // No NUL is added, so the caller must go by *length.
            std::memcpy(text, rewritten.data() + 2, static_cast<size_t>(textLength));
            *length = static_cast<int32_t>(textLength);
        }
    }
    // Each outcome after the allocation comes through here. filled points into this segment and
    // must not be read afterwards.
    FreeSegment(c, &work);
    DebugLine(kTraceLevel, "(PUMCM010)end\n");
    return Report(rcode, rc);
}

}  // namespace lumc

using lumc::PUMCM010;

// With no inserts, placeholders in the message are dropped from the text.
extern "C" int32_t GETMG0(PUMCVT* cv, int32_t* rcode, char* id, int32_t /*reserved*/, int32_t maxLength, char* text,
                          int32_t* length) {
    return PUMCM010(cv, rcode, id, maxLength, text, length, {});
}

// A null p1 counts as no insert at all, whatever t1 says.
extern "C" int32_t GETMG1(PUMCVT* cv, int32_t* rcode, char* id, int32_t, int32_t maxLength, char* text,
                          int32_t* length, const void* p1, int32_t t1) {
    const LumcMessageInsert inserts[] = {{p1, t1}};
    return PUMCM010(cv, rcode, id, maxLength, text, length, inserts);
}

extern "C" int32_t GETMG2(PUMCVT* cv, int32_t* rcode, char* id, int32_t, int32_t maxLength, char* text,
                          int32_t* length, const void* p1, int32_t t1, const void* p2, int32_t t2) {
    const LumcMessageInsert inserts[] = {{p1, t1}, {p2, t2}};
    return PUMCM010(cv, rcode, id, maxLength, text, length, inserts);
}

extern "C" int32_t GETMG3(PUMCVT* cv, int32_t* rcode, char* id, int32_t, int32_t maxLength, char* text,
                          int32_t* length, const void* p1, int32_t t1, const void* p2, int32_t t2, const void* p3,
                          int32_t t3) {
    const LumcMessageInsert inserts[] = {{p1, t1}, {p2, t2}, {p3, t3}};
    return PUMCM010(cv, rcode, id, maxLength, text, length, inserts);
}

extern "C" int32_t GETMG4(PUMCVT* cv, int32_t* rcode, char* id, int32_t, int32_t maxLength, char* text,
                          int32_t* length, const void* p1, int32_t t1, const void* p2, int32_t t2, const void* p3,
                          int32_t t3, const void* p4, int32_t t4) {
    const LumcMessageInsert inserts[] = {{p1, t1}, {p2, t2}, {p3, t3}, {p4, t4}};
    return PUMCM010(cv, rcode, id, maxLength, text, length, inserts);
}

extern "C" int32_t GETMG5(PUMCVT* cv, int32_t* rcode, char* id, int32_t, int32_t maxLength, char* text,
                          int32_t* length, const void* p1, int32_t t1, const void* p2, int32_t t2, const void* p3,
                          int32_t t3, const void* p4, int32_t t4, const void* p5, int32_t t5) {
    const LumcMessageInsert inserts[] = {{p1, t1}, {p2, t2}, {p3, t3}, {p4, t4}, {p5, t5}};
    return PUMCM010(cv, rcode, id, maxLength, text, length, inserts);
}

// Inserts are positional and end at the first null pointer: with p4 null only %1 to %3 are filled,
// even if p5 is given.
extern "C" int32_t GETMG9(PUMCVT* cv, int32_t* rcode, char* id, int32_t, int32_t maxLength, char* text,
                          int32_t* length, const void* p1, int32_t t1, const void* p2, int32_t t2, const void* p3,
                          int32_t t3, const void* p4, int32_t t4, const void* p5, int32_t t5, const void* p6,
                          int32_t t6, const void* p7, int32_t t7, const void* p8, int32_t t8, const void* p9,
                          int32_t t9) {
    const LumcMessageInsert inserts[] = {{p1, t1}, {p2, t2}, {p3, t3}, {p4, t4}, {p5, t5},
                                         {p6, t6}, {p7, t7}, {p8, t8}, {p9, t9}};
    return PUMCM010(cv, rcode, id, maxLength, text, length, inserts);
}

// Takes the inserts as an array. A null array or a count of zero or less means no inserts, not an
// error.
extern "C" int32_t PUMCM020(PUMCVT* cv, int32_t* rcode, char* id, int32_t maxLength, char* text, int32_t* length,
                            const LumcMessageInsert* inserts, int32_t insertCount, char* information) {
    const size_t count = inserts == nullptr || insertCount <= 0 ? 0 : static_cast<size_t>(insertCount);
    const int32_t rc = PUMCM010(cv, rcode, id, maxLength, text, length, std::span(inserts, count));
    if (information != nullptr) {
        // The buffer must hold kMessageInfoSize bytes. It is filled on failure too, with the id as
        // PUMCM010 left it, so "PUM17331" shows up as "LUM17331".
        std::memset(information, 0, lumc::kMessageInfoSize);
        for (size_t i = 0; id != nullptr && i < 8 && id[i] != '\0'; ++i) {
            information[i] = id[i];
        }
        const LumcClientContext* c = lumc::ContextOf(cv);
        // After a failed call or one with a blank id this is the letter of an earlier message, so
        // it belongs to this text only when a catalogue message was delivered.
        information[8] = c == nullptr ? '\0' : c->lastSeverity;
    }
    // The text has no terminator, so the trace gets a copy cut to the reported length; failures
    // leave that at 0.
    const int32_t shown = length == nullptr ? 0 : *length;
    lumc::DebugLine(3, "(PUMCM020)end.rcode=%ld,length=%ld,Buffer=%s\n", rc, shown,
                    std::string(text == nullptr ? "" : text, static_cast<size_t>(shown)).c_str());
    return rc;
}
