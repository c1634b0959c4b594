// The two expressions of an aggregation run, turned once per run into what the run works from.
//
//   Gcondition  [ "}" ] item { "," item }            at most eight group items
//     item      reference [ label ] [ "DESC" ] [ "}" ]
//     reference "$" name (CSV) | path (XML) | rlen "(" arg "," n ")" | val "(" arg [ "," n ] ")"
//     path      "/" tag { "/" tag } "/text()"
//   Rcondition  the common calculation-expression language (aggregation kind).
//
// iAnalyzeFormula builds the group definition (GroupDef), the work-item list (ExistingInfo: what
// every group keeps for the aggregation items, shared where the same item and kind recur), the
// reverse-Polish formula set, and for XML input the tag-name and path tables that the XML scanner
// matches. The value slot of every reference in the formula set is its work-item index.
//
// Every result is 0 or a negative QevaReturnCode; group-expression failures are -61 (message
// 05111 with the one-based item number, or 05112 past eight items), aggregation-expression
// failures -62 (05113 with the one-based aggregation item number, or 05117 for a constant too big).
#pragma once

#include <stdint.h>

#include "anasrc/ttlContext.h"
#include "qevasrc/qevaParJCond.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ANALYZE_MAX_GROUP_ITEMS = 8,
    ANALYZE_EXISTING_GROW = 10, // work-item slots, first and per growth
    ANALYZE_PATH_GROW = 10,     // path-table slots per growth
    ANALYZE_TAG_HASH_SIZE = 1001,
    ANALYZE_LINE_SIZE_EXTRA = 16384,
    ANALYZE_KEY_LENGTH_PLAIN = 20, // group key bytes of a plain item or path
    ANALYZE_KEY_LENGTH_VAL = 16,
    ANALYZE_RLEN_MIN = 1,
    ANALYZE_RLEN_MAX = 128,
    ANALYZE_VAL_MIN = -18,
    ANALYZE_VAL_MAX = 18
};

// Internal codes of the two expressions.
enum { ANALYZE_ERR_GCONDITION = -61, ANALYZE_ERR_RCONDITION = -62 };

enum GroupFunction { GROUP_PLAIN = 0, GROUP_RLEN = 1, GROUP_VAL = 2 };

// What a group keeps for a work item.
enum ExistingKind {
    EXIST_FIRST = 0, // first non-empty value of a plain reference
    EXIST_RLEN = 1,  // first non-empty value, rlen applied by the formula
    EXIST_VAL = 2,   // first non-empty value, val applied by the formula
    EXIST_AVG = 3,   // sum and count of the non-empty values
    EXIST_MAX = 4,
    EXIST_MIN = 5,
    EXIST_SUM = 6,
    EXIST_COUNT_ALL = 7, // count(): records
    EXIST_COUNT_ITEM = 8 // count(item): records where the item is non-empty
};

typedef struct GroupItemDef {
    int32_t subtotal;     // 1 when "}" follows a non-last item
    int32_t function;     // GroupFunction
    int32_t column;       // CSV: input column, -1 until mapped; XML: path id
    int32_t argument;     // rlen: characters; val: decimal places kept
    int32_t argumentFlag; // 1 when the second argument was written
    int32_t desc;         // 1 for descending order
    const char* label;    // into Gcondition; labelLength 0 = no label
    int32_t labelLength;
    int32_t keyLength; // group key bytes
    const char* ref;   // into Gcondition: CSV the name after "$", XML the path through "text()"
    int32_t refLength;
    int32_t bucketColumn; // set by the bucketed run; -1 before
} GroupItemDef;

typedef struct GroupDef {
    int32_t capacity; // ANALYZE_MAX_GROUP_ITEMS
    int32_t count;
    int32_t grandTotal; // 1 when Gcondition begins with "}"
    GroupItemDef items[ANALYZE_MAX_GROUP_ITEMS];
} GroupDef;

typedef struct ExistingItem {
    int32_t kind;   // ExistingKind
    int32_t column; // CSV: -1 until mapped; XML: path id; -1 for count()
    char* name;     // owned: CSV the name without "$", XML the path; NULL for count()
    int32_t nameLength;
    int32_t itemNumber;   // zero-based Rcondition item that first needed it
    int32_t bucketColumn; // set by the bucketed run; -1 before
} ExistingItem;

typedef struct ExistingInfo {
    int32_t capacity;
    int32_t count;
    ExistingItem* items;
} ExistingInfo;

typedef struct TagHashEntry {
    char* name; // owned, NUL-terminated
    int32_t length;
    int32_t id;                   // from 1, in registration order
    struct TagHashEntry* next;    // same chain
    struct TagHashEntry* nextReg; // registration order
} TagHashEntry;

typedef struct TagHashTable {
    int32_t idCounter; // next id: one more than the number of names
    TagHashEntry* heads[ANALYZE_TAG_HASH_SIZE];
    TagHashEntry* first;
    TagHashEntry* last;
} TagHashTable;

typedef struct PathEntry {
    int32_t stepCount;
    int32_t* tagIds; // owned
} PathEntry;

typedef struct PathTable {
    int32_t capacity;
    int32_t count; // path id = index
    PathEntry* entries;
} PathTable;

typedef struct AnalyzeFormulaInfo {
    GroupDef* group;        // owned
    ExistingInfo* existing; // owned
    TagHashTable tags;
    PathTable paths;
    uint64_t lineSize; // len(Gcondition) + len(Rcondition) + ANALYZE_LINE_SIZE_EXTRA
} AnalyzeFormulaInfo;

// Parses both expressions with the context's character code and input type. On success *set and
// *info are the caller's (free with qevaFreeRpnFormula and iFreeFormulaInfo + free); on failure
// everything built is freed and both stay NULL.
int iAnalyzeFormula(QevaRpnFormulaSet** set, AnalyzeContext* context, const char* gcondition, const char* rcondition,
                    AnalyzeFormulaInfo** info, QevaMsgContext* ctx);
// Parses Gcondition into a new *group (NULL on failure); XML paths register in `info`.
int iAnalyzeFormulaG(int32_t inputType, AnalyzeFormulaInfo* info, const char* gcondition, int32_t charCode,
                     GroupDef** group, QevaMsgContext* ctx);
// Gives every reference of `parse` its work-item index (its slot) and builds *existing.
int ttlMakeExistingInfo(QevaParseInfo* parse, int32_t inputType, int32_t charCode, AnalyzeFormulaInfo* info,
                        ExistingInfo** existing, QevaMsgContext* ctx);
// Checks one reference (CSV: the name after "$"; XML: the path, registering it) and looks for a
// work item of the same name and kind: its index in *index, or -1 when there is none. The column
// that a new item gets (-1 for CSV, the path id for XML) is put in *column. 0, -4, -60 or -3.
int ttlAlreadyRegistItemCheck(const ExistingInfo* existing, int32_t kind, const char* name, int32_t length,
                              int32_t inputType, int32_t charCode, AnalyzeFormulaInfo* info, int32_t* index,
                              int32_t* column, QevaMsgContext* ctx);
// Frees everything the info owns and clears it; the record itself stays the caller's.
void iFreeFormulaInfo(AnalyzeFormulaInfo* info);

// Tag-name table and path table (XML input).
int32_t ttlTagHash(const char* name, int32_t length); // sum of the bytes modulo the table size
// Id of `name` in the chain from `head`, or 0.
int32_t ttlSearchTagHashTbl(const TagHashEntry* head, const char* name, int32_t length);
// Checks `path` ("/tag/.../text()") and registers its tag names and the path: the path id in *id.
// 0; -4 or -60 with the failing rule's trace line; -3 memory (03000 set).
int ttlRegistPath(AnalyzeFormulaInfo* info, int32_t charCode, const char* path, int32_t length, int32_t* id,
                  QevaMsgContext* ctx);

#ifdef __cplusplus
}
#endif
