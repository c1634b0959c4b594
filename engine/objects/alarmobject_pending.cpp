// Virtual operations of the alarm rule still to be built, so that its vtable links.
#include "engine/pending.h"
#include "objects/alarmobject.h"

CQDEOAlarmObjectNew::~CQDEOAlarmObjectNew() = default;
void CQDEOAlarmObjectNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CQDEOAlarmObjectNew::Serialize2");
}
