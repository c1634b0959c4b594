// The join engine's context: what one join handle holds between its set-up and its runs.
//
// The set-up parses its texts into the parse block (JoinParseInfo), which lives only inside
// xmorv_InitReplace; what a run needs is moved into the stored settings (JoinSettings). A later
// set-up moves the stored settings aside first and puts them back whole when it fails, so a
// handle always holds either nothing or one complete, checked set of settings.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "q7mzQeva.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaParJCond.h"
#include "rplsrc/rplJoinMem.h"

// Owner of a formula set.
struct RplFormulaSetFree {
    void operator()(QevaRpnFormulaSet* set) const { qevaFreeRpnFormula(&set); }
};
using RplFormulaSetPtr = std::unique_ptr<QevaRpnFormulaSet, RplFormulaSetFree>;

// Character codes of the parameters and the data (QevaCharCode).
enum { RPL_CODE_UTF8 = 0, RPL_CODE_SJIS = 1, RPL_CODE_EUC = 2 };
// Input types.
enum { RPL_INPUT_CSV = 0, RPL_INPUT_XML = 1 };

// The journal or one master as written in JnlFile / MstFile.
struct JoinFileDef {
    std::string identifier;
    std::vector<std::string> paths; // data files in the order written
    int32_t schemaFlag = 0;         // 1 when schemaPath holds a schema
    std::string schemaPath;
    int32_t standardInput = 0; // journal only: "" was written as the data string
};

// One item of a ListDef group.
struct JoinItemDef {
    std::string name;                // the text after the dollar sign
    int32_t usage = 0;               // 1 join key, 2 output, 3 both
    std::string path;                // CSV column name or XML path; raw in the parse block, escaped when stored
    std::vector<int32_t> elementIds; // stored XML items: ids of the element steps ("text()" left out)
};

// One ListDef group: the items one file gives.
struct JoinItemList {
    int32_t fileKind = 0; // 2 master, 3 journal
    int32_t fileIndex = 0;
    std::string fileIdentifier;
    std::vector<JoinItemDef> items;
};

// Term kinds of a join condition.
enum { RPL_TERM_LITERAL = 1, RPL_TERM_RIGHT_ITEM = 2, RPL_TERM_LEFT_ITEM = 3 };

struct JoinTerm {
    int32_t kind = 0;
    int32_t itemIndex = 0;
    std::string text;    // item name without "$", or the literal without quotes (escapes kept)
    int32_t start = 0;   // substr start (bytes from 0)
    int32_t length = -1; // substr length; -1 to the end of the value
};

// Operators of a join condition: "=" the master key is contained in the journal key, "==" equal.
enum { RPL_OP_CONTAINED = 0, RPL_OP_EQUAL = 1 };

struct JoinCondDef {
    std::vector<JoinTerm> left;
    std::vector<JoinTerm> right;
    int32_t masterIndex = 0;
    int32_t op = RPL_OP_CONTAINED;
};

// The parse block of one set-up.
struct JoinParseInfo {
    std::vector<JoinFileDef> journal; // 0 or 1 entries
    std::vector<JoinFileDef> masters;
    std::vector<JoinItemList> lists;
    std::string recordNode; // the Jnode path; empty when absent
    std::vector<JoinCondDef> conditions;
    std::vector<std::string> outputNames; // item names referenced by OutputDef, first reference first
    RplFormulaSetPtr formulaSet;          // the output items, until moved into the settings
    std::string inputType;                // the InFileType word; empty when absent
    int32_t inputTypeGiven = 0;
    int32_t outputTypeLength = 0;
    const char* outputType = nullptr; // borrowed from the caller
    uint64_t parameterSize = 0;
};

// What a successful set-up leaves for the runs.
struct JoinSettings {
    int32_t characterCode = RPL_CODE_UTF8;
    int32_t inputType = RPL_INPUT_CSV;
    int32_t outputMode = 0;
    std::vector<JoinFileDef> masters;
    JoinFileDef journal;
    int32_t standardInput = 0;
    std::vector<JoinItemList> lists;       // items of every file, usages and indexes resolved
    std::string recordNode;                // XML journal record node path; empty when absent
    std::vector<int32_t> recordNodeIds;    // its element ids
    std::vector<JoinCondDef> conditions;   // indexed by master; literals escaped
    std::vector<std::string> elementNames; // XML element names; slot 0 empty, ids from 1
    std::vector<std::string> outputNames;
    RplFormulaSetPtr formulaSet;
    std::unique_ptr<std::string> outputPath; // NULL: standard output
    const char* errorTextValue = nullptr;    // borrowed QEVA_ERROR_STRING value
    uint64_t parameterSize = 0;
};

// Parser state of the set-up (one parameter at a time).
struct JoinParserState {
    int32_t table = 0; // current sub-automaton (parameter index + 1; 0 the trailing text)
    int32_t state = 1;
    int32_t position = 0;
    int32_t tokenStart = 0;
    int32_t tokenEnd = 0;
    int32_t length = 0;
    int32_t quoteMark = -1;    // position of the last opening quote
    int32_t pathsInString = 0; // paths added since that quote
    int32_t returnState = 0;
    int32_t side = 0; // Jcondition: 0 left, 1 right
    int32_t operatorStart = 0;
    int32_t lineNumber = 0;
    const char* text = nullptr;
    std::string heldPath; // a path waiting to become the schema or a data file
    int32_t heldFlag = 0;
};

struct ReplaceContext {
    int32_t setUp = 0; // 1 after a successful xmorv_InitReplace
    JoinSettings settings;
    JoinParseInfo parse;
    JoinParserState parser;
    int32_t lineFeedMode = 0;
    int32_t lineFeedLength = 1;
    char lineFeed[4] = {'\n', 0, 0, 0};
    unsigned char* evaluationArea = nullptr; // a word holding 8 and room for 8 item values
    QevaBuf* errorText = nullptr;            // made at the first successful set-up and kept
    int32_t computedOutput = 0;
    uint64_t memoryFigure = 0;      // written by a run; 0 until the first run has measured
    std::unique_ptr<JoinWork> work; // the work memory of the run in progress
    QevaMsgContext msg{};
};

// Moves the stored settings aside (the context's are left at their defaults).
void rplPluSaveSettings(ReplaceContext* context, JoinSettings* saved);
// Puts saved settings back whole, dropping whatever the context held.
void rplPluRestoreSettings(ReplaceContext* context, JoinSettings* saved);
// Releases settings moved aside.
void rplPluFreeSavedSettings(JoinSettings* saved);
