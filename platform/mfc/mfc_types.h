// The MFC-shaped value classes of the engine's class layers (header-only stand-ins): the byte string
// CString, the arrays CStringArray, CDWordArray, CUIntArray, CWordArray, CPtrArray and CObArray, and the
// time values.
// include/lumcmfc_convert.h converts them to and from the engine's LUMCString and LUMCArray.
#pragma once

#include "mfc_array.h"
#include "mfc_string.h"
#include "mfc_time.h"
