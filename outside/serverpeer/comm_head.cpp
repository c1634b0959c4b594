/*
 * Converts the gateway's 32-byte head and the short texts behind Connect and Disconnect between
 * bytes and structs. Encoding fills a zeroed buffer at fixed offsets, and decoding reads the same
 * offsets back. The text parsers stop at the first NUL and return nullopt for malformed input, so
 * a caller must test the result before using it.
 */
#include "comm_head.h"

#include <charconv>

#include "byte_order.h"

namespace serverpeer {

std::string EncodeCommHead(const CommHead& head) {
    std::string out(kCommHeadSize, '\0');
    // Copies at most 19 bytes of the name, so a longer one is cut and byte 19 stays NUL.
    out.replace(0, std::min(head.command.size(), kCommNameSize - 1), head.command, 0, kCommNameSize - 1);
    PutBe32(&out, 20, head.status);
    PutBe32(&out, 24, head.session);
    PutBe32(&out, 28, head.length);
    return out;
}

std::optional<CommHead> DecodeCommHead(std::string_view bytes) {
    if (bytes.size() < kCommHeadSize)
        return std::nullopt;
    CommHead h;
    h.command = CStringAt(bytes, 0, kCommNameSize);
    GetBe32(bytes, 20, &h.status);
    GetBe32(bytes, 24, &h.session);
    GetBe32(bytes, 28, &h.length);
    return h;
}

namespace {
// A decimal number filling the whole of `text`.
std::optional<int> WholeNumber(std::string_view text) {
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Trailing characters, an empty text and a value outside int all fail; a leading minus is
    // accepted.
    if (ec != std::errc() || p != text.data() + text.size() || text.empty())
        return std::nullopt;
    return v;
}
std::string_view UpToNul(std::string_view data) {
    size_t nul = data.find('\0');
    return nul == std::string_view::npos ? data : data.substr(0, nul);
}
} // namespace

std::optional<ConnectTarget> ParseConnectData(std::string_view data) {
    std::string_view text = UpToNul(data);
    size_t last = text.rfind(':');
    // Refusing position 0 also keeps last - 1 below from wrapping.
    if (last == std::string_view::npos || last == 0)
        return std::nullopt;
    // Splitting from the right leaves extra colons in the server: "a:b:80:3" gives "a:b", 80 and
    // 3.
    size_t middle = text.rfind(':', last - 1);
    if (middle == std::string_view::npos)
        return std::nullopt;
    auto port = WholeNumber(text.substr(middle + 1, last - middle - 1));
    auto channel = WholeNumber(text.substr(last + 1));
    if (!port || !channel)
        return std::nullopt;
    return ConnectTarget{std::string(text.substr(0, middle)), *port, *channel};
}

std::string MakeConnectData(const ConnectTarget& t) {
    std::string s = t.server + ":" + std::to_string(t.port) + ":" + std::to_string(t.channel);
    s.push_back('\0');
    return s;
}

std::optional<int> ParseDisconnectData(std::string_view data) {
    return WholeNumber(UpToNul(data));
}

} // namespace serverpeer
