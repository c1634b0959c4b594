// Text-mode streams as the original run-time had them: a stream opened without "b" writes every LF
// as CR LF and reads CR LF as LF (a CR before another byte is kept), so that files stay
// byte-compatible with those written on Windows. Positions (ftell, fseek) are offsets of the file
// itself. A mode with "b" gives a plain stream. Every descriptor is close-on-exec.
#pragma once

#include <cstdio>

namespace qv::platform {

// fopen with the text-mode rule above; NULL with errno set on failure.
FILE* OpenStream(const char* path, const char* mode);

} // namespace qv::platform
