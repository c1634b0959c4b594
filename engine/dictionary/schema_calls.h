// Schema and table definitions: the rows of the functions and the steps their calls share.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "dic_frame.h"

namespace lumvw {

// The single calls that return a comment keep the server's rcode and message themselves (S-keep)
// so that a server failure can empty their comment while a transfer failure leaves it.
inline constexpr Variant kDescribeVariant{Exchange::kSynchronous, Entry::kRcodeClear, Transfer::k20, ServerRule::kOwn};

inline constexpr FunctionRow kGetSchemaDescRow{"DICAPGetSchemaDesc", 305, kDescribeVariant, false, Memory::kText,
                                               "VWGTSCDE", PathSource::kCopy, 3};
inline constexpr FunctionRow kGetSchemaDescExRow{"DICAPGetSchemaDescEx", 307, kR1, false, Memory::kText, "VWGTSCDX"};
inline constexpr FunctionRow kGetSchemaListRow{
    "DICAPGetSchemaList", 2258, kR3, true, Memory::kText, "VWGTSCLS", PathSource::kCopy, 0, "vwgtscls"};
inline constexpr FunctionRow kGetTableDescRow{"DICAPGetTableDesc", 405, kDescribeVariant, false, Memory::kText,
                                              "VWGTTBDE", PathSource::kCopy, 3};

// The host-name out-parameter holds a whole path name: 259 characters and a NUL.
inline constexpr size_t kHostNameSize = 260;

// S-keep on an answer whose row reads the server rcode itself: true when it is 0; else the
// answer's message and the server rcode. A block too short for the rcode is malformed.
bool ServerKept(Call& call, const BlockReader& answer);
// The current path's name into a host-name out-parameter (empty without a path).
void CurrentPathName(PUMCVT* cv, char* out);

// The fixed request with one 40-byte name at 324.
Request NameRequest(Call& call, uint32_t size, const char* name);

// How a form-2 list writes its answer to the debug trace: every block dumped at `level` under
// `title`; with `headLines` the dump is framed by lines of the row's tag (the answer's address
// before it, the 340-byte block head after it).
struct AnswerDump {
    int32_t level;
    const char* title;
    bool headLines = false;
};
// The asynchronous exchange of a form-2 list's request with the caller's job id and done word
// (null: locals); true with the answer, which has been dumped.
bool SendForm2(Call& call, Request request, AnswerChain* answer, const AnswerDump& dump, uint32_t* jobId = nullptr,
               uint32_t* done = nullptr);
// The total record count of an open form-2 list (the u32 at 324 of its first block).
uint32_t Form2Total(void* const* ca);

// A variable record of the form-2 answers: numbers.size() u32 values from `at`, then texts.size()
// length-prefixed texts; *size receives the record's bytes. False when a field leaves the block.
bool ReadVariableRecord(const BlockReader& block, size_t at, std::span<uint32_t> numbers, std::span<std::string> texts,
                        size_t* size);
// Numbers into the caller's longs, texts into caller buffers of `capacity` bytes, in order.
void PutNumbers(std::initializer_list<int32_t*> outs, const uint32_t* values);
void PutTexts(std::initializer_list<char*> outs, const std::string* texts, size_t capacity);
// Empties the texts and zeroes the numbers of a call that clears its out-parameters at entry.
void ClearOuts(std::initializer_list<char*> texts, std::initializer_list<int32_t*> numbers);

} // namespace lumvw
