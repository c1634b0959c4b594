// The header line "csv.head" of the normalized CSV files, for the tools that search them: the
// names of items 1 to 59 in item-number order, each in double quotes (a quote inside doubled),
// separated by ",", in UTF-8,
// one text-mode line (CR LF). It is written once into the output folder, under "csv.head.tmp" and
// renamed; an existing whole file is never touched, whatever it holds, so a later change of the
// item definitions leaves it as it is. Only a file cut while being written (empty, or not ending
// with its line end) is written again.
#pragma once

#include "cmdframe.h"
#include "logcnvt_itemdef.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CSVHEAD_FILE_NAME "csv.head"
#define CSVHEAD_TEMP_SUFFIX ".tmp"
#define CSVHEAD_ITEM_COUNT 59
#define CSVHEAD_MISSING_ITEM (-1)

// The line in the installation's code type, ending in LF, as a heap text at *line (AR_opfree):
// 0, CSVHEAD_MISSING_ITEM when items 1 to 59 are not all found in one forward walk of the chain
// (an item listed before a smaller number counts as missing), ITEMDEF_NO_MEMORY. No message.
int MakeCsvHeaderLine(const SAVEVAR* vars, char** line);

// The run's header step: builds the line (missing items: 1046 naming `itemfile`), converts it from
// the code type to UTF-8 (3216), and when "<outdir>/csv.head" does not exist (or is cut) writes it
// (3215; a temporary file whose writing failed is removed again). 0, or 255 after the message (PrintMessage).
int PutCsvHeader(CMDINFO* info, const SAVEVAR* vars, const char* outdir, const char* itemfile);

#ifdef __cplusplus
}
#endif
