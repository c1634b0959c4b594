// What the client types on the key channel in notice mode, decoded into events.
//
// FF FF is one FF byte of text; FF 01 F0 02 F1 is the attention key, FF 01 F0 03 F1 the interrupt
// key; a text ended by 0A is a typed line (key code 125, the 0A dropped); bytes left without a 0A at
// the end of a receive are raw input (key code 96: the are-you-there echoes). The decoder keeps an
// escape that a receive cut in two for the next receive.
//
// In terminal mode (TELNET, key service port 23) the keys differ: 03 is the attention key, FF F3
// (IAC BRK) the interrupt key, and the client answers option negotiation (IAC WILL/WONT/DO/DONT o)
// and subnegotiation (IAC SB ... IAC SE, such as its terminal type).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace serverpeer {

struct KeyEvent {
    enum Kind { kLine, kRaw, kAttention, kInterrupt, kBadEscape, kNegotiation, kSubnegotiation } kind;
    std::string bytes; // text of a line (without 0A) or raw bytes, FF undoubled
};

class KeyInputDecoder {
public:
    explicit KeyInputDecoder(bool telnet = false) : telnet_(telnet) {}
    // Decodes one receive; the events are in the order the bytes came.
    std::vector<KeyEvent> Feed(std::string_view bytes);

private:
    bool TelnetEscape(std::vector<KeyEvent>* events);

    bool telnet_;
    std::string text_;   // text since the last line end
    std::string escape_; // an FF sequence not yet complete
};

} // namespace serverpeer
