// The older-format document: its pages, layouts and records, which the reader of the older archive
// fills; nothing outside this library sees them.
#include "oldformat/docold.h"

struct CZovEdizDocOld::Impl {};
