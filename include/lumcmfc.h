// The value classes of the engine (library lumcmfc_9000): the byte string LUMCString, the array
// template LUMCArray in its five instances and the time value LUMCTime. Each class-based engine library
// includes this one header.
#pragma once

#include "lumcarray.h"
#include "lumcstring.h"
#include "lumctime.h"
