// Editing a number into a picture (not yet built: edited targets are refused as unsupported).
#include "conversion.h"

namespace luwce {

int EditValue(Conversion& c) { return c.Fail(PUWC_D_UNSUPPORTED); }

} // namespace luwce
