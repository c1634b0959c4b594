// CQDESAggCommand::MakeAggCommand: the aggregation pass of one part over its working state
// (aggpass_internal.h), from the opening of the aggregation-information block to its end.
#include "aggpass_internal.h"

int CQDESAggCommand::MakeAggCommand(int* status, CZovEdizDocPageNew* page, int index) {
    lumz::AggPass pass(*this, status, page, index);
    return pass.RunHeadsAndConditions() && pass.RunClauses() ? 1 : 0;
}
