/*
 * Exercises the record functions through raw bytes as well as return values, so a changed layout
 * fails even when writer and reader still agree with each other. Small helpers build a fresh
 * record or a hand-made network-order one and read header fields back in host order. From there
 * the tests go from single-record edits through byte-order conversion and rejection of bad input
 * to lists, where received records are copied and split parts joined. The merge cap outlives a
 * call, so the test that lowers it also puts it back.
 */
#include "al_aprdata.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The result is meaningful only while the record is in host order, so not between ALhtonaprdata
// and ALntohaprdata.
uint32_t Length(const APRDATA& record) {
    uint32_t value;
    memcpy(&value, record.data, 4);
    return value;
}
// The position counts from the start of the record: 16 is the item count, 32 + 4 * i the tag of
// entry i and 34 + 4 * i its offset. The stored offset itself counts from byte 32.
uint16_t U16At(const APRDATA& record, size_t at) {
    uint16_t value;
    memcpy(&value, record.data + at, 2);
    return value;
}
// Kind 0x1101 and sender 3 come back in the byte-order test, as the bytes 11 01 at position 4 and
// the 3 at position 7.
std::unique_ptr<APRDATA> NewRecord() {
    auto record = std::make_unique<APRDATA>();
    ALinitaprdata(record.get(), 0x1101, 3);
    return record;
}

TEST(AlAprdata, AppendingItemsMovesValuesUp) {
    auto record = NewRecord();
    void* first = ALsetextdata(record.get(), 0x8007, "abcde", 5);
    // The value follows the 32-byte header and one 4-byte entry, hence 36. Its stored offset is 36
    // - 32 = 4, and the length 36 + 5 = 41 isn't rounded up.
    EXPECT_EQ(first, record->data + 36);
    EXPECT_EQ(Length(*record), 41U);
    EXPECT_EQ(U16At(*record, 16), 1);
    EXPECT_EQ(U16At(*record, 32), 0x8007);
    EXPECT_EQ(U16At(*record, 34), 4);

    uint32_t four = 0x01020304;
    void* second = ALsetextdata(record.get(), 0x620C, &four, 4);
    // The second entry pushes the first value from 36 to 40. The old end 41 rounds up to 44, and
    // the 4 bytes of the new entry make 48. A pointer returned by an earlier append is therefore
    // stale after the next one.
    EXPECT_EQ(second, record->data + 48);
    EXPECT_EQ(U16At(*record, 34), 8); // first value now at 40
    EXPECT_EQ(U16At(*record, 36), 0x620C);
    EXPECT_EQ(U16At(*record, 38), 16); // 41 rounded to 44, plus the new entry
    EXPECT_EQ(Length(*record), 52U);
    EXPECT_EQ(std::string(static_cast<char*>(ALgetextdata(record.get(), 0x8007)), 5), "abcde");
    EXPECT_EQ(ALgetextdata(record.get(), 0x1234), nullptr);
    EXPECT_EQ(ALsetextdata(record.get(), 0x8001, nullptr, 3), nullptr);
    EXPECT_EQ(ALsetextdata(record.get(), 0x8001, "x", 0), nullptr);
}

TEST(AlAprdata, RecordSizeLimit) {
    struct Case {
        uint32_t size;
        bool fits;
    };
    // With 24000 bytes used, a second item costs 4 for its entry plus its value: 24000 + 4 + 572 =
    // 24576 just fits, and 573 is one byte too many. A refused append must leave the length at
    // 24000.
    for (Case c : {Case{600, false}, Case{573, false}, Case{572, true}}) {
        auto record = NewRecord();
        std::vector<char> filler(24000 - 36, 'f');
        ASSERT_NE(ALsetextdata(record.get(), 0x8001, filler.data(), static_cast<uint32_t>(filler.size())), nullptr);
        ASSERT_EQ(Length(*record), 24000U);
        std::vector<char> value(c.size, 'v');
        EXPECT_EQ(ALsetextdata(record.get(), 0x8002, value.data(), c.size) != nullptr, c.fits) << c.size;
        EXPECT_EQ(Length(*record), c.fits ? 24576U : 24000U);
    }
}

TEST(AlAprdata, DeleteAndIterate) {
    auto record = NewRecord();
    ALsetextdata(record.get(), 0x8001, "A1", 3);
    ALsetextdata(record.get(), 0x8002, "B", 2);
    ALsetextdata(record.get(), 0x8001, "A2", 3);
    APRITER iter;
    EXPECT_EQ(ALallgetextdata_init(record.get(), 0x8001, &iter), 2);
    uint16_t tag = 0;
    EXPECT_STREQ(static_cast<char*>(ALallgetextdata(record.get(), &tag, &iter)), "A1");
    EXPECT_EQ(tag, 0x8001);
    EXPECT_STREQ(static_cast<char*>(ALallgetextdata(record.get(), &tag, &iter)), "A2");
    EXPECT_EQ(ALallgetextdata(record.get(), &tag, &iter), nullptr);
    // Tag 0 matches items of every tag, so the count is 3 and not 2.
    EXPECT_EQ(ALallgetextdata_init(record.get(), 0, &iter), 3);

    EXPECT_EQ(ALdelextdata(record.get(), 0x8001), 0);
    EXPECT_EQ(U16At(*record, 16), 1);
    EXPECT_STREQ(static_cast<char*>(ALgetextdata(record.get(), 0x8002)), "B");
    EXPECT_EQ(ALgetextdata(record.get(), 0x8001), nullptr);
    // With one entry left the directory shrinks from 12 bytes to 4, so "B" moves down from 48 to
    // 36. It ends at 38, which rounds up to the length 40 checked below.
    EXPECT_EQ(static_cast<unsigned char*>(ALgetextdata(record.get(), 0x8002)), record->data + 36);
    // The removed last value leaves the record ending at the rounded end of the value before it.
    EXPECT_EQ(Length(*record), 40U);
    EXPECT_EQ(ALdelextdata(record.get(), 0x8002), 0);
    EXPECT_EQ(Length(*record), 32U);
}

TEST(AlAprdata, ByteOrderConversion) {
    auto record = NewRecord();
    uint32_t seven = 7;
    uint16_t five = 5;
    // The tag bits choose the conversion: 0x6101 holds 0x4000 and 0x2000 and is swapped as a u32,
    // 0x5101 holds 0x4000 and 0x1000 and is swapped as a u16, and 0x8003 keeps its bytes.
    ALsetextdata(record.get(), 0x6101, &seven, 4);
    ALsetextdata(record.get(), 0x5101, &five, 2);
    ALsetextdata(record.get(), 0x8003, "\x01\x02", 2);
    // Values move up with every append: their places are taken once all are in.
    auto* u32 = static_cast<unsigned char*>(ALgetextdata(record.get(), 0x6101));
    auto* u16 = static_cast<unsigned char*>(ALgetextdata(record.get(), 0x5101));
    auto* text = static_cast<unsigned char*>(ALgetextdata(record.get(), 0x8003));
    record->data[18] = 0x21;
    APRDATA copy = *record;
    EXPECT_EQ(ALhtonaprdata(record.get()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(u32), 4), std::string("\0\0\0\7", 4));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(u16), 2), std::string("\0\5", 2));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 2), "\x01\x02");
    // Three entries put the values at 44, 48 and 52, so the last one ends at 54, which is 0x36.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record->data), 6), std::string("\0\0\0\x36\x11\x01", 6));
    EXPECT_EQ(record->data[7], 3);
    EXPECT_EQ(ALntohaprdata(record.get()), 0);
    // The round trip must restore the whole data area, including the contflg byte 0x21 set by hand
    // above.
    EXPECT_EQ(memcmp(record->data, copy.data, AP_RECORD_MAX), 0);

    // Tag 0x0101 has neither 0x4000 nor 0x8000 set, so its kind is unknown. Both directions report
    // that with 1 and not as a rejection.
    ALsetextdata(record.get(), 0x0101, "?", 1);
    EXPECT_EQ(ALhtonaprdata(record.get()), 1);
    EXPECT_EQ(ALntohaprdata(record.get()), 1);
}

// A received record in network order with the given header numbers and directory.
std::unique_ptr<APRDATA> Received(uint32_t length, uint16_t count, std::vector<std::pair<uint16_t, uint16_t>> dir) {
    auto record = std::make_unique<APRDATA>();
    // The nonzero fill leaves no terminator after a text value and sets the guard too, so a string
    // can end only if ALntohaprdata clears the guard.
    memset(record.get(), 0x55, sizeof *record);
    uint32_t net_length = htonl(length);
    uint16_t net_count = htons(count);
    memcpy(record->data, &net_length, 4);
    memcpy(record->data + 16, &net_count, 2);
    for (size_t i = 0; i < dir.size(); ++i) {
        uint16_t tag = htons(dir[i].first);
        uint16_t offset = htons(dir[i].second);
        memcpy(record->data + 32 + 4 * i, &tag, 2);
        memcpy(record->data + 34 + 4 * i, &offset, 2);
    }
    return record;
}

TEST(AlAprdata, MalformedReceivedRecordsAreRejected) {
    struct Case {
        const char* name;
        uint32_t length;
        uint16_t count;
        std::vector<std::pair<uint16_t, uint16_t>> dir;
        int result;
    };
    // Each bad case breaks one bound. Three entries need 32 + 12 = 44 bytes, more than 40; with
    // two entries the first value can't start below offset 8; a u32 at 36 would end at 40, past
    // 38, while a u16 ends exactly there.
    const Case cases[] = {
        {"length 0", 0, 0, {}, AP_REJECTED},
        {"length above the maximum", 24577, 0, {}, AP_REJECTED},
        {"count past the length", 40, 3, {{0x8001, 4}, {0x8001, 4}}, AP_REJECTED},
        {"offset past the length", 40, 1, {{0x8001, 200}}, AP_REJECTED},
        {"offset into the directory", 48, 2, {{0x8001, 0}, {0x8001, 8}}, AP_REJECTED},
        {"u32 value cut by the end", 38, 1, {{0x6101, 4}}, AP_REJECTED},
        {"u16 value whole at the end", 38, 1, {{0x5101, 4}}, 0},
        {"text at the very end", 24576, 1, {{0x8001, 4}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = Received(c.length, c.count, c.dir);
        EXPECT_EQ(ALntohaprdata(record.get()), c.result);
        if (c.result == AP_REJECTED) {
            // A rejected record is left empty in host order, so the look-up that follows finds no
            // items instead of reading the bad directory.
            EXPECT_EQ(Length(*record), 32U);
            EXPECT_EQ(ALgetextdata(record.get(), 0x8001), nullptr);
        } else {
            ASSERT_NE(ALgetextdata(record.get(), c.dir[0].first), nullptr);
        }
        EXPECT_EQ(record->guard, 0);
        // Every text value ends inside the buffer.
        if (void* value = ALgetextdata(record.get(), 0x8001)) {
            EXPECT_LE(strlen(static_cast<char*>(value)), sizeof *record);
        }
    }
}

TEST(AlAprdata, RandomReceivedRecordsStayInsideTheBuffer) {
    // The fixed seed repeats the same 500 records on each run, so a failure can be reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 500; ++round) {
        auto record = std::make_unique<APRDATA>();
        for (auto& byte : record->data)
            byte = static_cast<unsigned char>(random());
        record->guard = 0xFF;
        // Mostly plausible lengths and counts, so the directory checks are reached too.
        uint32_t length = htonl(32 + random() % (AP_RECORD_MAX - 31));
        uint16_t count = htons(static_cast<uint16_t>(random() % 64));
        // Every fourth round keeps its fully random header. The others get a length of 32 to 24576
        // and a count of 0 to 63.
        if (round % 4 != 0) {
            memcpy(record->data, &length, 4);
            memcpy(record->data + 16, &count, 2);
        }
        int result = ALntohaprdata(record.get());
        ASSERT_TRUE(result == 0 || result == 1 || result == AP_REJECTED);
        APRITER iter;
        ALallgetextdata_init(record.get(), 0, &iter);
        while (void* value = ALallgetextdata(record.get(), nullptr, &iter)) {
            ASSERT_LE(strlen(static_cast<char*>(value)), sizeof *record);
        }
        APRLIST* list = nullptr;
        // The results are ignored on purpose of coverage: the random contflg byte decides how the
        // second copy is treated, and the walk below must end either way.
        ALaddaprlist(&list, record.get());
        ALaddaprlist(&list, record.get());
        APRLISTITER list_iter;
        ALallgetextlist_init(list, 0, &list_iter);
        while (ALallgetextlist(list, nullptr, &list_iter) != nullptr) {
        }
        // Offsets in a received directory may be out of order or shared, which appending never
        // produces, so deletion is run on such records too. The list holds copies and isn't
        // affected.
        ALdelextdata(record.get(), 0x8001);
        ALdelaprlist(list);
    }
}

TEST(AlAprdata, SplitValueMergesIntoOneNode) {
    std::string value(50000, '\0');
    // The pattern repeats every 251 bytes, which doesn't divide the part size 24540, so a part
    // lost, repeated or misplaced in the merge would show.
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<char>(i * 7 % 251);
    const struct {
        uint32_t part;
        // 50000 bytes split into 24540 + 24540 + 920, and only the last part carries 0x20.
        uint8_t contflg;
    } expected[] = {{24540, 0x10}, {24540, 0x10}, {920, 0x20}};
    APRLIST* list = nullptr;
    uint32_t offset = 0;
    for (const auto& e : expected) {
        auto record = NewRecord();
        uint32_t taken = 0;
        ASSERT_NE(ALsetextdata_split(record.get(), 0x8010, value.data() + offset,
                                     static_cast<uint32_t>(value.size()) - offset, &taken),
                  nullptr);
        EXPECT_EQ(taken, e.part);
        EXPECT_EQ(record->data[18], e.contflg);
        // The offset advances by taken after this refused call, so the test also relies on the
        // refusal leaving taken unchanged.
        EXPECT_EQ(ALsetextdata_split(record.get(), 0x8010, "x", 1, &taken), nullptr); // not empty now
        offset += taken;
        // Through the wire and back, as the service sends and receives.
        ALhtonaprdata(record.get());
        ALntohaprdata(record.get());
        ASSERT_EQ(ALaddaprlist(&list, record.get()), 0);
    }
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(list->record[18] & 0x20, 0x20);
    // The merged node keeps one header and one entry, 36 bytes, followed by the joined values. The
    // headers of the later parts aren't stored.
    EXPECT_EQ(list->size, 36U + 50000U);
    EXPECT_EQ(std::string(static_cast<char*>(ALgetextlist(list, 0x8010)), 50000), value);

    auto empty = NewRecord();
    EXPECT_EQ(ALsetextdata_split(empty.get(), 0, "x", 1, nullptr), nullptr);
    EXPECT_EQ(ALsetextdata_split(empty.get(), 0x4000, "x", 1, nullptr), nullptr);
    ALdelaprlist(list);
}

TEST(AlAprdata, EndlessContinuationStopsAtTheCap) {
    // The cap is 3 * 24576 = 73728 bytes. Three merged parts take 36 + 3 * 24540 = 73656, and a
    // fourth would reach 98196, so the remaining seven records are refused.
    ALsetaprlistmax(3 * AP_RECORD_MAX);
    APRLIST* list = nullptr;
    std::vector<char> part(AP_SPLIT_PART, 'c');
    int added = 0;
    for (int i = 0; i < 10; ++i) {
        auto record = NewRecord();
        uint32_t taken;
        // The size is one more than a record can take, so each part is marked 0x10 and the value
        // never finishes. The call takes at most 24540 bytes, which is all the vector holds.
        ALsetextdata_split(record.get(), 0x8010, part.data(), AP_SPLIT_PART + 1, &taken);
        if (ALaddaprlist(&list, record.get()) == 0)
            ++added;
    }
    EXPECT_EQ(added, 3);
    EXPECT_LE(list->size, 3U * AP_RECORD_MAX);
    // The cap stays in force for later list calls, so the default has to be restored for other
    // tests.
    ALsetaprlistmax(AP_LIST_MERGE_MAX_DEFAULT);
    ALdelaprlist(list);
}

TEST(AlAprdata, ListSearchesAcrossRecords) {
    APRLIST* list = nullptr;
    for (int i = 0; i < 3; ++i) {
        auto record = NewRecord();
        // Marking each record as whole keeps the next one from being joined to it as a
        // continuation.
        record->data[18] = 0x20;
        ALsetextdata(record.get(), 0x8001, "common", 7);
        if (i == 2)
            ALsetextdata(record.get(), 0x8009, "third", 6);
        ASSERT_EQ(ALaddaprlist(&list, record.get()), 0);
    }
    EXPECT_STREQ(static_cast<char*>(ALgetextlist(list, 0x8009)), "third");
    EXPECT_EQ(ALgetextlist(list, 0x8002), nullptr);
    APRLISTITER iter;
    EXPECT_EQ(ALallgetextlist_init(list, 0x8001, &iter), 3);
    int found = 0;
    while (ALallgetextlist(list, nullptr, &iter) != nullptr)
        ++found;
    EXPECT_EQ(found, 3);
    ALallgetextlist_init(list, 0, &iter);
    EXPECT_STREQ(static_cast<char*>(ALallsearchextlist(list, 0x8009, &iter)), "third");
    // The position counts items across all nodes, including those skipped: the three "common"
    // items are 0 to 2, "third" is 3, and the search stops one past it. Repeating the search from
    // there finds nothing.
    EXPECT_EQ(iter.position, 4U);
    EXPECT_EQ(ALallsearchextlist(list, 0x8009, &iter), nullptr);
    ALdelaprlist(list);
}

TEST(AlAprdata, Swap16) {
    EXPECT_EQ(ALswap16(0x1234), 0x3412);
    EXPECT_EQ(ALswap16(0x00FF), 0xFF00);
}

} // namespace
