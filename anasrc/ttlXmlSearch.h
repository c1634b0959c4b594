// XML input of an aggregation run, read without a document tree.
//
// The Sigma automaton (ttlSigma.h) finds markup, references and the start tags of the element
// names used in paths; a status machine turns the tokens into element starts and ends; the path
// automaton (ttlKrmPmm.h) over the stack of open elements tells which element's text is wanted.
// A record is one top-level element: when it ends, the first value of each path in it goes to the
// group keys and the consumer of the run's phase.
//
//   status 1 content, 2 processing instruction / declaration, 3 in a start tag after its name,
//          4 in an end tag, 5 CDATA section, 6 just after "<", 7 error, 8 document type
//          declaration (skipped whole, ttlXmlDoctype.h), 101 / 106 comment begun
//          outside / inside a record
//
// A value is the text of the first element of its path in the record, up to its first child or
// its end: comments and processing instructions left out, CDATA kept as written, the five
// predefined references replaced by their character (nothing else is expanded: no DTD, no
// external entity), attributes never. End tags are not compared with start tags. Bytes before the
// first "<" and between records are skipped. Tokens that straddle two 32768-byte blocks are found
// because the token state survives the block; "<?" and "<" at a block's end leave a pending check
// for the next block's first byte; bytes of a "]]>" or a reference already appended are taken back.
//
// Messages (file type "XML"): 04000 control byte or error status at the end, 04001 end of file
// inside markup or a record (with the expected token), 04004 record above 32 MB, 04009 unexpected
// token (with the detected token). Code -20 (-22 for 04004). Positions are the file offset after
// the token minus the offset of the record's first "<".
#pragma once

#include <stdint.h>

#include "anasrc/q_gkey.h"
#include "anasrc/q_hyd.h"
#include "anasrc/ttlKrmPmm.h"
#include "anasrc/ttlSigma.h"
#include "anasrc/ttlXmlDoctype.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    XML_BLOCK_SIZE = 32768,
    XML_VALUE_BUFFER_FIRST = 1024,
    XML_RECORD_POOL_KILOBYTES = 256,
    XML_AUTOMATON_POOL_KILOBYTES = 1000,
    XML_STACK_GROW = 30,
    XML_MAX_RECORD_BYTES = 33554432
};

enum XmlStatus {
    XML_ST_CONTENT = 1,
    XML_ST_PI = 2,
    XML_ST_START_TAG = 3,
    XML_ST_END_TAG = 4,
    XML_ST_CDATA = 5,
    XML_ST_AFTER_LT = 6,
    XML_ST_ERROR = 7,
    XML_ST_DOCTYPE = 8, // in a document type declaration (ttlXmlDoctype.h)
    XML_ST_COMMENT_OUT = 101,
    XML_ST_COMMENT_IN = 106
};

typedef struct XmlValueBuffer {
    int32_t capacity;
    int32_t length;
    char* bytes;
    int32_t marks;
    int32_t count;
} XmlValueBuffer;

// The record's value of one path: empty until its first element is finished.
typedef struct XmlElementData {
    char* text; // in the record pool, NUL-terminated
    int32_t length;
    int32_t marks;
    int32_t count;
    int32_t present;
} XmlElementData;

typedef struct XmlStackEntry {
    KrmState* state; // the path state before the element
    int32_t tag;
} XmlStackEntry;

struct XmlSearch;

// What a complete record goes to (the grouping tree, the key trie or the bucket router).
typedef struct XmlConsumer {
    int (*consume)(struct XmlSearch* search, GroupKeyRecord* key, void* user);
    void* user;
} XmlConsumer;

typedef struct XmlSearch {
    AnalyzeContext* context;
    AnalyzeFormulaInfo* info;
    QevaMemReserv* recordPool;
    QevaMemReserv* automatonPool;
    TokenAutomaton sigma;
    KrmAutomaton karama;
    int32_t pathCount;
    XmlValueBuffer* values;   // one per path
    XmlElementData* elements; // one per path
    XmlConsumer consumer;
    // Scan state of the current file.
    TokenState* token;
    int32_t status;
    XmlDoctype doctype;
    int32_t pending; // 1 after "<?", 2 after "<" outside a record, at a block's end
    int32_t inRecord;
    int32_t doubleQuoted;
    int32_t singleQuoted;
    int32_t collecting;
    int32_t marks;
    int32_t count;
    int32_t textStart;
    int32_t* matched; // paths collected for the current element
    int32_t matchedCount;
    char* buffer; // XML_BLOCK_SIZE bytes and a NUL
    int32_t length;
    int64_t blockOffset;
    int64_t recordStart;
    int64_t recordNumber;
    int32_t skipping; // skipping bytes up to the next "<"
    int32_t recordDone;
    KrmState* krm;
    XmlStackEntry* stack;
    int32_t depth;
    int32_t stackCapacity;
    const char* fileName;
    int32_t fileKind; // for system-call messages: input file, or temporary file for a bucket
    int fd;
    int64_t memMax;
    // Distribution pass: the raw bytes of the current record, from its first "<".
    int32_t captureRaw;
    int32_t rawFrom; // block index where uncaptured record bytes begin; -1 while skipping
    char* raw;
    int64_t rawLength;
    int64_t rawCapacity;
    GroupValue* workValues; // one per work item of the current record, reused
    int32_t workValueCapacity;
} XmlSearch;

// Element data, value buffers, the two pools; the Sigma and path automata for the run. 0 or -3.
int ttlWorkAllocToSearch(XmlSearch* search, AnalyzeContext* context, AnalyzeFormulaInfo* info, QevaMsgContext* ctx);
void ttlWorkFreeToSearch(XmlSearch* search);
// Reads every entry of the input list. 0 or the first failing code.
int ttlXmlReadFile(XmlSearch* search, const XmlConsumer* consumer, QevaMsgContext* ctx);
// One file (path NULL: standard input); `fileKind` names it in system-call messages.
int ttlXmlAnalyzeFile(XmlSearch* search, const char* path, int32_t fileKind, QevaMsgContext* ctx);
// Scans the block in the buffer. 0 or negative.
int ttlXmlScanBuffer(XmlSearch* search, QevaMsgContext* ctx);
// The end of a file: a clean end, or 04001 / 04000. 0 or -20.
int ttlRunPmmCheck(XmlSearch* search, QevaMsgContext* ctx);
// Anchored path test: the path's steps equal the whole element stack.
int ttlXmlMatchPath(const KrmOutput* path, const XmlStackEntry* stack, int32_t depth);
// Builds the group key record from the record's element data.
int iChgGroupItemXml(XmlSearch* search, const GroupDef* group, GroupKeyRecord** key, QevaMsgContext* ctx);
// One value per work item from the record's element data, in the search's reused array; NULL when
// memory is short (03000 set).
GroupValue* ttlXmlWorkValues(XmlSearch* search, const ExistingInfo* existing, QevaMsgContext* ctx);
// Inserts the record into the grouping tree; one leaf's update from the element data.
int iMakeHydraXml(const AnalyzeFormulaInfo* info, const ExistingInfo* existing, GroupKeyRecord* key, XmlSearch* search,
                  int32_t charCode, Hydra* hydra, int32_t phase, QevaMsgContext* ctx);
int iMakeLeafXml(HydraNode* node, const ExistingInfo* existing, GroupKeyRecord* key, XmlSearch* search, int32_t level,
                 int32_t charCode, Hydra* hydra, int32_t phase, QevaMsgContext* ctx);

#ifdef __cplusplus
}
#endif
