/*
 * Turns the bytes of the key channel into events, one receive at a time. Feed takes each byte in
 * turn: plain text gathers in text_, while an FF opens a sequence in escape_ that must be
 * completed or refused before the next byte counts as text. Both members outlive the call, so a
 * sequence cut by the end of a receive goes on with the next one.
 */
#include "key_input.h"

namespace serverpeer {

namespace {
constexpr char kIac = '\xFF';
constexpr std::string_view kAttention = "\xFF\x01\xF0\x02\xF1";
constexpr std::string_view kInterrupt = "\xFF\x01\xF0\x03\xF1";
constexpr char kTelnetAttention = '\x03';
} // namespace

// Terminal mode (TELNET): IAC IAC, IAC BRK, option negotiation and subnegotiation.
// Returns true once the IAC sequence in escape_ is complete (and then clears it).
bool KeyInputDecoder::TelnetEscape(std::vector<KeyEvent>* events) {
    unsigned char cmd = static_cast<unsigned char>(escape_[1]);
    if (cmd == 0xFF) {
        text_.push_back(kIac);
    } else if (cmd == 0xF3) {
        events->push_back({KeyEvent::kInterrupt, {}});
    } else if (cmd >= 0xFB && cmd <= 0xFE) {
        if (escape_.size() < 3)
            return false;
        // The option is the third byte, so FF FB alone waits for one more; the event leaves out
        // the leading FF.
        events->push_back({KeyEvent::kNegotiation, escape_.substr(1)});
    } else if (cmd == 0xFA) {
        if (escape_.size() < 4 || escape_.substr(escape_.size() - 2) != "\xFF\xF0")
            return false;
        events->push_back({KeyEvent::kSubnegotiation, escape_.substr(2, escape_.size() - 4)});
    } else {
        events->push_back({KeyEvent::kBadEscape, escape_});
    }
    escape_.clear();
    return true;
}

std::vector<KeyEvent> KeyInputDecoder::Feed(std::string_view bytes) {
    std::vector<KeyEvent> events;
    for (char c : bytes) {
        if (telnet_ && !escape_.empty()) {
            escape_.push_back(c);
            if (escape_.size() >= 2)
                TelnetEscape(&events);
            continue;
        }
        if (telnet_ && c == kTelnetAttention) {
            events.push_back({KeyEvent::kAttention, {}});
            continue;
        }
        if (!escape_.empty()) {
            escape_.push_back(c);
            if (escape_.size() == 2 && c == kIac) {
                text_.push_back(kIac);
                escape_.clear();
            } else if (escape_ == kAttention || escape_ == kInterrupt) {
                events.push_back({escape_ == kAttention ? KeyEvent::kAttention : KeyEvent::kInterrupt, {}});
                escape_.clear();
            } else if (kAttention.substr(0, escape_.size()) != escape_ &&
                       kInterrupt.substr(0, escape_.size()) != escape_) {
                // Both keys begin FF 01 F0, so the fourth byte decides. The byte that breaks the
                // pattern belongs to the bad escape and is not read again as text: FF 41 gives one
                // event of two bytes.
                events.push_back({KeyEvent::kBadEscape, escape_});
                escape_.clear();
            }
            continue;
        }
        if (c == kIac) {
            escape_.push_back(c);
        } else if (c == '\n') {
            events.push_back({KeyEvent::kLine, std::move(text_)});
            text_.clear();
        } else {
            text_.push_back(c);
        }
    }
    // Text waits while an escape is open. Otherwise a line cut in two comes in parts: "ali", then
    // "ce" with its 0A, gives kRaw "ali" and kLine "ce".
    if (escape_.empty() && !text_.empty()) {
        events.push_back({KeyEvent::kRaw, std::move(text_)});
        text_.clear();
    }
    return events;
}

} // namespace serverpeer
