// The request handlers of the retrieval server, one per served kind, called by the dispatch of
// the main thread. Each reads its request's items, does its work, sends exactly one answer (of
// one or more records) and returns 0 to go on or -1 to end the server with failure: -1 when the
// answer cannot be sent, for a refused connect (after its answer), and for a directory list or
// result fetch without its item (without an answer).
//
// Paths taken from requests (the folder of a directory list, the search folder) are only listed
// or read, never written to and never joined into a work-directory or lock-file path; they are
// served only after a connect whose user passed the rights check, and only within the folders a
// console may reach (ezrsv_reach.h).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "al_aprdata.h"

namespace qv::ezrsv {

inline constexpr const char* kRoleSecAdmin = "qvsvcntl_secadmin";
inline constexpr const char* kRoleOpMgr = "qvopmgr";
inline constexpr size_t kHostNameMax = 128;
inline constexpr size_t kDirPathMax = 511;
inline constexpr uint32_t kSearchRequestMax = 655008; // bytes of the records of one SESTRREQ
inline constexpr int kWakePauseMs = 1000;             // between waking the two workers
inline constexpr size_t kFetchFieldMin = 32768;       // bytes of a field buffer at least

// Messages of the handlers beyond the frame's.
inline constexpr uint32_t kMsgNoManagementInfo = 0x80000000u | 1037;
inline constexpr uint32_t kMsgNoOsType = 0x80000000u | 1056;
inline constexpr uint32_t kMsgLoadLibrary = 0x80000000u | 1063;
inline constexpr uint32_t kMsgProcAddress = 0x80000000u | 1064;

// The byte position in the first result file of send/ where the next fetch goes on.
extern int64_t g_result_offset;

// 0 the user holds both roles, 1 not, -1 the check could not be made (messages written).
int security(const char* user);
// Reads NormalizeDir of [Directory] in <data>/etc/qvezrconf.ini into *folder ("" when missing).
// 0, or -1 after message 1037 (to standard error and the event log).
int convdirdef(std::string* folder);

// <var>/etc/qvezritem.csv, the item definitions.
std::string ItemFilePath();
// The names of the search items that the item definitions send: column 2 of every line of
// <var>/etc/qvezritem.csv, then the registered rules. False when the file cannot be read or a
// line of it is not an item definition.
bool ItemNames(std::vector<std::string>* names);

int ascnctreq(APRDATA* request);
int asitemreq(APRDATA* request);
int asgetdir(APRDATA* request);
int retstrreq(APRDATA* request);
int resultreq(APRDATA* request);
int stopreq(APRDATA* request);

} // namespace qv::ezrsv
