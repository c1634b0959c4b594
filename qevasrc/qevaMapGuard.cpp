// The bus-error guard of mapped input files (qevaMapGuard.h).
//
// A slot is claimed by its `claimed` flag; its range is published by storing `base` last, with
// release order, and taken back by clearing `base` first, so the handler, which reads `base` with
// acquire order, never sees a range that is being set up or torn down. The handler calls only
// mmap, which is a plain system call here.
#include "qevasrc/qevaMapGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<uintptr_t> base{0};
    std::atomic<size_t> bytes{0};
    std::atomic<bool> faulted{false};
};

Slot g_slots[kQevaMapGuardSlots];
uintptr_t g_pageMask = 0;
struct sigaction g_previous;
std::once_flag g_installOnce;
bool g_installed = false;

void PassOn(int sig, siginfo_t* info, void* context) {
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN && g_previous.sa_handler != nullptr) {
        g_previous.sa_handler(sig);
        return;
    }
    // Back to the default: the faulting access runs again and ends the process as it would have.
    signal(SIGBUS, SIG_DFL);
}

void OnBusError(int sig, siginfo_t* info, void* context) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& slot : g_slots) {
        const uintptr_t base = slot.base.load(std::memory_order_acquire);
        if (base == 0 || at < base || at - base >= slot.bytes.load(std::memory_order_relaxed))
            continue;
        void* page = reinterpret_cast<void*>(at & g_pageMask);
        if (mmap(page, ~g_pageMask + 1, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            break;
        slot.faulted.store(true, std::memory_order_relaxed);
        return;
    }
    PassOn(sig, info, context);
}

void Install() {
    g_pageMask = ~(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)) - 1);
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    g_installed = sigaction(SIGBUS, &action, &g_previous) == 0;
}

} // namespace

int qevaMapGuardAdd(const void* base, size_t bytes) {
    std::call_once(g_installOnce, Install);
    if (!g_installed || base == nullptr || bytes == 0)
        return -1;
    for (int i = 0; i < kQevaMapGuardSlots; ++i) {
        Slot& slot = g_slots[i];
        bool expected = false;
        if (!slot.claimed.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
            continue;
        slot.faulted.store(false, std::memory_order_relaxed);
        slot.bytes.store(bytes, std::memory_order_relaxed);
        slot.base.store(reinterpret_cast<uintptr_t>(base), std::memory_order_release);
        return i;
    }
    return -1;
}

bool qevaMapGuardFaulted(int slot) {
    return slot >= 0 && slot < kQevaMapGuardSlots && g_slots[slot].faulted.load(std::memory_order_relaxed);
}

void qevaMapGuardRemove(int slot) {
    if (slot < 0 || slot >= kQevaMapGuardSlots)
        return;
    Slot& s = g_slots[slot];
    s.base.store(0, std::memory_order_release);
    s.bytes.store(0, std::memory_order_relaxed);
    s.claimed.store(false, std::memory_order_release);
}
