// The one virtual operation of each layout list (its record), so that the vtables link.
#include "document/lists.h"
#include "engine/pending.h"

