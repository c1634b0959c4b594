// The clipboard stand-in (clipboard.h): a clipboard that never opens.
#include "clipboard.h"

namespace qv::platform {

bool OpenClipboard(const void*) {
    return false;
}

bool EmptyClipboard() {
    return false;
}

unsigned RegisterClipboardFormat(const char*) {
    return 0;
}

void* SetClipboardData(unsigned, void*) {
    return nullptr;
}

bool CloseClipboard() {
    return false;
}

} // namespace qv::platform
