// The two worker threads of the retrieval server. Each takes its ThreadEntry, waits on the
// entry's request event, works while its state is 4, and ends (EndWorker) when it finds state 1
// on waking or the request state at -1.
#pragma once

namespace qv::ezrsv {

void SearchThread(void* entry);
void MergeThread(void* entry);

} // namespace qv::ezrsv
