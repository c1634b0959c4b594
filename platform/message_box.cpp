/*
 * Stands in for a modal box: a call records the box, runs the hook, dispatches pending messages
 * and returns OK. The record and the hook are thread_local, so threads do not see each other's
 * boxes.
 */
#include "message_box.h"

#include <cstdio>

#include "thread_timer.h"

namespace qv::platform {
namespace {

thread_local std::vector<ShownBox> shown;
thread_local std::function<void(const ShownBox&)> boxHook;

} // namespace

int MessageBoxStandIn(const char* text, const char* caption, uint32_t style) {
    ShownBox box{caption == nullptr ? "" : caption, text == nullptr ? "" : text, style};
    std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
    // Recorded before the hook runs, so the hook already finds this box in ShownBoxes.
    shown.push_back(box);
    if (boxHook) {
        // A copy: the hook may replace itself while it runs.
        const auto hook = boxHook;
        hook(box);
    }
    DispatchPendingMessages();
    return kIdOk;
}

const std::vector<ShownBox>& ShownBoxes() {
    return shown;
}

void ClearShownBoxes() {
    shown.clear();
}

void SetMessageBoxHook(std::function<void(const ShownBox&)> hook) {
    boxHook = std::move(hook);
}

} // namespace qv::platform
