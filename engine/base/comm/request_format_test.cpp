/*
 * Pins the request wire format to hand-written bytes. Block and packet headers are written into a
 * buffer, compared with literal little-endian arrays and read back, and wrong sizes must be
 * refused. The in-place shuffle is checked against worked examples and undone by a second run with
 * the same key. Error codes are mapped to message numbers with and without the tunnel flag.
 */
#include "request_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(BlockHeader, LayoutAndRoundTrip) {
    uint8_t block[40];
    // The 0xEE fill shows that the zero bytes expected below are really written, and exposes a
    // write past byte 31.
    std::memset(block, 0xEE, sizeof block);
    lumc::PutBlockHeader(block, {31, 0x99991111, 0x1234, 1, 16, 9015});
    // Fields lie low byte first: 0x99991111 becomes 11 11 99 99, and 9015, which is 0x2337,
    // becomes 37 23 at offset 22.
    const uint8_t expected[32] = {1, 0, 31, 0, 1, 0, 31, 0, 0x11, 0x11, 0x99, 0x99, 0x34, 0x12, 0, 0,
                                  1, 0, 0,  0, 16, 0, 0x37, 0x23, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block, expected, 32), 0);
    EXPECT_EQ(block[32], 0xEE) << "only the header is written";
    lumc::BlockHeader back;
    ASSERT_TRUE(lumc::GetBlockHeader(block, sizeof block, &back));
    EXPECT_EQ(back.funcId, 0x99991111u);
    EXPECT_EQ(back.length, 0x1234u);
    EXPECT_EQ(back.errorCode, 9015);
    EXPECT_FALSE(lumc::GetBlockHeader(block, 31, &back));
}

TEST(PacketHeader, LengthLimits) {
    uint8_t packet[8];
    lumc::PutPacketHeader(packet, {2, 1016});
    const uint8_t expected[8] = {2, 0, 0xF8, 0x03, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(packet, expected, 8), 0);
    lumc::PacketHeader h;
    EXPECT_TRUE(lumc::GetPacketHeader(packet, 8, &h));
    EXPECT_EQ(h.remaining, 2);
    // 1016 was accepted above, so 1017 is the first length too many; an empty packet is refused as
    // well.
    for (uint16_t bad : {0, 1017}) {
        lumc::PutPacketHeader(packet, {0, bad});
        EXPECT_FALSE(lumc::GetPacketHeader(packet, 8, &h)) << bad;
    }
    EXPECT_FALSE(lumc::GetPacketHeader(packet, 7, &h));
}

TEST(Shuffle, ExamplesAndInverse) {
    std::vector<uint8_t> four = {0, 1, 2, 3};
    lumc::Shuffle(four.data(), four.size(), 0x5A);
    // XOR with 0x5A turns 0 1 2 3 into 5A 5B 58 59, then the first two bytes trade places.
    EXPECT_EQ(four, (std::vector<uint8_t>{0x5B, 0x5A, 0x58, 0x59}));
    std::vector<uint8_t> three = {0, 1, 2};
    lumc::Shuffle(three.data(), three.size(), 0x5A);
    EXPECT_EQ(three, (std::vector<uint8_t>{0x5B, 0x5A, 0x58}));
    for (size_t n : {0u, 1u, 2u, 10u, 1015u, 1016u}) {
        std::vector<uint8_t> data(n);
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 13);
        const auto original = data;
        lumc::Shuffle(data.data(), n, 0xC3);
        lumc::Shuffle(data.data(), n, 0xC3);
        EXPECT_EQ(data, original) << n;
    }
    std::vector<uint8_t> ten(10, 0);
    for (size_t i = 0; i < 10; ++i) ten[i] = static_cast<uint8_t>(i);
    // Key 0 leaves the XOR without effect, so the swapping shows alone.
    lumc::Shuffle(ten.data(), 10, 0);
    EXPECT_EQ(ten, (std::vector<uint8_t>{1, 0, 3, 2, 5, 4, 6, 7, 8, 9})) << "10 bytes swap bytes 0..5";
}

TEST(TransportMessage, Table) {
    struct {
        uint32_t code;
        bool tunnel;
        uint32_t message;
    } cases[] = {{9015, false, 17355}, {9016, false, 17356}, {12, false, 17212},   {10035, false, 17235},
                 {10071, false, 17271}, {900, false, 17300}, {999, false, 17302},  {9002, false, 17321},
                 {9019, false, 17325},  {20000, false, 17324}, {9003, false, 17330}, {9009, false, 17336},
                 {9014, false, 17354},  {20017, false, 17197}, {20018, false, 17196}, {30000, false, 17360},
                 {30002, false, 17000}, {30002, true, 13002},  {30110, true, 13110},  {31009, true, 13209},
                 {9015, true, 17355},   {35, false, 17000},    {10072, false, 17000}};
    for (const auto& c : cases) {
        // The flag matters for some codes: 30002 gives 17000 without the tunnel and 13002 with it,
        // while 9015 gives 17355 either way.
        EXPECT_EQ(lumc::TransportMessageNumber(c.code, c.tunnel), c.message) << c.code << (c.tunnel ? " tunnel" : "");
    }
}

}  // namespace
