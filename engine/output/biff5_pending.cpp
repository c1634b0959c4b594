// The maker of the BIFF5 book writer, still to come (its source replaces this file).
#include "engine/pending.h"
#include "writers.h"

CK_OutputBase* NewExcelWriter(void*) {
    ENGINE_PENDING("CQDEConv::OpenBook type 15");
}
