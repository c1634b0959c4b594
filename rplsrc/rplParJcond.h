// The join parameter parser: one character-class state machine reads CharacterCode, InFileType,
// JnlFile, MstFile, ListDef, Jnode and Jcondition into the parse block of the context.
//
// Each parameter has a state table of 24 states by 18 character classes (next states first, the
// actions after them) and an action routine. A value that is complete switches to the trailing
// text table, where only blanks, line ends, comments, "$" and ";" may follow; a text is accepted
// only when the machine stands in state 1 of that table at its terminating NUL.
// Every named file is checked when it is read: full path, shorter than 260 bytes, readable file.
#pragma once

#include <stdint.h>

#include "rplsrc/rplContext.h"

// Parameter indexes of plPluParJCond.
enum {
    RPL_PARAM_CHARACTER_CODE = 0,
    RPL_PARAM_IN_FILE_TYPE = 1,
    RPL_PARAM_JNL_FILE = 2,
    RPL_PARAM_MST_FILE = 3,
    RPL_PARAM_LIST_DEF = 4,
    RPL_PARAM_OUTPUT_DEF = 5,
    RPL_PARAM_JNODE = 6,
    RPL_PARAM_JCONDITION = 7,
    RPL_PARAM_COUNT = 8
};

// Argument numbers of QevaInitReplace used in messages.
enum {
    RPL_ARG_CHARACTER_CODE = 2,
    RPL_ARG_IN_FILE_TYPE = 3,
    RPL_ARG_JNL_FILE = 4,
    RPL_ARG_MST_FILE = 5,
    RPL_ARG_LIST_DEF = 6,
    RPL_ARG_OUT_FILE_TYPE = 7,
    RPL_ARG_OUTPUT_DEF = 8,
    RPL_ARG_JNODE = 9,
    RPL_ARG_JCONDITION = 10,
    RPL_ARG_OUT_FILE = 11
};

enum { RPL_STATES = 24, RPL_CLASSES = 18 };
// Next-state markers.
enum { RPL_NEXT_END = 0, RPL_NEXT_RETURN = 98, RPL_NEXT_ERROR = 99 };

// Character classes.
enum {
    RPL_CLS_OTHER = 0,
    RPL_CLS_MULTI = 1,
    RPL_CLS_BLANK = 2,
    RPL_CLS_QUOTE = 3,
    RPL_CLS_HASH = 4,
    RPL_CLS_DOLLAR = 5,
    RPL_CLS_OPEN = 6,
    RPL_CLS_CLOSE = 7,
    RPL_CLS_PLUS = 8,
    RPL_CLS_COMMA = 9,
    RPL_CLS_SLASH = 10,
    RPL_CLS_EQUALS = 11,
    RPL_CLS_BRACE_OPEN = 12,
    RPL_CLS_BRACE_CLOSE = 13,
    RPL_CLS_LINE_END = 14,
    RPL_CLS_BACKSLASH = 15,
    RPL_CLS_SEMICOLON = 16,
    RPL_CLS_RESERVED = 17 // no character belongs to it
};

// One state table: [state][class] next states, then actions. State 0 is unused.
struct JoinStateTable {
    int16_t next[RPL_STATES][RPL_CLASSES];
    int16_t action[RPL_STATES][RPL_CLASSES];
};

// The class of a single-byte character.
int rplParCharClass(unsigned char c);

// Parses parameter `index` (RPL_PARAM_*). 0; the parameter's own negative code (-6, -8, -40,
// -41, ...) or another code (-3 memory, -1 internal) after setting the message and trace.
// OutputDef (index 5) is read by the common expression parser (output-definition mode) into the
// formula set and the output-name list of the parse block.
int plPluParJCond(int32_t index, const char* text, ReplaceContext* context);

// Runs the state machine of `table` over the parser state's text. 0 or a negative code.
int rplParShiftState(ReplaceContext* context, const JoinStateTable* table, int32_t index);

// Checks one named file (QevaFileKind `kind`). 0; -4 with 05121, 05125, 05123, the system-call
// message or 03005.
int rplParChkFileName(int32_t kind, int32_t length, const char* path, ReplaceContext* context);

// No schema path may equal a data file, and no journal file a master file (bytes compared):
// 05120, -21.
int rplParChkInputFiles(const JoinParseInfo* parse, QevaMsgContext* ctx);
// `path` against the data files (and schemas) of `defs`; journal flag picks the type texts.
// Equal bytes, or the same existing file under another name or through a link: 05120, -21.
int rplParChkSamePath(const char* path, const std::vector<JoinFileDef>& defs, int32_t journal, QevaMsgContext* ctx);
