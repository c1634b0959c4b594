// The data-item conversion engine: converting, editing, comparing and computing typed server values.
//
// Two libraries are built from one source tree:
//   LUWCE_9000    puwccv00, puwccv00cs, puwccp00, puwccp00cs, puwcipb0, puwcst00, puwcen00
//   LUWCE_M_9000  puwccv00_M only (no library-wide state, no lock)
// Every entry point returns a 16-bit result, 0 or 16; the reason stands in the 32-bit detail word of the
// parameter block (converter) or in the class/detail pair of the state area (puwccp00). Nothing is allocated,
// raised or logged. Callers own every block, descriptor, value and work area they pass.
//
// A descriptor (PUWCDESC) is a byte string, never a C struct, because its bytes mean different things by type:
//   byte 0  type code (PUWC_T_*)
//   '#' 'S' 0xC5 0xC6              byte 1 length in bytes
//   'A' 0xF9 0xC8 0xC9 0xE3        byte 1 length, byte 2 digits, byte 3 scale byte = 0x80 + scale
//   0x81 0x83 0x91 0x93            bytes 2-3 u16 length, little endian, unaligned (capacity for 0x83/0x93)
//   '1' '9' (edited targets)       the edited item descriptor PUWCPICB:
//       text form (bit 0 of byte 4 clear): bytes 1..5 zero, u16 picture length 1..80 at bytes 6-7 (LE),
//                                          the picture text from byte 8
//       compiled form (bit 0 set): byte 1 output length, 2 mantissa digits, 3 fraction digits (low 7 bits),
//                                  4 flags (PUWC_PIC_*), 5 exponent digits, edit codes from byte 8
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Type codes.
enum {
    PUWC_T_BINARY = 0x23,     // '#': 2 or 4 bytes, two's complement, little endian
    PUWC_T_FLOAT = 0x53,      // 'S': 4 or 8 bytes, IEEE 754
    PUWC_T_PACKED = 0x41,     // 'A': two digits a byte, sign nibble last (0xC plus, 0xD minus)
    PUWC_T_ZONED = 0xF9,      // one ASCII digit a byte, the zone of the last byte signs (0x4 plus, 0x5 minus)
    PUWC_T_DEC_C8 = 0xC8,     // further decimal codes: descriptors accepted, no conversion
    PUWC_T_DEC_C9 = 0xC9,
    PUWC_T_DEC_E3 = 0xE3,
    PUWC_T_EXTF_SINGLE = 0xC5, // "+d.dddddEsdd", 12 bytes
    PUWC_T_EXTF_DOUBLE = 0xC6, // "+d.dddddddddddddddEsddd", 23 bytes
    PUWC_T_CHAR = 0x81,       // fixed character string
    PUWC_T_VARCHAR = 0x83,    // u16 count, then bytes; length is the capacity with the count
    PUWC_T_NCHAR = 0x91,      // fixed national string
    PUWC_T_VARNCHAR = 0x93,   // variable national string
    PUWC_T_EDITED = 0x31,     // '1': edited picture (targets only)
    PUWC_T_EDITED2 = 0x39     // '9': edited picture, binary and floating sources only
};

// Detail codes of the converter.
enum {
    PUWC_D_OK = 0,
    PUWC_D_LOST_DIGITS = 12, // result 0: significant digits were lost
    PUWC_D_OVERFLOW = 16,
    PUWC_D_BAD_DATA = 20,
    PUWC_D_UNSUPPORTED = 24
};

enum {
    PUWC_OPT_ROUND = 0x4000,          // round when digits are dropped
    PUWC_OPT_MINUS_ZERO_EXP = 0x2000, // external text: "E-00" into binary is no warning; edit: flag drops
    PUWC_WORK_SIZE = 217,             // least size of a converter work area
    PUWC_PICB_SIZE = 48,              // size of a block built by puwcipb0
    PUWC_PICTURE_MAX = 80,            // longest picture text
    PUWC_PIC_COMPILED = 0x01,
    PUWC_PIC_ZERO_MODE = 0x02, // the engine's own mark; callers leave it clear
    PUWC_PIC_STAR = 0x10,
    PUWC_PIC_EXP_SUPPRESS = 0x20,
    PUWC_PIC_SUPPRESS = 0x40
};

// The options record.
typedef struct PUWCOPT {
    uint32_t flags;         // PUWC_OPT_*
    unsigned char letter;   // exponent letter, compared case-sensitively ('E')
    unsigned char addend;   // rounding addend (5 rounds half away from zero)
} PUWCOPT;

// The converter's parameter block: eight words of pointers. The converter leaves it as it found it.
typedef struct PUWCCVPB {
    int32_t* detail;          // receives the detail code
    const PUWCOPT* options;
    const void* source_desc;
    const void* source_value; // binary and floating values may be unaligned
    const void* target_desc;
    void* target_value;
    void* reserved;           // set 0; not read
    void* work;               // PUWC_WORK_SIZE bytes belonging to the call
} PUWCCVPB;

// The compute block of puwccp00. Operations and sub-operations:
//   2 arithmetic: 0 multiply, 1 divide, 4 add, 5 subtract
//   5 comparison: 1 >, 2 =, 3 >=, 4 <, 5 <>, 6 <=, 8 three-way (result byte 1 equal, 2 less, 3 greater;
//                 the relations give 5 when they hold and 4 when not)
//   16 move: 0
typedef struct PUWCCPPB {
    uint32_t reserved;
    void* work;                  // PUWC_CP_WORK_SIZE bytes, zeroed by the caller before the first call
    struct PUWCCPST* state;
    signed char rounding;        // 0..9, added to the digit after the last kept one
    unsigned char unused1[3];
    unsigned char operation;
    unsigned char sub_operation;
    unsigned char unused2[2];
    void* result_desc;           // arithmetic and move; an enquiry points it at the natural descriptor
    void* result_value;          // comparison: one byte
    const void* operand1_desc;
    const void* operand1_value;
    const void* operand2_desc;
    const void* operand2_value;
} PUWCCPPB;

enum {
    PUWC_CP_WORK_SIZE = 720,
    PUWC_CP_STATE_SIZE = 128,
    PUWC_OP_ARITH = 2,
    PUWC_OP_COMPARE = 5,
    PUWC_OP_MOVE = 16,
    PUWC_CPF_ENQUIRE = 0x01,   // set by the caller: answer the natural result type
    PUWC_CPF_PREPARED = 0x02,
    PUWC_CPF_CONVERT1 = 0x04,
    PUWC_CPF_CONVERT2 = 0x08,
    PUWC_CPF_VIA_NATURAL = 0x10
};

// The caller-held state area of puwccp00: zeroed, size set to 128, before the first call.
typedef struct PUWCCPST {
    uint32_t size;
    int16_t cls;     // 0 success, 8 arithmetic, 12 conversion, 16 parameter or type, 99 internal
    int16_t detail;
    uint32_t flags;  // PUWC_CPF_*
    unsigned char prepared[116];
} PUWCCPST;

// The argument of puwcipb0.
typedef struct PUWCIPBA {
    const void* source_desc;
    void* block; // PUWC_PICB_SIZE bytes
} PUWCIPBA;

#define PUWC_API __attribute__((visibility("default")))

PUWC_API uint16_t puwccv00(PUWCCVPB* block);
PUWC_API uint16_t puwccv00cs(PUWCCVPB* block);
PUWC_API uint16_t puwccv00_M(PUWCCVPB* block);
PUWC_API uint16_t puwccp00(PUWCCPPB* block);
PUWC_API uint16_t puwccp00cs(PUWCCPPB* block);
PUWC_API uint16_t puwcipb0(PUWCIPBA* arg);
PUWC_API uint16_t puwcst00(void);
PUWC_API uint16_t puwcen00(void);

#ifdef __cplusplus
}
#endif
