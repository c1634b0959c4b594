// The virtual destructors of the item lists and the route choice records, so that their vtables link.
// Emptying an item list deletes the objects it offers and comes with the lists; the records and the
// derived lists hold nothing their members do not release themselves.
#include "document/baselist.h"
#include "document/controlpointlist.h"
#include "document/dataitemlist.h"
#include "document/selectiteminfo.h"
#include "engine/pending.h"

CBaseList::~CBaseList() {
    ENGINE_PENDING("CBaseList::~CBaseList");
}

CControlPointList::~CControlPointList() = default;

CDataItemList::~CDataItemList() = default;

CSelectItemInfo::~CSelectItemInfo() = default;

CSelectItemInfoControlPoint::~CSelectItemInfoControlPoint() = default;

CSelectItemInfoDataItem::~CSelectItemInfoDataItem() = default;
