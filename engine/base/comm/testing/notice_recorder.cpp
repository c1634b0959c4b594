// Test stand-in of the message-display program: writes the name it was started by, its argument
// count and each argument (length and bytes) to the file named by NOTICE_RECORDER_FILE, appending, so a test can check
// that the notice text arrived as one argument, unchanged.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* file = std::getenv("NOTICE_RECORDER_FILE");
    if (file == nullptr)
        return 1;
    std::FILE* out = std::fopen(file, "ab");
    if (out == nullptr)
        return 1;
    const char* name = std::strrchr(argv[0], '/');
    std::fprintf(out, "prog=%s argc=%d\n", name == nullptr ? argv[0] : name + 1, argc - 1);
    for (int i = 1; i < argc; ++i) {
        std::fprintf(out, "%zu:", std::strlen(argv[i]));
        std::fwrite(argv[i], 1, std::strlen(argv[i]), out);
        std::fputc('\n', out);
    }
    std::fclose(out);
    return 0;
}
