// The tool set's common library QvEzr, all modules at once. Each module has its own header that
// reads as its manual; this one only lists them.
#pragma once

#include "al_aprdata.h"
#include "al_inifile.h"
#include "al_path.h"
#include "ar_alloc.h"
#include "ar_dirent.h"
#include "ar_event.h"
#include "ar_fmt.h"
#include "ar_handle.h"
#include "ar_lasterror.h"
#include "ar_loadlib.h"
#include "ar_socket.h"
#include "ar_thread.h"
#include "ar_time.h"
#include "ar_waitevent.h"
#include "ezr_msgdb.h"
#include "sc_file.h"
#include "sc_getopt.h"
#include "sc_mapfile.h"
#include "sc_path.h"
#include "sc_string.h"
