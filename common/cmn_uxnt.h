// The tool set's common library QvEzr, all modules at once. Each module has its own header that
// reads as its manual; this one only lists them.
#pragma once

#include "ar_alloc.h"
#include "ar_fmt.h"
#include "ar_lasterror.h"
#include "ar_loadlib.h"
#include "ar_time.h"
#include "ezr_msgdb.h"
