#include "ezrsv_condition.h"

#include <string.h>

#include <new>
#include <string_view>

#include "al_apkind.h"

namespace qv::ezrsv {
namespace {

// The next int item of the tag; false when there is none.
bool NextInt(APRLIST* list, uint16_t tag, APRLISTITER* iter, int32_t* value) {
    const void* p = ALallsearchextlist(list, tag, iter);
    if (p == nullptr)
        return false;
    memcpy(value, p, sizeof *value);
    return true;
}

// The next text item of the tag; false when there is none. Received records were checked to hold
// the NUL of every text, and list nodes end with a NUL, so strlen stays inside.
bool NextText(APRLIST* list, uint16_t tag, APRLISTITER* iter, std::string_view* text) {
    const char* p = static_cast<const char*>(ALallsearchextlist(list, tag, iter));
    if (p == nullptr)
        return false;
    *text = std::string_view(p, strlen(p));
    return true;
}

bool HoldsLineEnd(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Digits and the form's separator only, within the field's length.
bool IsDateOrTime(std::string_view text, char separator, size_t max) {
    if (text.size() > max)
        return false;
    for (char c : text) {
        if ((c < '0' || c > '9') && c != separator)
            return false;
    }
    return true;
}

// A count is taken only when that many items of its tag are present at all.
bool CountFits(APRLIST* list, uint16_t tag, int32_t count) {
    APRLISTITER probe{};
    return count >= 0 && count <= ALallgetextlist_init(list, tag, &probe);
}

int Copy(std::string_view from, std::string* to) {
    try {
        to->assign(from);
    } catch (const std::bad_alloc&) {
        return kCondMissingArgument;
    }
    return 0;
}

// The value fields of one value of the condition's type.
int ReadValueFields(APRLIST* list, int32_t type, CondValue* value, ConditionCursor* cursor) {
    std::string_view from, to;
    switch (type) {
    case kCondText:
    case kCondTextOrLogType:
    case kCondHost:
        if (!NextText(list, AP_TAG_VALUE, &cursor->value, &from))
            return kCondMissingTag;
        if (HoldsLineEnd(from))
            return kCondRefused;
        return Copy(from, &value->text);
    case kCondDate:
    case kCondTime: {
        bool date = type == kCondDate;
        bool found = date ? NextText(list, AP_TAG_FROMDATE, &cursor->from_date, &from) &&
                                NextText(list, AP_TAG_TODATE, &cursor->to_date, &to)
                          : NextText(list, AP_TAG_FROMTIME, &cursor->from_time, &from) &&
                                NextText(list, AP_TAG_TOTIME, &cursor->to_time, &to);
        if (!found)
            return kCondMissingTag;
        // Dates and times go into the expression unescaped: only their own characters pass.
        char separator = date ? '/' : ':';
        size_t max = date ? kDateValueMax : kTimeValueMax;
        if (!IsDateOrTime(from, separator, max) || !IsDateOrTime(to, separator, max))
            return kCondRefused;
        if (Copy(from, &value->from) != 0 || Copy(to, &value->to) != 0)
            return kCondMissingArgument;
        return 0;
    }
    default:
        return 0; // other types carry only the match kind
    }
}

} // namespace

ConditionCursor MakeConditionCursor(APRLIST* list) {
    ConditionCursor c{};
    ALallgetextlist_init(list, AP_TAG_CONDITEMIDX, &c.item);
    ALallgetextlist_init(list, AP_TAG_CONDITEMNAME, &c.name);
    ALallgetextlist_init(list, AP_TAG_CONDTYPE, &c.type);
    ALallgetextlist_init(list, AP_TAG_CONDLOGIC, &c.logic);
    ALallgetextlist_init(list, AP_TAG_VALUECOUNT, &c.count);
    ALallgetextlist_init(list, AP_TAG_MATCHKIND, &c.kind);
    ALallgetextlist_init(list, AP_TAG_VALUE, &c.value);
    ALallgetextlist_init(list, AP_TAG_FROMDATE, &c.from_date);
    ALallgetextlist_init(list, AP_TAG_TODATE, &c.to_date);
    ALallgetextlist_init(list, AP_TAG_FROMTIME, &c.from_time);
    ALallgetextlist_init(list, AP_TAG_TOTIME, &c.to_time);
    return c;
}

int SetCondItem(APRLIST* list, Condition* condition, ConditionCursor* cursor) {
    if (list == nullptr || condition == nullptr || cursor == nullptr)
        return kCondMissingArgument;
    std::string_view name;
    int32_t count = 0;
    if (!NextInt(list, AP_TAG_CONDITEMIDX, &cursor->item, &condition->item) ||
        !NextText(list, AP_TAG_CONDITEMNAME, &cursor->name, &name) ||
        !NextInt(list, AP_TAG_CONDTYPE, &cursor->type, &condition->type) ||
        !NextInt(list, AP_TAG_CONDLOGIC, &cursor->logic, &condition->logic) ||
        !NextInt(list, AP_TAG_VALUECOUNT, &cursor->count, &count)) {
        return kCondMissingTag;
    }
    // A cut name would name another column; a line end would start another expression line.
    if (name.size() > kItemNameMax || HoldsLineEnd(name))
        return kCondRefused;
    if (Copy(name, &condition->name) != 0)
        return kCondMissingArgument;
    if (!CountFits(list, AP_TAG_MATCHKIND, count))
        return kCondRefused;
    try {
        condition->values.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return kCondNoMemory;
    }
    for (CondValue& value : condition->values) {
        if (!NextInt(list, AP_TAG_MATCHKIND, &cursor->kind, &value.kind))
            return kCondMissingTag;
        int rc = ReadValueFields(list, condition->type, &value, cursor);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int SetCondition(APRLIST* list, ConditionArray* array, ConditionCursor* cursor) {
    if (array == nullptr || cursor == nullptr)
        return kCondMissingArgument;
    int32_t count = 0;
    APRLISTITER at{};
    ALallgetextlist_init(list, AP_TAG_CONDCOUNT, &at);
    if (!NextInt(list, AP_TAG_CONDCOUNT, &at, &count))
        return kCondMissingTag;
    if (!CountFits(list, AP_TAG_CONDITEMIDX, count))
        return kCondRefused;
    try {
        array->conditions.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return kCondNoMemory;
    }
    array->count = count;
    for (Condition& condition : array->conditions) {
        int rc = SetCondItem(list, &condition, cursor);
        if (rc < 0) {
            FreeCondArry(array);
            return rc;
        }
    }
    return 0;
}

void FreeCondArry(ConditionArray* array) {
    if (array == nullptr)
        return;
    std::vector<Condition>().swap(array->conditions);
    array->count = 0;
}

} // namespace qv::ezrsv
