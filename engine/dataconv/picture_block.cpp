// Compiled picture blocks for numeric descriptors (not yet built: every call fails as unsupported).
#include "conversion.h"

namespace luwce {

uint16_t BuildPictureBlock(PUWCIPBA*) { return kResultFailed; }

} // namespace luwce
