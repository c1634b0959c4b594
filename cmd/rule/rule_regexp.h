// The regular-expression matcher of the normalization rules.
//
// A Pattern is compiled once into a node program and then searched for in many records. The
// matcher works on bytes and knows the double-byte characters of the system code page: a lead
// byte takes the next byte as its trail, and the trail byte is never special (not in a pattern,
// not while stepping through a text). A lead byte right before a terminating NUL counts as one
// byte, so neither text nor pattern is ever read past its NUL.
//
// Syntax: alternatives "|"; pieces = atom + optional "*", "+" or "?"; atoms "^" (line start), "$"
// (before CR, LF or the end), "." (any one byte, CR and LF too), "[...]" / "[^...]" classes,
// "(...)" groups (at most 9), "\" + one byte taken literally, and literal runs. A multiplier after
// a literal run applies to the run's last character only (one or two bytes).
//
// Matching is backtracking: alternatives are tried in order and the first complete match wins.
// The search starts at the text's beginning and then one character on at a time, skipping CR / LF
// bytes (the line start moves with them); the end of a non-empty text is never a start. A pattern
// beginning with a literal is tried at every byte that holds the literal's first byte.
//
// Faults cannot happen: the backtracking keeps its choice points on the heap (their number is
// bounded by the text, never by the call stack), the program size is checked before anything is
// emitted, and memory shortage makes the compile return NULL and the search return 0. A search
// remembers, per repeat, where the rest of the program has already failed, so ".*" pieces cost
// time in proportion to the text, not to its square. The working state lives per call; a program
// may be searched by one caller at a time (the registers are written by each search).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace qv::rule {

// Node program bytes: kRegMagic, then nodes of 1-byte kind + 2-byte big-endian offset to the next
// node (0: none; counted backwards for kRegBack) + a NUL-ended operand for the kinds that have one.
inline constexpr unsigned char kRegMagic = 0x9C;
enum RegNode : unsigned char {
    kRegEnd = 0,     // the match is complete
    kRegBol = 1,     // the current line start
    kRegEol = 2,     // before CR, LF or the end of the text
    kRegAny = 3,     // any one byte, not at the end
    kRegAnyOf = 4,   // one character among the operand's members
    kRegAnyBut = 5,  // one character not among them
    kRegBranch = 6,  // the nodes after it, else the next alternative
    kRegBack = 7,    // continues at an earlier node
    kRegExactly = 8, // the operand's bytes
    kRegNothing = 9, // the empty string
    kRegStar = 10,   // zero or more of the one-byte node that follows
    kRegPlus = 11,   // one or more of it
    kRegOpen = 20,   // + n: group n starts here
    kRegClose = 30,  // + n: group n ends here
};
inline constexpr size_t kRegNodeHeader = 3;
inline constexpr int kRegisterCount = 10;       // register 0: the whole match; 1-9: the groups
inline constexpr size_t kRegMaxProgram = 32767; // a program must stay below this many bytes

struct regexp {
    const char* startp[kRegisterCount];
    const char* endp[kRegisterCount];
    char regstart;       // first byte of a leading literal; 0 when none
    const char* regmust; // a literal every match contains (points into program); NULL when none
    size_t regmlen;
    uint32_t code_page;   // the code page the program was compiled under; searches step by it
    bool lead_bytes[256]; // its lead bytes, looked up once per program instead of once per byte
    size_t size;          // program bytes, mark included
    std::unique_ptr<unsigned char[]> program;
};

// The program of a pattern, or NULL when the pattern is NULL, does not compile or memory is short.
regexp* reg_compile(const char* exp);
// 1 when `prog` matches somewhere in the NUL-ended `string`, else 0; 0 for NULL arguments, a
// program without the mark, or no memory for the backtracking. On a match, register 0 holds the match.
int reg_search(regexp* prog, const char* string);
// Releases a program (NULL is accepted).
void reg_free(regexp* prog);
// The pattern behind the leading ".*" pairs that need not be compiled: a pair is dropped only
// while at least one more byte follows it, so ".*" stays and of ".*.*" the second pair stays.
// The text is not changed; NULL gives NULL.
const char* esv_reg_deltopdotast(const char* exp);

} // namespace qv::rule
