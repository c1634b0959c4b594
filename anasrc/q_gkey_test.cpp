// Tests of group key records: key bytes order groups as the values do, for every item kind.
#include "anasrc/q_gkey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qevasrc/qevaTestContext.h"

namespace {

using qeva::testing::TestContext;

// The group definition of a Gcondition, every item reading column 0.
struct Group {
    explicit Group(const char* g) {
        AnalyzeFormulaInfo info{};
        EXPECT_EQ(iAnalyzeFormulaG(ANALYZE_IN_CSV, &info, g, 0, &def, &t.ctx), 0) << g;
        for (int32_t i = 0; def != nullptr && i < def->count; ++i)
            def->items[i].column = 0;
    }
    ~Group() { std::free(def); }
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    // The key bytes of item `item` for record values (one per item), or the failing code as text.
    std::string Key(const std::vector<std::string>& values, int item = 0, int32_t charCode = 0) {
        std::vector<GroupValue> v;
        for (const auto& s : values)
            v.push_back(GroupValue{s.data(), static_cast<int32_t>(s.size()), 0, 0});
        GroupRecordOrigin origin{"in.csv", 7};
        GroupKeyRecord* key = nullptr;
        rc = iChgGroupItemValues(def, v.data(), charCode, &origin, &key, &t.ctx);
        if (rc != 0)
            return "rc " + std::to_string(rc);
        std::string bytes(reinterpret_cast<const char*>(key->entries[item].key),
                          static_cast<size_t>(key->entries[item].keyLength));
        shown.assign(key->entries[item].shown != nullptr ? key->entries[item].shown : "",
                     static_cast<size_t>(key->entries[item].shownLength));
        if (key->entries[item].key == nullptr)
            bytes = "<none>";
        iFreeGroupKey(key);
        return bytes;
    }

    TestContext t{"", "analyze"};
    GroupDef* def = nullptr;
    int rc = 0;
    std::string shown;
};

TEST(GroupKey, PlainKeysAreTheFirstTwentyBytes) {
    Group g("$a");
    std::string twenty = "abcdefghijklmnopqrst";
    EXPECT_EQ(g.Key({twenty + "X"}), g.Key({twenty + "Y"}));
    EXPECT_EQ(g.Key({twenty + "X"}), twenty);
    EXPECT_EQ(g.Key({"short"}), "short");
    EXPECT_EQ(g.Key({""}), "<none>");
}

// Byte order of the keys is the order of the values; DESC reverses it, and a DESC prefix sorts
// after its longer keys.
TEST(GroupKey, KeyOrder) {
    struct Case {
        const char* gcondition;
        std::vector<std::string> ascending; // values in the order their keys must sort
    };
    const Case cases[] = {
        {"val($a)", {"-1", "0", "2"}},      {"val($a)", {"-12.5", "-1.25", "0.001", "7", "100", "123456789012345678"}},
        {"val($a) DESC", {"2", "0", "-1"}}, {"$a", {"ab", "abc", "abd"}},
        {"$a DESC", {"abd", "abc", "ab"}},  {"rlen($a,2) DESC", {"yz", "ya", "x"}},
    };
    for (const Case& c : cases) {
        Group g(c.gcondition);
        for (size_t i = 1; i < c.ascending.size(); ++i) {
            std::string lower = g.Key({c.ascending[i - 1]});
            std::string higher = g.Key({c.ascending[i]});
            EXPECT_LT(lower, higher) << c.gcondition << ": " << c.ascending[i - 1] << " < " << c.ascending[i];
        }
    }
}

TEST(GroupKey, ShownValues) {
    Group desc("$a DESC");
    EXPECT_EQ(desc.Key({"ab"}), std::string("\x9E\x9D\xFF"));
    EXPECT_EQ(desc.shown, "ab");
    Group rlen("rlen($a,2)");
    EXPECT_EQ(rlen.Key({"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"}), "\xE3\x81\x82\xE3\x81\x84");
    EXPECT_EQ(rlen.shown, "");
    // val: the shown value is the 16-byte number; val($a,1) keeps one decimal place.
    Group val("val($a,1)");
    Group val2("val($a,1)");
    EXPECT_EQ(val.Key({"x-1.55y"}), val2.Key({"-1.5"}));
    EXPECT_EQ(val.shown.size(), 16u);
}

TEST(GroupKey, ValueTooBig) {
    Group g("$b,val($a)");
    EXPECT_EQ(g.Key({"x", "1234567890123456789"}), "rc -68");
    EXPECT_EQ(g.t.id(), 4011);
    EXPECT_NE(g.t.text().find("File name = in.csv; Record number = 7; Group item number = 2."), std::string::npos)
        << g.t.text();
    EXPECT_EQ(g.Key({"x", "123456789012345678"}, 1).size(), 16u);
}

} // namespace

// A view of the values holds the entries the record builder makes for plain ascending items, and
// is refused for every item whose key is not the value itself.
TEST(GroupKey, ViewOfPlainValues) {
    struct Case {
        const char* gcondition;
        std::vector<std::string> values;
        bool view;
    };
    const std::string long_value = "abcdefghijklmnopqrstuvwxyz";
    const Case cases[] = {
        {"$a", {"x"}, true},
        {"$a,$b}", {long_value, ""}, true},
        {"}$a},$b,$c", {"p\"q", "", "r"}, true},
        {"$a,rlen($b,2)", {"x", "yz"}, false},
        {"$a,val($b)", {"x", "1"}, false},
        {"$a DESC", {"x"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gcondition);
        Group g(c.gcondition);
        ASSERT_NE(g.def, nullptr);
        g.def->items[g.def->count - 1].column = -1; // the last item's column is missing
        std::vector<GroupValue> values;
        for (const auto& s : c.values)
            values.push_back(GroupValue{s.data(), static_cast<int32_t>(s.size()), 3, 1});
        GroupKeyRecord view;
        ASSERT_EQ(iViewGroupItemValues(g.def, values.data(), &view), c.view ? 1 : 0);
        if (!c.view)
            continue;
        GroupRecordOrigin origin{"in.csv", 1};
        GroupKeyRecord* made = nullptr;
        ASSERT_EQ(iChgGroupItemValues(g.def, values.data(), 0, &origin, &made, &g.t.ctx), 0);
        EXPECT_EQ(view.count, made->count);
        EXPECT_EQ(view.grandTotal, made->grandTotal);
        EXPECT_EQ(view.capacity, -1);
        for (int32_t i = 0; i < made->count; ++i) {
            const GroupKeyEntry& v = view.entries[i];
            const GroupKeyEntry& m = made->entries[i];
            EXPECT_EQ(v.keyLength, m.keyLength) << i;
            EXPECT_EQ(v.key == nullptr, m.key == nullptr) << i;
            if (v.key != nullptr && m.key != nullptr) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.key), static_cast<size_t>(v.keyLength)),
                          std::string(reinterpret_cast<const char*>(m.key), static_cast<size_t>(m.keyLength)))
                    << i;
            }
            EXPECT_EQ(v.subtotal, m.subtotal) << i;
            EXPECT_EQ(v.shown, nullptr) << i;
            EXPECT_EQ(v.marks, m.marks) << i;
            EXPECT_EQ(v.markCount, m.markCount) << i;
        }
        iFreeGroupKey(made);
        iFreeGroupKey(&view); // left alone: nothing of it was allocated
    }
}

// A packed key unpacks to the record it was made from, entry by entry (each key and shown value
// still followed by its NUL), for every item kind, missing values, subtotal flags and marks that
// need more than one byte.
TEST(GroupKey, PackedKeyUnpacksToTheRecord) {
    struct Case {
        const char* gcondition;
        std::vector<std::string> values;
        int32_t marks;
        int32_t markCount;
    };
    const Case cases[] = {
        {"$a", {"x"}, 0, 0},
        {"}$a},$b,$c", {"abcdefghijklmnopqrstuvwxyz", "", "p\"q"}, 3, 1},
        {"$a DESC,rlen($b,2)", {"ab", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"}, 200, 70000},
        {"val($a,1),val($b) DESC", {"-1.55", "123456789012345678"}, -1, 5},
        {"$a,$b,$c,$d,$e,$f,$g,$h", {"1", "2", "", "4", "5", "6", "7", "8"}, 1, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gcondition);
        Group g(c.gcondition);
        ASSERT_NE(g.def, nullptr);
        std::vector<GroupValue> values;
        for (const auto& s : c.values)
            values.push_back(GroupValue{s.data(), static_cast<int32_t>(s.size()), c.marks, c.markCount});
        GroupRecordOrigin origin{"in.csv", 1};
        GroupKeyRecord* made = nullptr;
        ASSERT_EQ(iChgGroupItemValues(g.def, values.data(), 0, &origin, &made, &g.t.ctx), 0);
        std::vector<unsigned char> memory(iPackedGroupKeyBytes(made) + 1, 0xA5);
        const unsigned char* packed = iPackGroupKey(made, memory.data());
        EXPECT_EQ(memory.back(), 0xA5) << "written beyond the bytes it asked for";
        GroupKeyRecord unpacked;
        const GroupKeyRecord* key = iUnpackGroupKey(packed, &unpacked);
        EXPECT_EQ(key->count, made->count);
        EXPECT_EQ(key->grandTotal, made->grandTotal);
        EXPECT_EQ(key->capacity, -1);
        EXPECT_EQ(key->users, 0);
        for (int32_t i = 0; i < made->count; ++i) {
            SCOPED_TRACE(i);
            const GroupKeyEntry& u = key->entries[i];
            const GroupKeyEntry& m = made->entries[i];
            EXPECT_EQ(u.keyLength, m.keyLength);
            EXPECT_EQ(u.shownLength, m.shownLength);
            EXPECT_EQ(u.subtotal, m.subtotal);
            EXPECT_EQ(u.marks, m.marks);
            EXPECT_EQ(u.markCount, m.markCount);
            ASSERT_EQ(u.key == nullptr, m.key == nullptr);
            ASSERT_EQ(u.shown == nullptr, m.shown == nullptr);
            if (m.key != nullptr) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(u.key), static_cast<size_t>(u.keyLength) + 1),
                          std::string(reinterpret_cast<const char*>(m.key), static_cast<size_t>(m.keyLength) + 1));
            }
            if (m.shown != nullptr) {
                EXPECT_EQ(std::string(u.shown, static_cast<size_t>(u.shownLength) + 1),
                          std::string(m.shown, static_cast<size_t>(m.shownLength) + 1));
            }
        }
        iFreeGroupKey(made);
        iFreeGroupKey(const_cast<GroupKeyRecord*>(key)); // left alone: it lives in the packed bytes
    }
}
