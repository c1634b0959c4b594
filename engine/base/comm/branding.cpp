// The branding readers: display strings and a number for the engine's front ends, from the text
// file "kestrelix.rc" (lines 1, 2 and 4 display strings, line 3 unused, line 5 a number).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "lumcsysc.h"
#include "text_lines.h"
#include "utilities.h"

namespace lumc {
namespace {

inline constexpr const char* kBrandingFile = "kestrelix.rc";
inline constexpr size_t kBrandingLineMax = LUMC_BRANDING_LINE_SIZE - 1;

inline constexpr int32_t kBrandingDone = 0;
inline constexpr int32_t kBrandingNotFound = 1;
inline constexpr int32_t kBrandingOpenFailed = 2;
inline constexpr int32_t kBrandingTooShort = 3;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Opens the branding file; returns kBrandingDone with *file set, or the failure result.
int32_t OpenBranding(FilePtr* file, uint32_t* error) {
    std::string path;
    if (!FindInstalledFile(kBrandingFile, &path)) {
        return kBrandingNotFound;
    }
    file->reset(std::fopen(path.c_str(), "rb"));
    if (!*file) {
        if (error != nullptr) {
            *error = static_cast<uint32_t>(errno);
        }
        return kBrandingOpenFailed;
    }
    return kBrandingDone;
}

// Reads the next line into `buffer` (when not null), at most 1023 characters and NUL-terminated.
bool ReadBrandingLine(FILE* file, char* buffer, uint32_t* error) {
    std::string line;
    errno = 0;
    if (!ReadTextLine(file, kBrandingLineMax, &line)) {
        if (error != nullptr) {
            *error = static_cast<uint32_t>(errno);
        }
        return false;
    }
    if (buffer != nullptr) {
        std::memcpy(buffer, line.data(), line.size());
        buffer[line.size()] = '\0';
    }
    return true;
}

}  // namespace
}  // namespace lumc

extern "C" int32_t LUMCBranding(char* line1, char* line2, char* line4, uint32_t* error) {
    using namespace lumc;
    FilePtr file;
    if (const int32_t rc = OpenBranding(&file, error); rc != kBrandingDone) {
        return rc;
    }
    char* const targets[] = {line1, line2, nullptr, line4};
    for (char* target : targets) {
        if (!ReadBrandingLine(file.get(), target, error)) {
            return kBrandingTooShort;
        }
    }
    return kBrandingDone;
}

extern "C" int32_t LUMCBranding_Num(int32_t* number, uint32_t* error) {
    using namespace lumc;
    FilePtr file;
    if (const int32_t rc = OpenBranding(&file, error); rc != kBrandingDone) {
        return rc;
    }
    constexpr int kLinesBeforeNumber = 4;
    for (int i = 0; i < kLinesBeforeNumber; ++i) {
        if (!ReadBrandingLine(file.get(), nullptr, error)) {
            return kBrandingTooShort;
        }
    }
    char line[LUMC_BRANDING_LINE_SIZE];
    if (!ReadBrandingLine(file.get(), line, error)) {
        return kBrandingTooShort;
    }
    if (number != nullptr) {
        *number = static_cast<int32_t>(std::atoi(line));
    }
    return kBrandingDone;
}
