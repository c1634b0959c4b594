// The peer's own codecs against the protocol's worked examples.
#include <gtest/gtest.h>

#include <cstring>

#include "byte_order.h"
#include "comm_head.h"
#include "key_input.h"
#include "packet_codec.h"
#include "password_scramble.h"

namespace serverpeer {
namespace {

// Builds a block the assembler accepts: two byte-order flags, two character-set numbers, then
// function, length and link. These sit at fixed offsets in the first 32 bytes, so the length has
// to cover them.
std::string Block(uint32_t func, size_t length, uint32_t link = 0) {
    std::string b(length, '\0');
    b[0] = b[4] = 1;
    PutLe16(&b, 2, 31);
    PutLe16(&b, 6, 31);
    PutLe32(&b, 8, func);
    PutLe32(&b, 12, static_cast<uint32_t>(length));
    PutLe32(&b, 16, link);
    // The filler depends on the position (0xE0 at offset 32, then 0xE7), so bytes lost or moved at
    // a packet border show up when blocks are compared.
    for (size_t i = 32; i < length; ++i)
        b[i] = static_cast<char>(i * 7);
    return b;
}

struct CutCase {
    std::vector<size_t> blocks;
    std::vector<std::pair<uint16_t, uint16_t>> packets; // remaining, length
};

// The cases fix the cutting rule: at most 1016 data bytes in a packet and never parts of two
// blocks. Blocks of 1500 and 100 bytes become 1016, 484 and 100, with 2, 1 and 0 packets still to
// come.
TEST(PacketCodec, CutsChainsIntoPackets) {
    const CutCase cases[] = {
        {{32}, {{0, 32}}},
        {{1016}, {{0, 1016}}},
        {{1017}, {{1, 1016}, {0, 1}}},
        {{1500, 100}, {{2, 1016}, {1, 484}, {0, 100}}},
        {{2032}, {{1, 1016}, {0, 1016}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> blocks;
        // The link is nonzero in every block but the last, because a link in the last block, or
        // none in an earlier one, is reported as a violation.
        for (size_t i = 0; i < c.blocks.size(); ++i)
            blocks.push_back(Block(7, c.blocks[i], i + 1 < c.blocks.size()));
        auto packets = CutIntoPackets(blocks, 0);
        ASSERT_EQ(packets.size(), c.packets.size()) << c.blocks[0];
        std::string stream;
        for (size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(Le16Or0(packets[i], 0), c.packets[i].first);
            EXPECT_EQ(Le16Or0(packets[i], 2), c.packets[i].second);
            EXPECT_EQ(packets[i].size(), 8u + c.packets[i].second);
            stream += packets[i];
        }
        // The reassembler reads its own writer's output back without complaint.
        MessageAssembler a;
        a.Feed(stream);
        ReceivedMessage m;
        std::vector<std::string> violations;
        ASSERT_TRUE(a.Next(&m, &violations));
        // gtest evaluates the streamed message only on failure, so violations[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(violations.empty()) << violations[0];
        EXPECT_EQ(m.blocks, blocks);
        EXPECT_TRUE(a.Idle());
    }
}

TEST(PacketCodec, ShuffleExamples) {
    // The inputs hold NUL bytes, so they are built with an explicit length; a plain literal would
    // end at the first one.
    struct {
        std::string in, out;
    } cases[] = {
        {std::string("\x00\x01\x02\x03", 4), "\x5B\x5A\x58\x59"},
        {std::string("\x00\x01\x02", 3), "\x5B\x5A\x58"},
        {std::string("\x00", 1), "\x5A"},
    };
    // Traced for 00 01 02 03 with key 5A: the first pair is swapped to 01 00, the last two bytes
    // stay in place, and XOR with 5A gives 5B 5A 58 59. The same call run again undoes it.
    for (auto& c : cases) {
        std::string s = c.in;
        Shuffle(s.data(), s.size(), 0x5A);
        EXPECT_EQ(s, c.out);
        Shuffle(s.data(), s.size(), 0x5A);
        EXPECT_EQ(s, c.in);
    }
    // A 10-byte piece swaps bytes 0..5 only; key 0 only swaps.
    std::string ten = "0123456789";
    Shuffle(ten.data(), ten.size(), 0);
    EXPECT_EQ(ten, "1032546789");
}

TEST(PacketCodec, ShuffledPacketsKeepTheirHeaderPlain) {
    auto packets = CutIntoPackets({Block(7, 40)}, 0x5A);
    ASSERT_EQ(packets.size(), 1u);
    // The length at offset 2 reads as 40 although the key is 0x5A, so a packet's extent can be
    // found before any unshuffling.
    EXPECT_EQ(Le16Or0(packets[0], 2), 40);
    MessageAssembler a;
    a.set_shuffle_key(0x5A);
    a.Feed(packets[0]);
    ReceivedMessage m;
    std::vector<std::string> v;
    ASSERT_TRUE(a.Next(&m, &v));
    EXPECT_EQ(m.blocks[0], Block(7, 40));
}

TEST(PacketCodec, FlagsClientRuleBreaks) {
    // Makes the header by hand, because these cases need remaining counts and data that
    // CutIntoPackets would not put together.
    auto packet = [](uint16_t remaining, const std::string& data) {
        std::string p(8, '\0');
        PutLe16(&p, 0, remaining);
        PutLe16(&p, 2, static_cast<uint16_t>(data.size()));
        return p + data;
    };
    std::string bad_flag = Block(7, 32);
    bad_flag[4] = 0;
    std::string bad_charset = Block(7, 32);
    PutLe16(&bad_charset, 2, 13);
    std::string two = Block(7, 32, 1) + Block(8, 32);
    struct {
        const char* name;
        std::string stream;
        const char* expect;
    } cases[] = {
        {"order flag", packet(0, bad_flag), "byte-order"},
        {"charset", packet(0, bad_charset), "character-set"},
        {"two blocks in a packet", packet(0, two), "two blocks"},
        {"remaining skips", packet(2, Block(7, 32, 1)) + packet(0, Block(8, 32)), "remaining 0 after 2"},
        {"link in last block", packet(0, Block(7, 32, 1)), "link set"},
        {"missing link", packet(1, Block(7, 32)) + packet(0, Block(8, 32)), "link 0"},
        {"short block", packet(0, Block(7, 32).substr(0, 20)), "message ended"},
    };
    for (auto& c : cases) {
        MessageAssembler a;
        a.Feed(c.stream);
        ReceivedMessage m;
        std::vector<std::string> v;
        // A broken rule does not hold the message back: Next still returns true and the complaints
        // arrive beside it. The short block, for one, declares 32 bytes at offset 12 but brings
        // only 20.
        ASSERT_TRUE(a.Next(&m, &v)) << c.name;
        std::string all;
        for (auto& s : v)
            all += s + ";";
        EXPECT_NE(all.find(c.expect), std::string::npos) << c.name << ": " << all;
    }
}

TEST(PacketCodec, WaitsForWholePacketsFedByteByByte) {
    auto packets = CutIntoPackets({Block(7, 1500, 1), Block(8, 100)}, 0x21);
    std::string stream;
    for (auto& p : packets)
        stream += p;
    MessageAssembler a;
    a.set_shuffle_key(0x21);
    ReceivedMessage m;
    std::vector<std::string> v;
    // The chain makes packets of 1016, 484 and 100 bytes plus three 8-byte headers, 1624 bytes in
    // all. After each of the first 1623 no message may come out.
    for (size_t i = 0; i + 1 < stream.size(); ++i) {
        a.Feed(stream.substr(i, 1));
        ASSERT_FALSE(a.Next(&m, &v));
    }
    a.Feed(stream.substr(stream.size() - 1));
    ASSERT_TRUE(a.Next(&m, &v));
    EXPECT_TRUE(v.empty());
    ASSERT_EQ(m.blocks.size(), 2u);
    EXPECT_EQ(m.blocks[1], Block(8, 100));
}

// The comma keeps both digits in the loop's single statement, and unsigned char keeps bytes from
// 0x80 up from giving a negative index.
std::string ToHexForTest(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
    return out;
}

const std::string kKey = "abcdefghijklmnopqrstuvwxyz01234";

// The set bit 2 of 0x46 trades places with the clear bit 0 of 0x40, giving 0x41 and 0x42. The
// exchange is its own inverse, so a second call restores the text.
TEST(PasswordScramble, BitExchangeExample) {
    std::string s = "\x40\x46";
    ExchangeBits(&s);
    EXPECT_EQ(s, "\x41\x42");
    ExchangeBits(&s);
    EXPECT_EQ(s, "\x40\x46");
}

TEST(PasswordScramble, UnscramblesEveryPadCount) {
    // Pad-count characters 32..36 give p = 2, 3, 4, 0, 1; '%' (37) gives 2.
    const char* passwords[] = {
        "", "s", "secret", "0123456789012345678901234567890", "0123456789012345678901234567890X", "~~~ !"};
    // The key has 31 characters; one password is exactly that long and another has 32, which
    // covers running past the key's end.
    for (const char* pw : passwords) {
        for (char c : std::string(" !\"#$%")) {
            std::string scrambled = Scramble(pw, kKey, c, "~x}a");
            // Password, pads and the pad-count character itself: "secret" with '!' (33 % 5 = 3)
            // gives 6 + 3 + 1 = 10. "~x}a" supplies the four pads the largest count needs.
            EXPECT_EQ(scrambled.size(), std::strlen(pw) + static_cast<unsigned char>(c) % 5 + 1);
            for (unsigned char ch : scrambled)
                EXPECT_GE(ch, 32);
            auto back = Unscramble(scrambled, kKey);
            // The empty password must come back as a value holding "", not as a refusal. The
            // ASSERT also guards the dereference below.
            ASSERT_TRUE(back.has_value()) << pw;
            EXPECT_EQ(*back, pw);
        }
    }
}

TEST(PasswordScramble, RefusesWhatNoClientProduces) {
    EXPECT_FALSE(Unscramble("", kKey).has_value());
    // One character whose pad count (after the exchange) asks for pads that are not there.
    EXPECT_FALSE(Unscramble("\x24", kKey).has_value());
    EXPECT_FALSE(Unscramble("abc", "short key").has_value());
}

TEST(CommHead, RoundTripsWithBigEndianNumbers) {
    CommHead h{"RequestData", 0x01020304, 0x0A0B0C0D, 9};
    std::string bytes = EncodeCommHead(h);
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes.substr(0, 12), std::string("RequestData\0", 12));
    // The command field takes 20 bytes: 11 characters, then zeros up to the first number at offset
    // 20.
    EXPECT_EQ(bytes.substr(11, 9), std::string(9, '\0'));
    EXPECT_EQ(bytes.substr(20, 4), "\x01\x02\x03\x04");
    EXPECT_EQ(bytes.substr(24, 4), "\x0A\x0B\x0C\x0D");
    EXPECT_EQ(bytes.substr(28, 4), std::string("\0\0\0\x09", 4));
    auto back = DecodeCommHead(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->command, "RequestData");
    EXPECT_EQ(back->status, h.status);
    EXPECT_EQ(back->session, h.session);
    EXPECT_EQ(back->length, 9u);
    EXPECT_FALSE(DecodeCommHead(bytes.substr(0, 31)));
}

TEST(CommHead, TunnelCommandData) {
    // "Disconnect" of channel 0: the digit and a NUL.
    EXPECT_EQ(std::to_string(0) + '\0', std::string("0\0", 2));
    EXPECT_EQ(ParseDisconnectData(std::string("0\0", 2)), 0);
    std::string connect = MakeConnectData({"h", 9001, 1});
    EXPECT_EQ(connect, std::string("h:9001:1\0", 9));
    auto t = ParseConnectData(connect);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->server, "h");
    EXPECT_EQ(t->port, 9001);
    EXPECT_EQ(t->channel, 1);
    EXPECT_FALSE(ParseConnectData("h:x:1"));
    EXPECT_FALSE(ParseConnectData("9001:1"));
}

// Some literals are split because a hex escape takes in every hex digit that follows: "\x3A" would
// swallow the digits behind it.
TEST(KeyInput, DecodesKeysLinesAndRawInput) {
    struct {
        std::vector<std::string> receives;
        std::vector<std::pair<KeyEvent::Kind, std::string>> events;
    } cases[] = {
        {{"user\n"}, {{KeyEvent::kLine, "user"}}},
        {{"\n"}, {{KeyEvent::kLine, ""}}},
        {{"AB\xFF\xFF\n"}, {{KeyEvent::kLine, "AB\xFF"}}},
        {{"\xFF\x01\xF0\x02\xF1"}, {{KeyEvent::kAttention, ""}}},
        {{"\xFF\x01\xF0\x03\xF1"}, {{KeyEvent::kInterrupt, ""}}},
        {{"\xFF\x01", "\xF0\x02\xF1"}, {{KeyEvent::kAttention, ""}}},
        {{"\xFE\xF6\x3A"
          "12345678901"},
         {{KeyEvent::kRaw, "\xFE\xF6\x3A"
                           "12345678901"}}},
        {{"a\nb"}, {{KeyEvent::kLine, "a"}, {KeyEvent::kRaw, "b"}}},
        {{"\xFF\x07"}, {{KeyEvent::kBadEscape, "\xFF\x07"}}},
    };
    for (auto& c : cases) {
        // Each case gets a fresh decoder but keeps it for all its receives: FF 01, then F0 02 F1
        // in a second receive, must still give one attention event.
        KeyInputDecoder d;
        std::vector<KeyEvent> got;
        for (auto& r : c.receives)
            for (auto& e : d.Feed(r))
                got.push_back(e);
        ASSERT_EQ(got.size(), c.events.size()) << c.receives[0];
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.events[i].first) << c.receives[0];
            EXPECT_EQ(got[i].bytes, c.events[i].second) << c.receives[0];
        }
    }
}

// A negotiation event keeps the two bytes after FF. A subnegotiation loses its frame of FF FA and
// FF F0, so 12 bytes in leave 8; the lengths are spelled out because of the 00 inside.
TEST(KeyInput, TerminalModeKeys) {
    struct {
        std::string receive;
        std::vector<std::pair<KeyEvent::Kind, std::string>> events;
    } cases[] = {
        {"\x03", {{KeyEvent::kAttention, ""}}},
        {"\xFF\xF3", {{KeyEvent::kInterrupt, ""}}},
        {"\xFF\xFD\x01\xFF\xFB\x18", {{KeyEvent::kNegotiation, "\xFD\x01"}, {KeyEvent::kNegotiation, "\xFB\x18"}}},
        {std::string("\xFF\xFA\x18\x00"
                     "drexct\xFF\xF0",
                     12),
         {{KeyEvent::kSubnegotiation, std::string("\x18\x00"
                                                  "drexct",
                                                  8)}}},
        {"a\xFF\xFF"
         "b\n",
         {{KeyEvent::kLine, "a\xFF"
                            "b"}}},
        // Notice-mode attention bytes mean nothing special here.
        {"\xFF\x01", {{KeyEvent::kBadEscape, "\xFF\x01"}}},
    };
    for (auto& c : cases) {
        KeyInputDecoder d(true);
        auto got = d.Feed(c.receive);
        ASSERT_EQ(got.size(), c.events.size()) << ToHexForTest(c.receive);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.events[i].first) << ToHexForTest(c.receive);
            EXPECT_EQ(got[i].bytes, c.events[i].second) << ToHexForTest(c.receive);
        }
    }
}

} // namespace
} // namespace serverpeer
