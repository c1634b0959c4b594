// Checks of the parsed join parameters (see rplJcondCheck.h).
#include "rplsrc/rplJcondCheck.h"

#include <cstring>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "rplsrc/rplParJcond.h"

namespace {

constexpr const char* kModule = "..\\rplsrc\\com\\rplJcondCheck";
// Return codes of the checks. The output item check returns -43 as a literal in CheckOutputs.
constexpr int kErrInType = -8, kErrOutType = -10, kErrJnl = -40, kErrMst = -41, kErrList = -42, kErrNode = -44,
              kErrCond = -45;
// Values of JoinItemList::fileKind. CheckLists stores them and CheckConditions uses them to tell
// journal items from master items.
enum { kKindMaster = 2, kKindJournal = 3 };

const char* Engine(ReplaceContext* c) {
    return qevaEngineName(&c->msg);
}
QevaMsgContext* Msg(ReplaceContext* c) {
    return &c->msg;
}
// Returns the code it was given, so a failing check can trace and return in one statement. The
// user message is separate and is set by the caller beforehand.
int Trace(ReplaceContext* c, int code, const char* text, int line) {
    qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],%s,File[%s(%d)]\n", code, text, kModule, line);
    return code;
}

// Accepts ASCII letters, digits and ! @ _ ` in any position, so "M1" and "1" pass and "a-b" fails.
// Bytes from 0x80 up match no range, which rules out multi-byte identifiers; item names go through
// IsItemName instead.
bool IsIdentifier(const std::string& id) {
    if (id.empty())
        return false;
    for (unsigned char ch : id) {
        if (!(ch == '!' || ch == '@' || ch == '_' || ch == '`' || (ch >= '0' && ch <= '9') ||
              (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')))
            return false;
    }
    return true;
}

bool IsItemName(ReplaceContext* c, const std::string& name) {
    return !name.empty() && qevaCheckProhibitionCharacter(c->settings.characterCode, static_cast<int32_t>(name.size()),
                                                          name.c_str(), Msg(c)) == 0;
}

// A CSV column name is matched against header fields, which may hold blanks and escaped
// characters: it must be non-empty, valid in the character code and survive escape processing.
bool IsColumnName(ReplaceContext* c, const std::string& name) {
    // Converts a copy because rplSetJcondInfo converts the stored name later. Converting in place
    // here would process it twice: two backslashes and "n" would first become a backslash and "n",
    // then a line feed.
    std::string copy = name;
    return !name.empty() && rplConvEscString(&copy, c) == 0;
}

// Splits at single-byte "/" (multi-byte characters whole). False for an invalid character.
bool SplitSteps(ReplaceContext* c, const std::string& path, std::vector<std::string>* steps) {
    std::string step;
    const int32_t length = static_cast<int32_t>(path.size());
    // Starts at 1 because the callers have already tested that byte 0 is "/". "/r/a/text()" gives
    // "r", "a" and "text()".
    for (int32_t i = 1; i < length;) {
        // The remaining length is passed along, and a result below 1 ends the split. Steps found
        // up to then stay in the vector, so a caller must not use them after false.
        int n = qevaGetCharLength(c->settings.characterCode, path.c_str() + i, length - i);
        if (n < 1)
            return false;
        if (n == 1 && path[i] == '/') {
            steps->push_back(step);
            step.clear();
        } else {
            step.append(path, static_cast<size_t>(i), static_cast<size_t>(n));
        }
        i += n;
    }
    // The last step has no "/" after it and is added here. A path ending in "/" therefore yields
    // an empty last step.
    steps->push_back(step);
    return true;
}

bool ElementStep(ReplaceContext* c, const std::string& step) {
    return !step.empty() && step != "*" && IsItemName(c, step);
}

int CheckJournal(ReplaceContext* c, const JoinParseInfo* p) {
    for (const JoinFileDef& j : p->journal) {
        // A schema file is refused for XML input only. The test reads settings.inputType, so
        // rplChkJCondDef has to set that before it calls this check.
        if (c->settings.inputType == RPL_INPUT_XML && j.schemaFlag) {
            QevaLibLo_SetMessage(Msg(c), "05140", 2, RPL_ARG_JNL_FILE, Engine(c));
            return Trace(c, kErrJnl, "The schema file cannot be specified", __LINE__);
        }
        if (!IsIdentifier(j.identifier)) {
            QevaLibLo_SetMessage(Msg(c), "05130", 3, RPL_ARG_JNL_FILE, "journal file identifier", Engine(c));
            return Trace(c, kErrJnl, "There is an error with the journal identifier", __LINE__);
        }
    }
    return 0;
}

int CheckMasters(ReplaceContext* c, const JoinParseInfo* p) {
    for (size_t i = 0; i < p->masters.size(); ++i) {
        const JoinFileDef& m = p->masters[i];
        if (c->settings.inputType == RPL_INPUT_XML && m.schemaFlag) {
            QevaLibLo_SetMessage(Msg(c), "05140", 2, RPL_ARG_MST_FILE, Engine(c));
            return Trace(c, kErrMst, "The schema file cannot be specified", __LINE__);
        }
        if (!IsIdentifier(m.identifier)) {
            QevaLibLo_SetMessage(Msg(c), "05130", 3, RPL_ARG_MST_FILE, "master file identifier", Engine(c));
            return Trace(c, kErrMst, "There is an error with the master identifier", __LINE__);
        }
        // Compares with the journal and then with the later masters only, which covers each pair
        // once. For M1, M2, M1 the error is raised at the first M1. CheckLists depends on the
        // result: an identifier must lead to one file.
        bool repeated = !p->journal.empty() && p->journal[0].identifier == m.identifier;
        for (size_t k = i + 1; k < p->masters.size() && !repeated; ++k)
            repeated = p->masters[k].identifier == m.identifier;
        if (repeated) {
            QevaLibLo_SetMessage(Msg(c), "05131", 3, RPL_ARG_MST_FILE, m.identifier.c_str(), Engine(c));
            return Trace(c, kErrMst, "The same identifier has already existed", __LINE__);
        }
    }
    return 0;
}

// Works in two passes. The first ties each group to its file, the second checks the items and
// their names across all groups. An unknown file is therefore reported before any item error.
int CheckLists(ReplaceContext* c, JoinParseInfo* p) {
    // One flag per master, sized once, so the pointer taken into it below stays valid.
    std::vector<int> seenMaster(p->masters.size(), 0);
    int seenJournal = 0;
    for (JoinItemList& list : p->lists) {
        if (!IsIdentifier(list.fileIdentifier)) {
            QevaLibLo_SetMessage(Msg(c), "05130", 3, RPL_ARG_LIST_DEF, "file identifier for journal or master",
                                 Engine(c));
            return Trace(c, kErrList, "There is an error with the file identifier", __LINE__);
        }
        // Serves two purposes: null means no file matched yet, otherwise it points to the flag
        // that tells whether that file already has a group.
        int* seen = nullptr;
        for (size_t i = 0; i < p->masters.size() && seen == nullptr; ++i) {
            if (p->masters[i].identifier == list.fileIdentifier) {
                list.fileKind = kKindMaster;
                list.fileIndex = static_cast<int32_t>(i);
                seen = &seenMaster[i];
            }
        }
        // The journal is tried after the masters. The order does not change the result, since
        // CheckMasters has refused a master that shares the journal's identifier.
        if (seen == nullptr && !p->journal.empty() && p->journal[0].identifier == list.fileIdentifier) {
            list.fileKind = kKindJournal;
            list.fileIndex = 0;
            seen = &seenJournal;
        }
        if (seen == nullptr) {
            QevaLibLo_SetMessage(Msg(c), "05133", 3, RPL_ARG_LIST_DEF, list.fileIdentifier.c_str(), Engine(c));
            return Trace(c, kErrList, "Undefined identifier is specified", __LINE__);
        }
        // The flag was set by an earlier group of the same file. With document(M1) given twice,
        // the first sets it and the second ends here.
        if (*seen) {
            QevaLibLo_SetMessage(Msg(c), "05101", 2, RPL_ARG_LIST_DEF, Engine(c));
            return Trace(c, kErrList, "A file has two item lists", __LINE__);
        }
        *seen = 1;
    }
    for (size_t g = 0; g < p->lists.size(); ++g) {
        for (size_t i = 0; i < p->lists[g].items.size(); ++i) {
            const JoinItemDef& item = p->lists[g].items[i];
            if (!IsItemName(c, item.name)) {
                QevaLibLo_SetMessage(Msg(c), "05130", 3, RPL_ARG_LIST_DEF, "item identifier", Engine(c));
                return Trace(c, kErrList, "There is an error with the item identifier", __LINE__);
            }
            // The input type decides what item.path means: an XML path ending in "text()", or a
            // CSV column name. Neither helper sets a message, so it is set here.
            if (c->settings.inputType == RPL_INPUT_XML) {
                if (rplParChkText(c, item.path) != 0) {
                    QevaLibLo_SetMessage(Msg(c), "05114", 2, RPL_ARG_LIST_DEF, Engine(c));
                    return Trace(c, kErrList, "There is an error with the text expression", __LINE__);
                }
            } else if (!IsColumnName(c, item.path)) {
                QevaLibLo_SetMessage(Msg(c), "05115", 2, RPL_ARG_LIST_DEF, Engine(c));
                return Trace(c, kErrList, "There is an error with the item name", __LINE__);
            }
            for (size_t h = g; h < p->lists.size(); ++h) {
                // In the item's own group the search starts after the item, in later groups at 0,
                // so no item meets itself and no pair is compared twice. Names must be unique over
                // all files because FindItem looks them up without a file.
                for (size_t k = h == g ? i + 1 : 0; k < p->lists[h].items.size(); ++k) {
                    if (p->lists[h].items[k].name == item.name) {
                        QevaLibLo_SetMessage(Msg(c), "05132", 3, RPL_ARG_LIST_DEF, item.name.c_str(), Engine(c));
                        return Trace(c, kErrList, "The same item identifier has already existed", __LINE__);
                    }
                }
            }
        }
    }
    return 0;
}

// Finds an item by name: its group and position. False when no group defines it.
bool FindItem(JoinParseInfo* p, const std::string& name, JoinItemList** group, int32_t* index) {
    for (JoinItemList& list : p->lists) {
        for (size_t i = 0; i < list.items.size(); ++i) {
            // The first match is the only one once CheckLists has passed. The returned group
            // points into p->lists, so callers change the parse block through it, and the vector
            // must not be resized meanwhile.
            if (list.items[i].name == name) {
                *group = &list;
                *index = static_cast<int32_t>(i);
                return true;
            }
        }
    }
    return false;
}

// Adds key use to an item: 1 is key only, 2 output only, 3 both. An output item goes from 2 to 3
// and stays 3 when another condition names it; an item that is not output gets 1.
void MarkKey(JoinItemDef* item) {
    item->usage = (item->usage == 2 || item->usage == 3) ? 3 : 1;
}

int CheckOutputs(ReplaceContext* c, JoinParseInfo* p) {
    for (const std::string& name : p->outputNames) {
        if (!IsItemName(c, name)) {
            QevaLibLo_SetMessage(Msg(c), "05130", 3, RPL_ARG_OUTPUT_DEF, "item identifier", Engine(c));
            return Trace(c, -43, "There is an error with the item identifier", __LINE__);
        }
        JoinItemList* group = nullptr;
        int32_t index = 0;
        if (!FindItem(p, name, &group, &index)) {
            QevaLibLo_SetMessage(Msg(c), "05134", 3, RPL_ARG_OUTPUT_DEF, name.c_str(), Engine(c));
            return Trace(c, -43, "Undefined identifier for the item is specified", __LINE__);
        }
        // Overwrites the usage instead of combining it. CheckOutputs must therefore run before
        // CheckConditions; run afterwards, it would turn a 1 or 3 from MarkKey into 2 and lose the
        // key use.
        group->items[static_cast<size_t>(index)].usage = 2;
    }
    return 0;
}

// A number above 0 is the 1-based position of the condition and becomes the first message
// argument. With 0 the message carries just the engine name.
int CondFail(ReplaceContext* c, const char* id, int number, const char* text, int line) {
    if (number > 0)
        QevaLibLo_SetMessage(Msg(c), id, 2, number, Engine(c));
    else
        QevaLibLo_SetMessage(Msg(c), id, 1, Engine(c));
    return Trace(c, kErrCond, text, line);
}

// Resolves the item names of both sides to positions and finds the one master of each condition.
// Needs the file kinds and indexes from CheckLists. A master without a condition is accepted.
int CheckConditions(ReplaceContext* c, JoinParseInfo* p) {
    std::vector<int> used(p->masters.size(), 0);
    for (size_t n = 0; n < p->conditions.size(); ++n) {
        JoinCondDef& cond = p->conditions[n];
        const int number = static_cast<int>(n + 1);
        for (JoinTerm& t : cond.left) {
            // A literal names no item, so there is nothing to resolve. Its escapes are checked
            // when rplSetJcondInfo converts it.
            if (t.kind == RPL_TERM_LITERAL)
                continue;
            if (!IsItemName(c, t.text)) {
                QevaLibLo_SetMessage(Msg(c), "05130", 3, RPL_ARG_JCONDITION, "item identifier", Engine(c));
                return Trace(c, kErrCond, "There is an error with the item identifier", __LINE__);
            }
            JoinItemList* group = nullptr;
            int32_t index = 0;
            if (!FindItem(p, t.text, &group, &index)) {
                QevaLibLo_SetMessage(Msg(c), "05134", 3, RPL_ARG_JCONDITION, t.text.c_str(), Engine(c));
                return Trace(c, kErrCond, "Undefined identifier for the item is specified", __LINE__);
            }
            if (group->fileKind != kKindJournal)
                return CondFail(c, "05143", number, "the abbreviation of the master file is specified left", __LINE__);
            // Position inside the group's own items, not over all groups. The group follows from
            // the side: the journal on the left, the condition's master on the right.
            t.itemIndex = index;
            MarkKey(&group->items[static_cast<size_t>(index)]);
        }
        // Stays -1 until the first item on the right decides the master.
        int32_t master = -1;
        for (JoinTerm& t : cond.right) {
            if (t.kind == RPL_TERM_LITERAL)
                continue;
            JoinItemList* group = nullptr;
            int32_t index = 0;
            if (!IsItemName(c, t.text)) {
                QevaLibLo_SetMessage(Msg(c), "05130", 3, RPL_ARG_JCONDITION, "item identifier", Engine(c));
                return Trace(c, kErrCond, "There is an error with the item identifier", __LINE__);
            }
            if (!FindItem(p, t.text, &group, &index)) {
                QevaLibLo_SetMessage(Msg(c), "05134", 3, RPL_ARG_JCONDITION, t.text.c_str(), Engine(c));
                return Trace(c, kErrCond, "Undefined identifier for the item is specified", __LINE__);
            }
            if (group->fileKind != kKindMaster)
                return CondFail(c, "05143", number, "the abbreviation of the journal file is specified right",
                                __LINE__);
            // The first item on the right claims the master, and later items must belong to the
            // same one. In "{$a = $c + $d}" $c claims master 0 and $d of master 1 gives 05146. In
            // "{$a = $c, $b = $c}" the second condition finds master 0 already claimed and gives
            // 05142.
            if (master < 0) {
                master = group->fileIndex;
                if (used[static_cast<size_t>(master)])
                    return CondFail(c, "05142", 0, "Multiple join conditions are referring to one master", __LINE__);
                used[static_cast<size_t>(master)] = 1;
            } else if (group->fileIndex != master) {
                return CondFail(c, "05146", number, "One of the join conditions is referring to multiple masters",
                                __LINE__);
            }
            t.itemIndex = index;
            MarkKey(&group->items[static_cast<size_t>(index)]);
        }
        // Reached with -1 when the right side holds no item, as in "x" + "y". The check also keeps
        // a negative index out of cond.masterIndex, which rplSetJcondInfo uses as a vector index.
        if (master < 0)
            return CondFail(c, "05143", number, "No master item is specified right", __LINE__);
        cond.masterIndex = master;
    }
    return 0;
}

} // namespace

int rplParChkText(ReplaceContext* context, const std::string& path) {
    std::vector<std::string> steps;
    // The order of the tests matters: the size is checked before path[0] is read, and the number
    // of steps before steps.back(). "/text()" splits into one step and fails, because an element
    // must come before "text()".
    if (path.size() < 2 || path[0] != '/' || !SplitSteps(context, path, &steps) || steps.size() < 2 ||
        steps.back() != "text()")
        return kErrList;
    // Leaves out the last step, which was already compared with "text()".
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        if (!ElementStep(context, steps[i]))
            return kErrList;
    return 0;
}

int rplParChkPath(ReplaceContext* context, const std::string& path) {
    std::vector<std::string> steps;
    // A single "/" fails on the size. Unlike an item path, one step is enough here, so "/r" is
    // accepted.
    if (path.size() < 2 || path[0] != '/' || path.back() == '/' || !SplitSteps(context, path, &steps))
        return kErrNode;
    for (const std::string& step : steps)
        if (!ElementStep(context, step))
            return kErrNode;
    return 0;
}

int rplChkJCondDef(ReplaceContext* context, JoinParseInfo* parse) {
    ReplaceContext* c = context;
    // The comparison is exact, so "csv" in small letters is refused. A type that was not given
    // passes and counts as CSV below.
    if (parse->inputTypeGiven && parse->inputType != "CSV" && parse->inputType != "XML") {
        QevaLibLo_SetMessage(Msg(c), "05100", 2, RPL_ARG_IN_FILE_TYPE, Engine(c));
        return Trace(c, kErrInType, "A corresponding InFileType doesn't exist", __LINE__);
    }
    // Set before the file and item checks, because CheckJournal, CheckMasters and CheckLists
    // choose their rules by it.
    c->settings.inputType = parse->inputTypeGiven && parse->inputType == "XML" ? RPL_INPUT_XML : RPL_INPUT_CSV;
    // Null means the output type was not given and is accepted. "XML" and unknown names share the
    // message and return code; only the trace text differs.
    if (parse->outputType != nullptr && std::strcmp(parse->outputType, "CSV") != 0) {
        QevaLibLo_SetMessage(Msg(c), "05100", 2, RPL_ARG_OUT_FILE_TYPE, Engine(c));
        return Trace(c, kErrOutType,
                     std::strcmp(parse->outputType, "XML") == 0 ? "Unsupported output file type."
                                                                : "Unknown output file type.",
                     __LINE__);
    }
    c->settings.outputMode = 0;
    // Each check builds on the ones before it: CheckLists needs unique file identifiers,
    // CheckOutputs and CheckConditions need unique item names, and CheckConditions also needs the
    // file kinds. Once rc is not 0 the rest is skipped, so the first message stands.
    int rc = CheckJournal(c, parse);
    if (rc == 0)
        rc = CheckMasters(c, parse);
    if (rc == 0)
        rc = CheckLists(c, parse);
    if (rc == 0)
        rc = CheckOutputs(c, parse);
    if (rc == 0)
        rc = CheckConditions(c, parse);
    // An empty record node counts as not given. The path is checked for CSV input as well,
    // although rplSetJcondInfo uses it for XML only.
    if (rc == 0 && !parse->recordNode.empty() && rplParChkPath(c, parse->recordNode) != 0) {
        QevaLibLo_SetMessage(Msg(c), "05116", 2, RPL_ARG_JNODE, Engine(c));
        rc = Trace(c, kErrNode, "There is an error with the path expression", __LINE__);
    }
    return rc;
}

int rplConvEscString(std::string* text, ReplaceContext* context) {
    // Reads from a copy and assigns *text at the very end, so a failed call leaves the caller's
    // text unchanged.
    std::string in = *text;
    // The text "ab" in quotes becomes ab, and a lone quote becomes an empty string. This happens
    // before the escapes are read, so a quote produced by an escape is kept.
    if (!in.empty() && in[0] == '"')
        in = in.size() >= 2 ? in.substr(1, in.size() - 2) : std::string();
    std::string out;
    const int32_t length = static_cast<int32_t>(in.size());
    const int32_t code = context->settings.characterCode;
    for (int32_t i = 0; i < length;) {
        int n = qevaGetCharLength(code, in.c_str() + i, length - i);
        if (n < 1)
            return Trace(context, QEVA_ERR_ARGUMENT, "The inaccurate character was found", __LINE__);
        // Multi-byte characters are copied whole. In Shift_JIS the second byte of a character can
        // have the value of a backslash and must not start an escape.
        if (n != 1 || in[i] != '\\') {
            out.append(in, static_cast<size_t>(i), static_cast<size_t>(n));
            i += n;
            continue;
        }
        // A backslash with nothing after it has no character to escape.
        if (i + 1 >= length) {
            qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],Error in join condition file,File[%s(%d)]\n",
                            QEVA_ERR_ARGUMENT, kModule, __LINE__);
            return QEVA_ERR_ARGUMENT;
        }
        // The escaped character may itself be multi-byte, so its length m is needed for copying
        // and for moving on.
        int m = qevaGetCharLength(code, in.c_str() + i + 1, length - i - 1);
        if (m < 1)
            return Trace(context, QEVA_ERR_ARGUMENT, "The inaccurate character was found", __LINE__);
        char next = in[static_cast<size_t>(i + 1)];
        if (m == 1 && next == 'S') {
            static constexpr const char* kFullWidthSpace[] = {"\xE3\x80\x80", "\x81\x40", "\xA1\xA1"};
            // Indexed by the character code; a code outside 0 to 2 uses entry 0.
            out += kFullWidthSpace[code >= 0 && code <= 2 ? code : 0];
        } else if (m == 1 && next == 'n') {
            // The length is passed explicitly because the line feed of the handle can be one or
            // two bytes.
            out.append(context->lineFeed, static_cast<size_t>(context->lineFeedLength));
        } else if (m == 1 && next == 's') {
            out += ' ';
        } else if (m == 1 && next == 't') {
            out += '\t';
        } else {
            // Drops the backslash and keeps the character, so an escaped quote, backslash or "x"
            // gives just that character.
            out.append(in, static_cast<size_t>(i + 1), static_cast<size_t>(m));
        }
        // Skips the backslash and the m bytes after it. In a\nb the backslash is at 1 and m is 1,
        // so reading goes on at 3 with "b".
        i += 1 + m;
    }
    *text = std::move(out);
    return 0;
}

namespace {

// Returns the id of a name and adds the name if it is new, so equal names share an id across
// paths. Starting from an empty table, "/r/a" gives 1, 2 and "/r/b" then gives 1, 3.
int32_t ElementId(JoinSettings* s, const std::string& name) {
    if (s->elementNames.empty())
        s->elementNames.emplace_back(); // slot 0 stays empty
    for (size_t i = 1; i < s->elementNames.size(); ++i)
        if (s->elementNames[i] == name)
            return static_cast<int32_t>(i);
    s->elementNames.push_back(name);
    return static_cast<int32_t>(s->elementNames.size() - 1);
}

void ElementIds(ReplaceContext* c, const std::string& path, bool item, std::vector<int32_t>* ids) {
    std::vector<std::string> steps;
    // The result is not tested because rplChkJCondDef has already split the same path
    // successfully.
    SplitSteps(c, path, &steps);
    if (item && !steps.empty())
        steps.pop_back(); // "text()"
    for (const std::string& step : steps)
        ids->push_back(ElementId(&c->settings, step));
}

} // namespace

// Call it only after rplChkJCondDef returned 0, since it relies on the input type, file kinds and
// master indexes set there. It converts names in place and moves the members out, so the parse
// block cannot be used for a second call.
int rplSetJcondInfo(ReplaceContext* context, JoinParseInfo* parse) {
    ReplaceContext* c = context;
    JoinSettings& s = c->settings;
    for (JoinItemList& list : parse->lists) {
        for (JoinItemDef& item : list.items) {
            if (s.inputType == RPL_INPUT_XML) {
                ElementIds(c, item.path, true, &item.elementIds);
            } else if (rplConvEscString(&item.path, c) != 0) {
                const int32_t arg = list.fileKind == kKindJournal ? RPL_ARG_JNL_FILE : RPL_ARG_MST_FILE;
                QevaLibLo_SetMessage(Msg(c), "05115", 2, arg, Engine(c));
                return list.fileKind == kKindJournal ? kErrJnl : kErrMst;
            }
        }
    }
    // The record node uses the same name table as the item paths, so ids from both can be compared
    // directly.
    if (s.inputType == RPL_INPUT_XML && !parse->recordNode.empty())
        ElementIds(c, parse->recordNode, false, &s.recordNodeIds);
    // One slot per master, sized before the masters are moved away below. A master without a
    // condition keeps a default JoinCondDef.
    std::vector<JoinCondDef> byMaster(parse->masters.size());
    for (JoinCondDef& cond : parse->conditions) {
        for (std::vector<JoinTerm>* side : {&cond.left, &cond.right}) {
            for (JoinTerm& t : *side) {
                if (t.kind == RPL_TERM_LITERAL && rplConvEscString(&t.text, c) != 0) {
                    QevaLibLo_SetMessage(Msg(c), "05101", 2, RPL_ARG_JCONDITION, Engine(c));
                    return kErrCond;
                }
                // The name is no longer needed, as CheckConditions has stored the item's position
                // in itemIndex. Literals keep their converted text.
                if (t.kind != RPL_TERM_LITERAL)
                    t.text.clear();
            }
        }
        // The index is in range and no slot is filled twice, because CheckConditions allows one
        // condition per master. "{$a = $d, $b = $c}" has master indexes 1 and 0, so the stored
        // order is the reverse of the written one.
        byMaster[static_cast<size_t>(cond.masterIndex)] = std::move(cond);
    }
    // No step from here on returns an error, so these members are replaced together or, after an
    // earlier failure, not at all.
    s.conditions = std::move(byMaster);
    s.journal = parse->journal.empty() ? JoinFileDef{} : std::move(parse->journal.front());
    // Reads the journal just stored, so it has to follow that assignment.
    s.standardInput = s.journal.standardInput;
    s.masters = std::move(parse->masters);
    s.lists = std::move(parse->lists);
    s.recordNode = std::move(parse->recordNode);
    s.outputNames = std::move(parse->outputNames);
    s.formulaSet = std::move(parse->formulaSet);
    s.parameterSize = parse->parameterSize;
    return 0;
}
