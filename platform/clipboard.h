// Clipboard stand-in: the hand-over of a memory block to the desktop's clipboard.
//
// Linux has no clipboard a process could give a global memory block to (there is no desktop session
// behind an engine process), so the clipboard never opens. A caller that meant to hand a block over
// keeps it and must free it; nothing is ever put anywhere. The other calls answer as they would on a
// clipboard that is not open.
#pragma once

namespace qv::platform {

// Always false: there is no clipboard to open. `owner` is the window that would own it.
bool OpenClipboard(const void* owner);
// False: the clipboard is not open.
bool EmptyClipboard();
// 0: no format can be registered.
unsigned RegisterClipboardFormat(const char* name);
// Null: the block was not taken, the caller still owns it.
void* SetClipboardData(unsigned format, void* block);
// False: the clipboard is not open.
bool CloseClipboard();

} // namespace qv::platform
