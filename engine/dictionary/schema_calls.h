// Schema and table definitions: the rows of the functions and the steps their calls share.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "dic_frame.h"
#include "dic_list.h"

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

// The form-2 list helpers (SendForm2, Form2Total, ReadVariableRecord) come with dic_list.h.
// Numbers into the caller's longs, texts into caller buffers of `capacity` bytes, in order.
void PutNumbers(std::initializer_list<int32_t*> outs, const uint32_t* values);
void PutTexts(std::initializer_list<char*> outs, const std::string* texts, size_t capacity);
// Empties the texts and zeroes the numbers of a call that clears its out-parameters at entry.
void ClearOuts(std::initializer_list<char*> texts, std::initializer_list<int32_t*> numbers);

} // namespace lumvw
