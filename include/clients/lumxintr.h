// LUMXINTR_9000, the viewer bridge: the link between the engine and the outside data-mining viewer,
// which is installed separately.
//
// IsInstalledChartLoomix tells whether the viewer is installed; ChartLoomix hands it an analysis
// result (a data file and its layout records). The bridge finds the viewer through the registry
// (HKEY_LOCAL_MACHINE, the first of its three keys that exists; values "Client_VL" such as "V40L10",
// "Install_Dir" and "Engine_Type"), loads the viewer's library from the install directory and calls
// its entry. On a server-engine installation ("Engine_Type" "Server") it also loads the rule client,
// the dictionary client and the engine base library from its own folder and hands fifteen of their
// entry points to the viewer, which sends its own requests on the client handle it is given.
//
// Every failure shows a message box (caption "Chartloomix"; English, or Japanese under the language
// 0411) and deletes the data file; nothing is reported to the caller. After a successful hand-over
// the data file is the viewer's. Every library loaded for a call is unloaded before the call returns.
//
// Libraries are loaded only by absolute path: the viewer's from the registry's install directory
// (which must begin with "/"), the system's from the folder this library lies in. Each finds its own
// dependencies through its run path ($ORIGIN).
//
// Widths: the original passed fifteen 32-bit arguments and a table of fifteen 32-bit addresses. Here
// the arguments are typed and pointer-width and the table holds function pointers, so no 32-bit
// viewer binary can be served.
//
// Threads: the exports run on the caller's thread; the bridge's state is not guarded, so calls are
// not made from two threads at once.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "clients/lumxintr_records.h"
#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// 1 when a registry probe has read all three values, else 0.
QV_EXPORT int IsInstalledChartLoomix(void);

// Hands the result to the viewer. The bridge reads `dataFile` (to delete it, and to pass it on),
// `recordCount` and `records` (at least recordCount of them) and `tableHead` (non-null: the layout
// has table heads, which viewer 1.0 and version 3.0 level 10 cannot show); the newer viewer gets all
// fifteen unchanged. The result has no meaning (0).
QV_EXPORT int ChartLoomix(void* cv, const char* name, const char* dataFile, intptr_t recordCount,
                          const MinerItemRecord* records, const char* textA, const char* textB, intptr_t numberA,
                          intptr_t numberB, const char* textC, const char* textD, intptr_t numberC, const char* textE,
                          void* tableHead, void* further);

#ifdef __cplusplus
}
#endif
