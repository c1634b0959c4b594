// The dumper's code converter: EUC-JP to Shift_JIS through glibc iconv, for comment files written
// in EUC. Without a converter (iconv cannot open the pair) the text is copied unchanged, as the
// tool set's converter does without its outside library.
#pragma once

#include <cstddef>

namespace qv::ezrrtrc {

// Caller-held converter; `ujtosj` is nullptr when no converter is available.
struct JcodeConverter {
    void* ujtosj = nullptr;
};

int opljcode_open(JcodeConverter* converter);
int opljcode_close(JcodeConverter* converter);
// Converts the EUC-JP text `in` into `out` (size bytes with its NUL, cut on a whole character):
// out on success; 0 without a converter or on a conversion failure, with `in` copied (cut) into out.
char* oplujtosj(const JcodeConverter* converter, char* out, size_t size, const char* in);

// The file name of a path without its folders.
const char* SCbasename(const char* path);

} // namespace qv::ezrrtrc
