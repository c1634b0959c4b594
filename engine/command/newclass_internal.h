// What the command objects of this library share beyond their headers: the schema of their work
// tables, and how a work-table command runs on the session, synchronously or sent and waited for as
// word 3 of the execution-state block says.
#pragma once

#include "command/newclass.h"

namespace lumz {

// Every work table of a command object lives in this schema.
inline constexpr char kWorkSchema[] = "DREXWDB";

// A control word run synchronously with nothing to drop: 1 when the server ran it, 0 when it refused
// it or there is no session.
int RunControlWord(CZovEdizSession* session, const char* word);

// 1 when word 3 of the session's execution-state block asks for commands by send and poll.
bool IsAsynchronous(CZovEdizSession* session);

// The wait after SendCommand: 1 when the command ended, 0 when the server ended it or failed, or when
// a forced end was requested (the attention and the forced end have then been sent).
int WaitForSentCommand(CZovEdizSession* session);

// How a work-table command came out.
enum class RunOutcome {
    kDone,
    kNotStarted, // the send or the synchronous execution failed
    kWaitFailed, // sent, but the wait failed
};

// Runs `command` with `schema` and `table` (so the session drops that table first): in asynchronous
// mode by SendCommand and the wait, else by ExecuteCommand.
RunOutcome RunWorkCommand(CZovEdizSession* session, const char* command, const char* schema, const char* table);

// Only the session's drop of schema.table: an empty command, its result of no interest.
void DropWorkTable(CZovEdizSession* session, const char* schema, const char* table);

// "MERGE * FROM t1,t2 INTO target WITH KEY(ORD,ORD) VALUE(MAX) TYPE 14 " (one key per table, and the
// trailing blank): the statement that merges tables of the same layout into the target.
LUMCString MergeStatement(const CQDEZNewClass::TextList& tables, const LUMCString& target);

// A work-table or segment name of a page: `first` for page index 0, else `format` with the index.
inline LUMCString PageTableName(int pageIndex, const char* first, const char* format) {
    if (pageIndex == 0)
        return LUMCString(first);
    LUMCString name;
    name.Format(format, pageIndex);
    return name;
}

} // namespace lumz
