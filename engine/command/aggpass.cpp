// CQDESAggCommand::MakeAggCommand: the aggregation pass of one part over its working state
// (aggpass_internal.h). The phases that turn the collected state into the statement's clauses are
// still to come.
#include "aggpass_internal.h"
#include "engine/pending.h"

int CQDESAggCommand::MakeAggCommand(int* status, CZovEdizDocPageNew* page, int index) {
    lumz::AggPass pass(*this, status, page, index);
    if (!pass.RunHeadsAndConditions())
        return 0;
    ENGINE_PENDING("CQDESAggCommand::MakeAggCommand");
}
