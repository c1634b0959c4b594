// The makers of the writers still to come.
#include "engine/pending.h"
#include "writers.h"

CK_OutputBase* NewSdfWriter() {
    ENGINE_PENDING("CQDEConv::OpenBook type 6");
}
CK_OutputBase* NewHtmlWriter(void*) {
    ENGINE_PENDING("CQDEConv::OpenBook type 7");
}
CK_OutputBase* NewFramedWriter(void*) {
    ENGINE_PENDING("CQDEConv::OpenBook type 8");
}
CK_OutputBase* NewXmlWriter() {
    ENGINE_PENDING("CQDEConv::OpenBook type 10");
}
