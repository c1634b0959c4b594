// The retrieval protocol carried in aprdata records (al_aprdata_format.h holds the record layout):
// record kinds with the names the trace dumper prints, the contflg values, the item tags, the
// result codes, and the fields of one search item definition in the order they are sent.
//
// A request kind is odd and its answer is the request plus one. Tags of class 0x6xxx hold a
// signed 4-byte integer, 0x8xxx a text with its NUL counted in the item length. The ANFILRSP
// definition fields ride under 0x62xx tags as text: the byte-order conversion swaps their first
// four bytes on the wire, so a shorter text is padded to four bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Record kinds.
#define AP_KIND_ANCONREQ 0x1101
#define AP_KIND_ANCONRSP 0x1102
#define AP_KIND_ANFILREQ 0x1103
#define AP_KIND_ANFILRSP 0x1104
#define AP_KIND_ANSTPREQ 0x1105
#define AP_KIND_ANSTPRSP 0x1106
#define AP_KIND_ANEXSTRREQ 0x1107
#define AP_KIND_ANEXSTRRSP 0x1108
#define AP_KIND_ANEXSTPREQ 0x1109
#define AP_KIND_ANEXSTPRSP 0x110a
#define AP_KIND_SEDFGETREQ 0x1201
#define AP_KIND_SEDFGETRSP 0x1202
#define AP_KIND_SEDFREFREQ 0x1203
#define AP_KIND_SEDFREFRSP 0x1204
#define AP_KIND_SEREGETREQ 0x1205
#define AP_KIND_SEREGETRSP 0x1206
#define AP_KIND_SEREREFREQ 0x1207
#define AP_KIND_SEREREFRSP 0x1208
#define AP_KIND_SEDRGETREQ 0x1209
#define AP_KIND_SEDRGETRSP 0x120a
#define AP_KIND_SESTRREQ 0x120b
#define AP_KIND_SESTRRSP 0x120c
#define AP_KIND_SERESREQ 0x120d
#define AP_KIND_SERESRSP 0x120e
#define AP_KIND_SEINTREQ 0x120f
#define AP_KIND_SEINTRSP 0x1210
#define AP_KIND_SERSTREQ 0x1211
#define AP_KIND_SERSTRSP 0x1212
#define AP_KIND_SESUSREQ 0x1213
#define AP_KIND_SESUSRSP 0x1214
#define AP_KIND_TODFGETREQ 0x1301
#define AP_KIND_TODFGETRSP 0x1302
#define AP_KIND_TODFREFREQ 0x1303
#define AP_KIND_TODFREFRSP 0x1304
#define AP_KIND_TOFIGETREQ 0x1305
#define AP_KIND_TOFIGETRSP 0x1306
#define AP_KIND_TPFIREFREQ 0x1307
#define AP_KIND_TOFIREFRSP 0x1308

// contflg: bit 0 on every record of a request or answer but the last.
#define AP_CONT_SINGLE 0
#define AP_CONT_CONT 1

// Sender codes (byte 7 of the header).
#define AP_SENDER_RELAY 1
#define AP_SENDER_RELAY_SEARCH 2
#define AP_SENDER_RETRIEVAL 2
#define AP_SENDER_TOTAL 3

// Item tags.
#define AP_TAG_USERNAME 0x8007     /* ANCONREQ: user who connects */
#define AP_TAG_RESULT 0x6101       /* every answer: result code */
#define AP_TAG_PID 0x6006          /* ANCONRSP: server process id */
#define AP_TAG_OSTYPE 0x6002       /* ANCONRSP: operating-system type code */
#define AP_TAG_ITEMCOUNT 0x6201    /* ANFILRSP, every record: definitions in the whole answer */
#define AP_TAG_DIRNAME 0x8218      /* SEDRGETREQ: folder; SEDRGETRSP: one name per item */
#define AP_TAG_DIRCOUNT 0x6219     /* SEDRGETRSP, every record: names in the whole answer */
#define AP_TAG_FROMDATETIME 0x821d /* SESTRREQ: yyyymmddHHMMSS or empty */
#define AP_TAG_TODATETIME 0x821e   /* SESTRREQ */
#define AP_TAG_SEARCHDIR 0x8223    /* SESTRREQ: folder of the normalized logs */
#define AP_TAG_CONDCOUNT 0x6216    /* SESTRREQ: number of conditions */
#define AP_TAG_CONDITEMIDX 0x6202  /* SESTRREQ, per condition */
#define AP_TAG_CONDITEMNAME 0x8203
#define AP_TAG_CONDTYPE 0x6209
#define AP_TAG_CONDLOGIC 0x620f
#define AP_TAG_VALUECOUNT 0x6217
#define AP_TAG_MATCHKIND 0x6210 /* SESTRREQ, per value */
#define AP_TAG_VALUE 0x8211
#define AP_TAG_FROMDATE 0x821f
#define AP_TAG_TODATE 0x8220
#define AP_TAG_FROMTIME 0x8221
#define AP_TAG_TOTIME 0x8222
#define AP_TAG_LINECOUNT 0x620c   /* SERESREQ: result lines wanted */
#define AP_TAG_RESULTSIZE 0x6227  /* SERESRSP, first record: size of the result file read */
#define AP_TAG_MORERESULTS 0x6226 /* SERESRSP, last record: 1 more results, 0 none */
#define AP_TAG_RESULTTEXT 0x8228  /* SERESRSP: one piece of result text */

// Result codes (AP_TAG_RESULT).
#define AP_RESULT_OK 0
#define AP_RESULT_NOMEMORY 1
#define AP_RESULT_FAILED 2
#define AP_RESULT_BUSY 5
#define AP_RESULT_READERROR 6
#define AP_RESULT_ENVERROR 7
#define AP_RESULT_NONORMALIZEDIR 8
#define AP_RESULT_NOSLOT 9
#define AP_RESULT_NORIGHTS 10

// At most this many definitions or directory names go into one ANFILRSP or SEDRGETRSP record.
#define AP_ENTRIES_PER_RECORD 20
// Fields of one search item definition in ANFILRSP.
#define AP_ITEMDEF_FIELDS 18
#define AP_KIND_COUNT 38

#ifdef __cplusplus
namespace qv::ezr::apkind {

struct KindName {
    uint16_t kind;
    const char* name; // as the trace dumper prints it
};

inline constexpr KindName kKinds[AP_KIND_COUNT] = {
    {AP_KIND_ANCONREQ, "ANCONREQ"},     {AP_KIND_ANCONRSP, "ANCONRSP"},     {AP_KIND_ANFILREQ, "ANFILREQ"},
    {AP_KIND_ANFILRSP, "ANFILRSP"},     {AP_KIND_ANSTPREQ, "ANSTPREQ"},     {AP_KIND_ANSTPRSP, "ANSTPRSP"},
    {AP_KIND_ANEXSTRREQ, "ANEXSTRREQ"}, {AP_KIND_ANEXSTRRSP, "ANEXSTRRSP"}, {AP_KIND_ANEXSTPREQ, "ANEXSTPREQ"},
    {AP_KIND_ANEXSTPRSP, "ANEXSTPRSP"}, {AP_KIND_SEDFGETREQ, "SEDFGETREQ"}, {AP_KIND_SEDFGETRSP, "SEDFGETRSP"},
    {AP_KIND_SEDFREFREQ, "SEDFREFREQ"}, {AP_KIND_SEDFREFRSP, "SEDFREFRSP"}, {AP_KIND_SEREGETREQ, "SEREGETREQ"},
    {AP_KIND_SEREGETRSP, "SEREGETRSP"}, {AP_KIND_SEREREFREQ, "SEREREFREQ"}, {AP_KIND_SEREREFRSP, "SEREREFRSP"},
    {AP_KIND_SEDRGETREQ, "SEDRGETREQ"}, {AP_KIND_SEDRGETRSP, "SEDRGETRSP"}, {AP_KIND_SESTRREQ, "SESTRREQ"},
    {AP_KIND_SESTRRSP, "SESTRRSP"},     {AP_KIND_SERESREQ, "SERESREQ"},     {AP_KIND_SERESRSP, "SERESRSP"},
    {AP_KIND_SEINTREQ, "SEINTREQ"},     {AP_KIND_SEINTRSP, "SEINTRSP"},     {AP_KIND_SERSTREQ, "SERSTREQ"},
    {AP_KIND_SERSTRSP, "SERSTRSP"},     {AP_KIND_SESUSREQ, "SESUSREQ"},     {AP_KIND_SESUSRSP, "SESUSRSP"},
    {AP_KIND_TODFGETREQ, "TODFGETREQ"}, {AP_KIND_TODFGETRSP, "TODFGETRSP"}, {AP_KIND_TODFREFREQ, "TODFREFREQ"},
    {AP_KIND_TODFREFRSP, "TODFREFRSP"}, {AP_KIND_TOFIGETREQ, "TOFIGETREQ"}, {AP_KIND_TOFIGETRSP, "TOFIGETRSP"},
    {AP_KIND_TPFIREFREQ, "TPFIREFREQ"}, {AP_KIND_TOFIREFRSP, "TOFIREFRSP"},
};

// The printed name of a kind; nullptr for a code that is not a kind of the protocol.
inline constexpr const char* KindName(uint16_t kind) {
    for (const auto& k : kKinds) {
        if (k.kind == kind)
            return k.name;
    }
    return nullptr;
}

struct ItemField {
    int column; // column of the item definition file
    uint16_t tag;
    const char* name; // as the relay's trace names a missing field
};

// The fields of one definition in the order they are sent and read.
inline constexpr ItemField kItemFields[AP_ITEMDEF_FIELDS] = {
    {1, 0x6202, "extanitemidx"},     {2, 0x8203, "extanitemname"},    {3, 0x6204, "extancondflg"},
    {4, 0x6209, "extanguitype"},     {5, 0x620a, "extanparidx"},      {6, 0x6213, "extanchoice"},
    {7, 0x6214, "extanexinput"},     {8, 0x8205, "extanitemexp"},     {9, 0x6207, "extanmaxlimit"},
    {10, 0x6208, "extanminlimit"},   {11, 0x620b, "extandisptype"},   {12, 0x6206, "extanmaxleng"},
    {13, 0x8224, "extanenitemname"}, {14, 0x620e, "extandatatype"},   {15, 0x6228, "extanlevelret"},
    {16, 0x8225, "extanfixvalue"},   {17, 0x6215, "extandefdispord"}, {21, 0x8226, "extanhousevarname"},
};

// Texts under int-class tags are padded to this many bytes so the swap never reaches the next item.
inline constexpr uint32_t kIntTextMin = 4;

} // namespace qv::ezr::apkind
#endif
