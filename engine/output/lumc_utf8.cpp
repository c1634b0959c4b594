// The writers' name of the UTF-8 next-character step.
#include "lumcutf8.h"
#include "output/charnext.h"

extern "C" const char* LUMCCharNextUTF8(const char* p) {
    return lumc_CharNextUTF8(p);
}
