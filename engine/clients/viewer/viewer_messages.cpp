/*
 * Turns a message code into a box on the screen. ShowMessage maps the code to a text id and an
 * icon through one constant table, and StringText maps the id to a text through another, in the
 * language of the thread's locale at that moment. The text that refuses table heads also gets the
 * viewer's version from VersionText before the box is shown. Nothing is kept between calls.
 */
#include "viewer_messages.h"

#include <cstdio>

#include "message_box.h"
#include "thread_locale.h"

namespace lumxintr {
namespace {

// One text in both languages, found by its id and not by its position. The Japanese literals are
// split wherever a letter from A to F follows an escape: a hex escape takes in every hex digit
// after it, so "\xcc" joined to "DLL" would swallow the D.
struct Texts {
    int id;
    const char* english;
    const char* japanese;
};

// The string table; the Japanese texts use half-width katakana, as the original's resources do.
constexpr Texts kTexts[] = {
    {52, "Chartloomix", "Chartloomix"},
    {53, "Chartloomix is not installed.",
     "Chartloomix\x82\xaa\xb2\xdd\xbd\xc4\xb0\xd9\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42"},
    {54, "Not enough memory.",
     "\xd2\xd3\xd8\x95\x73\x91\xab\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"},
    {55, "The Registory of Chartloomix is destroyed . \nPlease install Chartloomix again.",
     "Chartloomix\x82\xcc\xda\xbc\xde\xbd\xc4\xd8\x8f\xee\x95\xf1\x82\xaa\x94\x6a\x89\xf3\x82\xb3\x82\xea\x82\xc4"
     "\x82\xa2\x82\xdc\x82\xb7\x81\x42\n\x8d\xc4\x93\x78"
     "Chartloomix\x82\xf0\xb2\xdd\xbd\xc4\xb0\xd9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42"},
    {56, "DLL of Chartloomix cannot do the loading . \nPlease install Chartloomix again.",
     "Chartloomix\x82\xcc"
     "DLL\x82\xaa\xdb\xb0\xc3\xde\xa8\xdd\xb8\xde\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42\n\x8d\xc4\x93\x78"
     "Chartloomix\x82\xf0\xb2\xdd\xbd\xc4\xb0\xd9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42"},
    {57, "The setting of Chartloomix is wrong .\n Please install Chartloomix again.",
     "Chartloomix\x82\xcc\x8a\xc2\x8b\xab\x82\xaa\x96\xb5\x8f\x82\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\n"
     "\x8d\xc4\x93\x78"
     "Chartloomix\x82\xf0\xb2\xdd\xbd\xc4\xb0\xd9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42"},
    {58, "Errorr not anticipated occurred.",
     "\x97\x5c\x8a\xfa\x82\xb9\x82\xca\xb4\xd7\xb0\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"},
    {59, "The Kestrelix Sheet which specified the table head cannot display with Chartloomix %1. ",
     "Chartloomix %1 \x82\xc5\x82\xcd\x95\x5c\x93\xaa\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xbd\x92\xa0\x95\x5b\x82\xcd"
     "\x95\x5c\x8e\xa6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42"},
};

// Links a message code to its text and icon. The ids need not follow the order of the codes: code
// 5 has text 54, code 3 has text 56.
struct CodeRow {
    int code;
    int textId;
    uint32_t icon;
};

constexpr CodeRow kCodes[] = {
    {kMsgNotInstalled, 53, qv::platform::kMbIconHand}, {kMsgRegistryBroken, 55, qv::platform::kMbIconHand},
    {kMsgCannotLoad, 56, qv::platform::kMbIconHand},   {kMsgNoEntry, 57, qv::platform::kMbIconHand},
    {kMsgNoMemory, 54, qv::platform::kMbIconHand},     {kMsgNoTableHeads, 59, qv::platform::kMbIconExclamation},
};
// The fallback row. Its code 0 is never compared; the row applies when no row of kCodes matches.
constexpr CodeRow kOtherCode{0, 58, qv::platform::kMbIconHand};

// Compares the language parts of the two locales, not the whole locale values.
bool Japanese() {
    return qv::platform::LanguageOfLocale(qv::platform::GetThreadLocale()) ==
           qv::platform::LanguageOfLocale(qv::platform::kLocaleJapanese);
}

} // namespace

std::string StringText(int id) {
    for (const auto& t : kTexts)
        if (t.id == id)
            return Japanese() ? t.japanese : t.english;
    return {};
}

// The version is split by ten, so 30 and 10 give "V3.0L10". The level is not padded: 5 gives "L5".
// Three ints of at most 11 characters, three letters or dots and the NUL need 37 bytes, so the
// buffer cannot cut the text.
std::string VersionText(int version, int level) {
    char text[48];
    std::snprintf(text, sizeof text, "V%d.%dL%d", version / 10, version % 10, level);
    return text;
}

void ShowMessage(int code, int version, int level) {
    CodeRow row = kOtherCode;
    for (const auto& c : kCodes)
        if (c.code == code)
            row = c;
    std::string text = StringText(row.textId);
    // The placeholder stands at the end of the English text but near the start of the Japanese
    // one, so it is searched for. The two characters "%1" give way to the version text.
    if (code == kMsgNoTableHeads) {
        const size_t at = text.find("%1");
        if (at != std::string::npos)
            text.replace(at, 2, VersionText(version, level));
    }
    // The caption is a temporary string that lives until the end of this statement, so its pointer
    // holds for the whole call.
    qv::platform::MessageBoxStandIn(text.c_str(), StringText(52).c_str(), qv::platform::kMbOk | row.icon);
}

} // namespace lumxintr
