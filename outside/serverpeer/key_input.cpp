#include "key_input.h"

namespace serverpeer {

namespace {
constexpr char kIac = '\xFF';
constexpr std::string_view kAttention = "\xFF\x01\xF0\x02\xF1";
constexpr std::string_view kInterrupt = "\xFF\x01\xF0\x03\xF1";
} // namespace

std::vector<KeyEvent> KeyInputDecoder::Feed(std::string_view bytes) {
    std::vector<KeyEvent> events;
    for (char c : bytes) {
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
    if (escape_.empty() && !text_.empty()) {
        events.push_back({KeyEvent::kRaw, std::move(text_)});
        text_.clear();
    }
    return events;
}

} // namespace serverpeer
