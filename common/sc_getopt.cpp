/*
 * Hands out one option letter per call and keeps its place in the caller's state, so scans with
 * separate states do not disturb each other. optpos is the position inside the current word, or 0
 * between words. While a word's letters are handed out, optind already points past it.
 */
#include "sc_getopt.h"

#include <cstring>

extern "C" {

int SCgetopt(int argc, char* const argv[], const char* letters, SCOPTSTATE* state) {
    if (argv == nullptr || letters == nullptr || state == nullptr)
        return -1;
    if (state->optind <= 0)
        state->optind = 1;
    state->optarg = nullptr;
    state->optopt = 0;
    if (state->optpos == 0) {
        if (state->optind >= argc || argv[state->optind] == nullptr)
            return -1;
        const char* word = argv[state->optind];
        if (word[0] != '-' || word[1] == '\0')
            return -1;
        if (word[1] == '-') {
            ++state->optind;
            return -1;
        }
        state->optpos = 1;
        ++state->optind;
    }
    const char* word = argv[state->optind - 1];
    int position = state->optpos;
    char letter = word[position];
    state->optopt = static_cast<unsigned char>(letter);
    // A colon only marks letters that take an argument, so it is refused as an option itself.
    const char* entry = letter == ':' ? nullptr : std::strchr(letters, letter);
    if (entry == nullptr) {
        state->optpos = 0;
        return '?';
    }
    if (entry[1] != ':') {
        // With letters "ab", the word "-ab" gives 'a' and sets optpos to 2, then gives 'b' and
        // sets it to 0.
        state->optpos = word[position + 1] == '\0' ? 0 : position + 1;
        return static_cast<unsigned char>(letter);
    }
    state->optpos = 0;
    if (position != 1)
        return -1;
    if (word[position + 1] != '\0') {
        state->optarg = const_cast<char*>(word + position + 1);
        return static_cast<unsigned char>(letter);
    }
    if (state->optind >= argc || argv[state->optind] == nullptr)
        return '?';
    state->optarg = argv[state->optind++];
    return static_cast<unsigned char>(letter);
}

} // extern "C"
