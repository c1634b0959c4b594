// MessageBox stand-in: a box with a caption, a text and an OK button, without a window.
//
// Linux has no desktop to show a task-modal, topmost box on, so the box is written to standard
// error as "<caption>: <text>" (bytes as given; texts may be Shift_JIS), recorded for the calling
// thread, and answered OK at once. While it is "open" the thread dispatches its pending messages
// once, as a modal box's own loop would, so thread timers can run their procedures inside it.
// A test may install a hook that sees the box while it is open (and may run more work there).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::platform {

inline constexpr uint32_t kMbOk = 0x00000000;
inline constexpr uint32_t kMbTaskModal = 0x00002000;
inline constexpr uint32_t kMbTopmost = 0x00040000;
// The stop and exclamation icons (MB_ICONHAND, MB_ICONEXCLAMATION).
inline constexpr uint32_t kMbIconHand = 0x00000010;
inline constexpr uint32_t kMbIconExclamation = 0x00000030;
inline constexpr int kIdOk = 1;

// Shows the box; returns kIdOk.
int MessageBoxStandIn(const char* text, const char* caption, uint32_t style);

struct ShownBox {
    std::string caption;
    std::string text;
    uint32_t style = 0;
};

// The boxes the calling thread showed, oldest first; Clear forgets them.
const std::vector<ShownBox>& ShownBoxes();
void ClearShownBoxes();

// Called with every box while it is open; an empty function removes the hook. The hook is the
// calling thread's.
void SetMessageBoxHook(std::function<void(const ShownBox&)> hook);

} // namespace qv::platform
