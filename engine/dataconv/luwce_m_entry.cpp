// The one export of LUWCE_M_9000: the converter with no library-wide state and no lock. Every working field of
// a call lives on its stack and in the caller's work area, so calls with distinct blocks may run concurrently.
#include "conversion.h"

extern "C" uint16_t puwccv00_M(PUWCCVPB* block) { return luwce::Convert(block); }
