// The page's one-call execution within the server's data limits and its download in pieces come with
// the page's output dispatch; until then a document of one page that reaches them stops here rather
// than passing an unbuilt run for an empty result.
#include "engine/pending.h"
#include "objects/docpage.h"

void CZovEdizDocPageNew::Execute(int*, int) {
    ENGINE_PENDING("CZovEdizDocPageNew::Execute");
}

int CZovEdizDocPageNew::DownLoadData(int) {
    ENGINE_PENDING("CZovEdizDocPageNew::DownLoadData");
}

void CZovEdizDocPageNew::TerminateDownLoading() {
    ENGINE_PENDING("CZovEdizDocPageNew::TerminateDownLoading");
}
