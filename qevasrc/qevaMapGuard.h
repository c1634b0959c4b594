// Input files read through a mapping, guarded against being cut short while they are read.
//
// A mapped file that another process truncates during a run turns every read of a page past its
// new end into SIGBUS, which would end the process half-way through its results. While a mapping
// is guarded, a bus error inside it is caught: the page is replaced by a page of zeros, so the
// reader goes on, and the guard remembers the fault. The reader asks at the end of the file and
// fails the run with a read error, so no result of the changed file is taken for a whole one.
// A bus error outside every guarded mapping goes to the disposition that was there before.
//
// The guard is process-wide and lock-free in its handler: at most kQevaMapGuardSlots mappings are
// guarded at a time (one per search run reading a file); a mapping that finds no slot is simply
// not guarded, as before.
#pragma once

#include <stddef.h>

enum { kQevaMapGuardSlots = 64 };

// Guards [base, base+bytes); a slot number (>= 0) for the calls below, or -1 when every slot is
// taken or the handler could not be installed.
int qevaMapGuardAdd(const void* base, size_t bytes);
// Whether a page of the guarded mapping was lost to a bus error since it was guarded.
bool qevaMapGuardFaulted(int slot);
// Ends the guard of a slot (before the mapping goes away); -1 is ignored.
void qevaMapGuardRemove(int slot);
