// The maker of the BIFF8 book writer, still to come (its source replaces this file).
#include "engine/pending.h"
#include "writers.h"

CK_OutputBase* NewBiffWriter(void*) {
    ENGINE_PENDING("CQDEConv::OpenBook type 9");
}
