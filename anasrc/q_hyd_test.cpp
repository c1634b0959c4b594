// Tests of the grouping tree: which leaves records make and the order a traversal returns them.
#include "anasrc/q_hyd.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "anasrc/ttlCsvTestSupport.h"

namespace {

using ttl::testing::CsvRun;

// "level:shown keys:count()" per leaf in traversal order; the keys are those of the leaf's first
// record (the shown value where there is one), joined by "/".
std::vector<std::string> Walk(CsvRun& run) {
    std::vector<std::string> out;
    Hydra* h = run.hydra();
    iResetHydraTraversal(h);
    HydraLeafEntry* entry = nullptr;
    int rc;
    while ((rc = iGetHydra(h, &entry, run.Msg())) == 0) {
        const HydraLeaf* leaf = entry->leaf;
        std::string text = std::to_string(leaf->level) + ":";
        GroupKeyRecord unpacked;
        const GroupKeyRecord* key = ttlLeafKey(leaf, &unpacked);
        for (int32_t i = 0; i < leaf->level && i < key->count; ++i) {
            const GroupKeyEntry& k = key->entries[i];
            const char* bytes = k.shown != nullptr ? k.shown : reinterpret_cast<const char*>(k.key);
            int32_t length = k.shown != nullptr ? k.shownLength : k.keyLength;
            text += (i ? "/" : "") + (bytes != nullptr ? std::string(bytes, static_cast<size_t>(length)) : "-");
        }
        text += ":" + std::to_string(leaf->slots[0].count);
        out.push_back(text);
    }
    EXPECT_EQ(rc, HYDRA_DONE);
    return out;
}

TEST(GroupingTree, LeafOrder) {
    struct Case {
        const char* name;
        std::string content;
        const char* gcondition;
        std::vector<std::string> leaves;
    };
    const Case cases[] = {
        {"prefix first", "a\nABC\nAB\nABC\n", "$a", {"1:AB:1", "1:ABC:2"}},
        {"no value after every value", "a\nx\n\ny\n\n", "$a", {"1:x:1", "1:y:1", "1:-:2"}},
        {"no value after every value, DESC", "a\nx\n\ny\n", "$a DESC", {"1:y:1", "1:x:1", "1:-:1"}},
        {"missing column", "b\n1\n2\n", "$a", {"1:-:2"}},
        {"subtotals before details, grand total first",
         "a,b\n2,x\n1,y\n2,w\n1,y\n",
         "}$a},$b",
         {"0::4", "1:1:2", "2:1/y:2", "1:2:2", "2:2/w:1", "2:2/x:1"}},
        {"subtotal only where asked", "a,b,c\n1,x,p\n1,x,q\n", "$a},$b,$c", {"1:1:2", "3:1/x/p:1", "3:1/x/q:1"}},
        {"no records, no leaf", "a,b\n", "}$a},$b", {}},
    };
    for (const Case& c : cases) {
        CsvRun run;
        ASSERT_EQ(run.Read(run.File("in.csv", c.content), c.gcondition, "count()", true), 0)
            << c.name << ": " << run.text();
        EXPECT_EQ(Walk(run), c.leaves) << c.name;
    }
}

// A leaf keeps the key of its group's first record; the other records' key records go at once (the
// leak checker watches). The in-memory run packs the kept key into the tree's memory, one packed
// copy for all leaves of the record; the per-bucket pass keeps the record itself, which goes with
// the last leaf that holds it.
TEST(GroupingTree, KeyRecordsKeptByLeaves) {
    for (const int32_t phase : {ANALYZE_IN_MEMORY, ANALYZE_PER_BUCKET}) {
        SCOPED_TRACE(phase);
        CsvRun run;
        run.context()->phase = phase;
        ASSERT_EQ(run.Read(run.File("in.csv", "a,b\n1,x\n1,x\n1,y\n"), "}$a},$b", "count()", true), 0) << run.text();
        Hydra* h = run.hydra();
        iResetHydraTraversal(h);
        std::vector<const HydraLeaf*> leaves;
        HydraLeafEntry* entry = nullptr;
        while (iGetHydra(h, &entry, run.Msg()) == 0)
            leaves.push_back(entry->leaf);
        ASSERT_EQ(leaves.size(), 4u); // grand total, subtotal 1, details 1/x and 1/y
        EXPECT_EQ(h->entriesInUse, 4);
        if (phase == ANALYZE_IN_MEMORY) {
            for (const HydraLeaf* leaf : leaves)
                EXPECT_EQ(leaf->key, nullptr);
            ASSERT_NE(leaves[0]->packedKey, nullptr);
            EXPECT_EQ(leaves[0]->packedKey, leaves[1]->packedKey);
            EXPECT_EQ(leaves[0]->packedKey, leaves[2]->packedKey);
            EXPECT_NE(leaves[3]->packedKey, leaves[0]->packedKey);
            GroupKeyRecord unpacked;
            const GroupKeyRecord* key = ttlLeafKey(leaves[3], &unpacked);
            ASSERT_EQ(key->count, 2);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(key->entries[1].key),
                                  static_cast<size_t>(key->entries[1].keyLength)),
                      "y");
        } else {
            EXPECT_EQ(leaves[0]->key, leaves[1]->key);
            EXPECT_EQ(leaves[0]->key, leaves[2]->key);
            EXPECT_EQ(leaves[0]->key->users, 3);
            EXPECT_EQ(leaves[3]->key->users, 1);
            EXPECT_EQ(leaves[0]->packedKey, nullptr);
            // Records of their own, not the reader's view of a record long gone.
            EXPECT_GE(leaves[0]->key->capacity, 0);
            EXPECT_GE(leaves[3]->key->capacity, 0);
        }
    }
}

// The per-bucket pass copies the key of a group's first record when it makes the leaf; the copy
// equals, entry by entry, the key the in-memory run keeps for that leaf: values cut to their
// first 20 bytes with a NUL after them, marks of quoted and doubled-quote values, missing values
// and the subtotal flags.
TEST(GroupingTree, PerBucketLeafKeysEqualInMemory) {
    const std::string content = "a,b,c\n"
                                "\"q\"\"x\",abcdefghijklmnopqrstuvwxyz,1\n"
                                "p,,2\n"
                                "\"p\",k,3\n"
                                ",\"a,b\",4\n"
                                "\"q\"\"x\",abcdefghijklmnopqrstuvwxyz-other,5\n";
    std::vector<std::vector<std::string>> keys[2];
    for (const int32_t phase : {ANALYZE_IN_MEMORY, ANALYZE_PER_BUCKET}) {
        SCOPED_TRACE(phase);
        CsvRun run;
        run.context()->phase = phase;
        ASSERT_EQ(run.Read(run.File("in.csv", content), "}$a},$b", "count()", true), 0) << run.text();
        Hydra* h = run.hydra();
        iResetHydraTraversal(h);
        HydraLeafEntry* entry = nullptr;
        while (iGetHydra(h, &entry, run.Msg()) == 0) {
            GroupKeyRecord unpacked;
            const GroupKeyRecord* key = ttlLeafKey(entry->leaf, &unpacked);
            ASSERT_NE(key, nullptr);
            std::vector<std::string> seen{std::to_string(entry->leaf->level) + " " + std::to_string(key->count) + " " +
                                          std::to_string(key->grandTotal)};
            for (int32_t i = 0; i < key->count; ++i) {
                const GroupKeyEntry& e = key->entries[i];
                std::string text = e.key != nullptr ? std::string(reinterpret_cast<const char*>(e.key),
                                                                  static_cast<size_t>(e.keyLength) + 1)
                                                    : "-";
                seen.push_back(text + " " + std::to_string(e.keyLength) + " " + std::to_string(e.subtotal) + " " +
                               std::to_string(e.marks) + " " + std::to_string(e.markCount) +
                               (e.shown != nullptr ? " shown" : ""));
            }
            keys[phase == ANALYZE_IN_MEMORY ? 0 : 1].push_back(seen);
        }
    }
    EXPECT_EQ(keys[0].size(), 8u); // grand total, subtotals -, p, q"x, details
    EXPECT_EQ(keys[1], keys[0]);
}

// A first value is a text of its own in a slot of a leaf that lives in the tree's memory; the tree
// frees it through the nodes (the leak checker watches), and without a first-value item it
// visits no leaf at its end.
TEST(GroupingTree, FirstValueTextsGoWithTheTree) {
    struct Case {
        const char* rcondition;
        int32_t texts;
        std::vector<std::string> firstSlots; // per leaf in key order: the first slot's text, or its count
    };
    const Case cases[] = {
        {"$b,count()", 1, {"0", "0", "x", "y"}},
        {"count(),sum($a)", 0, {"3", "3", "2", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rcondition);
        CsvRun run;
        ASSERT_EQ(run.Read(run.File("in.csv", "a,b\n1,x\n1,x\n1,y\n"), "}$a},$b", c.rcondition, true), 0)
            << run.text();
        Hydra* h = run.hydra();
        EXPECT_EQ(h->nodeLeafTexts, c.texts);
        iResetHydraTraversal(h);
        std::vector<std::string> seen;
        HydraLeafEntry* entry = nullptr;
        while (iGetHydra(h, &entry, run.Msg()) == 0) {
            const HydraSlot& slot = entry->leaf->slots[0];
            seen.push_back(slot.type == SLOT_TEXT ? std::string(slot.text.value, static_cast<size_t>(slot.text.length))
                                                  : std::to_string(slot.count));
        }
        // A first value is taken at the detail level; the output walk completes the totals.
        EXPECT_EQ(seen, c.firstSlots);
    }
}

TEST(GroupingTree, NominalSizes) {
    CsvRun run;
    ASSERT_EQ(run.Read(run.File("in.csv", "a\nx\n"), "$a", "count()", true), 0) << run.text();
    const Hydra* h = run.hydra();
    EXPECT_EQ(h->stack->capacity, 3 + 8 * 20); // UTF-8: 3 x items + 8 x key bytes
    EXPECT_EQ(iGetHydraSize(h), 136u + (12 + 8 * 163) + 73728u + (12 + 1001 * 8));
}

TEST(GroupingTree, BlocksRefill) {
    // More nodes than one block holds, and more leaves than one leaf-entry block.
    std::string content = "a\n";
    for (int i = 0; i < 1500; ++i)
        content += "k" + std::to_string(i) + "\n";
    CsvRun run;
    ASSERT_EQ(run.Read(run.File("in.csv", content), "$a", "count()", true), 0) << run.text();
    EXPECT_EQ(Walk(run).size(), 1500u);
    EXPECT_EQ(run.hydra()->entryBytes, 2 * (12 + 1001 * 8));
    EXPECT_GT(run.hydra()->nodeBytes, static_cast<uint64_t>(HYDRA_NODE_BLOCK_BYTES));
}

// The estimate counts the nodes a trie over the key nibbles would have (a root, every distinct
// nibble prefix of an item's key under its parent key, a next-level root under every key of an
// item but the last), in blocks of 1023; the run's own structures differ. Keys sharing
// prefixes and missing values (20 bytes of 0xFF) over several blocks.
TEST(GroupingTree, NominalNodeFigureFollowsTheKeyTrie) {
    std::string content = "a,b\n";
    std::set<std::string> first, second;
    std::set<std::string> keys;
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % 1000;
    };
    auto nibbles = [](const std::string& bytes) {
        std::string out;
        for (unsigned char c : bytes) {
            out += static_cast<char>('a' + (c >> 4));
            out += static_cast<char>('a' + (c & 15));
        }
        return out;
    };
    for (int i = 0; i < 4000; ++i) {
        std::string a = "k" + std::to_string(next() % 600);
        std::string b = next() % 10 == 0 ? "" : std::to_string(next() % 40);
        content += a + "," + b + "\n";
        keys.insert(a);
        const std::string na = nibbles(a);
        const std::string nb = nibbles(b.empty() ? std::string(20, '\xFF') : b);
        for (size_t n = 1; n <= na.size(); ++n)
            first.insert(na.substr(0, n));
        for (size_t n = 1; n <= nb.size(); ++n)
            second.insert(na + "|" + nb.substr(0, n));
    }
    const uint64_t nodes = 1 + first.size() + keys.size() + second.size();
    ASSERT_GT(nodes, 3u * HYDRA_NODES_PER_BLOCK);
    CsvRun run;
    ASSERT_EQ(run.Read(run.File("in.csv", content), "$a,$b", "count()", true), 0) << run.text();
    const uint64_t blocks = (nodes + HYDRA_NODES_PER_BLOCK - 1) / HYDRA_NODES_PER_BLOCK;
    const Hydra* h = run.hydra();
    EXPECT_EQ(iGetHydraSize(h), 136u + (12 + 8 * (3 * 2 + 8 * 40)) + blocks * HYDRA_NODE_BLOCK_BYTES +
                                    static_cast<uint64_t>(h->entryBytes));
    EXPECT_EQ(h->nodeBytes, blocks * HYDRA_NODE_BLOCK_BYTES);
}

} // namespace

namespace {

// Enough groups for every fetch ahead to run: the hints (beyond a few thousand nodes), the
// index doublings that rehash thousands of nodes, the ordering and the walk of the details in key
// order, which fetch tens of nodes ahead. In either phase the leaves come in key order with the
// counts of their records: the in-memory run's leaves live right after their nodes, the
// per-bucket pass's apart from them (and its subtotals only merge later, so they count nothing
// here). The expected walk is worked out apart from the tree.
TEST(GroupingTree, ManyGroupsWithHintsInKeyOrder) {
    std::map<std::string, std::map<std::string, std::map<std::string, int>>> groups;
    std::string content = "a,b,c\n";
    uint32_t seed = 11;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    constexpr int kRecords = 30000;
    for (int i = 0; i < kRecords; ++i) {
        const std::string a = "k" + std::to_string(next(300));
        const std::string b = std::to_string(next(40));
        const std::string c = "c" + std::to_string(next(9));
        content += a + "," + b + "," + c + "\n";
        ++groups[a][b][c];
    }
    for (const int32_t phase : {ANALYZE_IN_MEMORY, ANALYZE_PER_BUCKET}) {
        SCOPED_TRACE(phase);
        const bool merged = phase == ANALYZE_IN_MEMORY;
        std::vector<std::string> expected = {"0::" + std::to_string(merged ? kRecords : 0)};
        size_t details = 0;
        for (const auto& [a, bs] : groups) {
            int aCount = 0;
            std::vector<std::string> below;
            for (const auto& [b, cs] : bs) {
                int bCount = 0;
                std::vector<std::string> cLeaves;
                for (const auto& [c, n] : cs) {
                    cLeaves.push_back("3:" + a + "/" + b + "/" + c + ":" + std::to_string(n));
                    bCount += n;
                    ++details;
                }
                below.push_back("2:" + a + "/" + b + ":" + std::to_string(merged ? bCount : 0));
                below.insert(below.end(), cLeaves.begin(), cLeaves.end());
                aCount += bCount;
            }
            expected.push_back("1:" + a + ":" + std::to_string(merged ? aCount : 0));
            expected.insert(expected.end(), below.begin(), below.end());
        }
        ASSERT_GT(details, 5u * 4096u);
        CsvRun run;
        run.context()->phase = phase;
        ASSERT_EQ(run.Read(run.File("in.csv", content), "}$a},$b},$c", "count()", true, true), 0) << run.text();
        // Nearly every record is hinted some lines before its turn (not those that start a read).
        ASSERT_GT(run.hinted.size(), static_cast<size_t>(kRecords) * 9 / 10);
        EXPECT_EQ(Walk(run), expected);
    }
}

} // namespace
