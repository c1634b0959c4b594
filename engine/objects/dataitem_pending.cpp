// Virtual operations of the data item still to be built, so that its vtable links.
#include "engine/pending.h"
#include "objects/datadetailobject.h"
#include "objects/dataitem.h"

std::string CQDELDataDetailObjectNew::GetExpression() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetExpression");
}
void CQDELDataDetailObjectNew::GetDataItemListForExp(std::vector<std::string>*, std::vector<std::string>*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetDataItemListForExp");
}
int CQDELDataDetailObjectNew::SetExpression(const std::string&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetExpression");
}
