// The virtual destructors of the route choice records, so that their vtables link; the records hold
// nothing their members do not release themselves.
#include "document/selectiteminfo.h"

CSelectItemInfo::~CSelectItemInfo() = default;

CSelectItemInfoControlPoint::~CSelectItemInfoControlPoint() = default;

CSelectItemInfoDataItem::~CSelectItemInfoDataItem() = default;
