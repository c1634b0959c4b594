/*
 * Turns a search description into a chain of APRDATA records. SearchRecords walks the request in a
 * fixed order, the general items first and then each condition followed by its values, and feeds
 * them to a Builder. The Builder puts an item into the newest record and opens another when it
 * does not fit, so the item order holds across record borders.
 */
#include "search_request.h"

#include "al_apkind.h"
#include "ezrsv_record.h"

namespace qv::ezrsv::testing {
namespace {

class Builder {
public:
    Builder() { Begin(); }
    void Int(uint16_t tag, int32_t value) { Put(tag, &value, sizeof value); }
    // The terminating NUL is counted, so an empty text still goes as one byte.
    void Text(uint16_t tag, const std::string& text) { Put(tag, text.c_str(), static_cast<uint32_t>(text.size() + 1)); }
    // Must be the last call: it leaves records_ empty, while Put needs a current record at back().
    std::vector<std::unique_ptr<APRDATA>> Take() { return std::move(records_); }

private:
    void Begin() {
        if (!records_.empty()) {
            APRDATA* last = records_.back().get();
            SetRecordContflg(last, RecordContflg(last) | AP_CONT_CONT);
        }
        records_.push_back(std::make_unique<APRDATA>());
        ALinitaprdata(records_.back().get(), AP_KIND_SESTRREQ, AP_SENDER_RELAY_SEARCH);
    }
    void Put(uint16_t tag, const void* value, uint32_t size) {
        if (ALsetextdata(records_.back().get(), tag, value, size) != nullptr)
            return;
        Begin();
        if (ALsetextdata(records_.back().get(), tag, value, size) != nullptr)
            return;
        // Larger than a record: its pieces, each alone in a record, as the server splits an
        // answer's value; the items that follow start a record of their own.
        const char* at = static_cast<const char*>(value);
        for (uint32_t left = size; left > 0;) {
            uint32_t taken = 0;
            // Stopping when nothing was taken matters: `left` would not shrink and the loop would
            // never end.
            if (ALsetextdata_split(records_.back().get(), tag, at, left, &taken) == nullptr || taken == 0)
                return;
            at += taken;
            left -= taken;
            Begin();
        }
    }
    std::vector<std::unique_ptr<APRDATA>> records_;
};

} // namespace

std::vector<std::unique_ptr<APRDATA>> SearchRecords(const SearchRequest& r) {
    Builder b;
    if (r.from)
        b.Text(AP_TAG_FROMDATETIME, *r.from);
    if (r.to)
        b.Text(AP_TAG_TODATETIME, *r.to);
    if (r.dir)
        b.Text(AP_TAG_SEARCHDIR, *r.dir);
    // A count set by the caller wins over the real number, so a request can claim 3 conditions and
    // carry 1.
    b.Int(AP_TAG_CONDCOUNT, r.count ? *r.count : static_cast<int32_t>(r.conditions.size()));
    for (const Cond& c : r.conditions) {
        b.Int(AP_TAG_CONDITEMIDX, c.item);
        b.Text(AP_TAG_CONDITEMNAME, c.name);
        b.Int(AP_TAG_CONDTYPE, c.type);
        b.Int(AP_TAG_CONDLOGIC, c.logic);
        b.Int(AP_TAG_VALUECOUNT, static_cast<int32_t>(c.values.size()));
        for (const CondValue& v : c.values) {
            b.Int(AP_TAG_MATCHKIND, v.kind);
            // Types outside 2 to 6 send the match kind alone, without a value.
            if (c.type >= 2 && c.type <= 4) {
                b.Text(AP_TAG_VALUE, v.a);
            } else if (c.type == 5) {
                b.Text(AP_TAG_FROMDATE, v.a);
                b.Text(AP_TAG_TODATE, v.b);
            } else if (c.type == 6) {
                b.Text(AP_TAG_FROMTIME, v.a);
                b.Text(AP_TAG_TOTIME, v.b);
            }
        }
    }
    return b.Take();
}

} // namespace qv::ezrsv::testing
