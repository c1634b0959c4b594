// A stand-in retrieval server for the relay's tests, started by the shared-server listener in place
// of qvezrretrieval. It serves the requests the relay sends from a few fixed rules, and the user
// name of the connect picks a fault:
//
//   norights   the connect is refused with result code 10 (noslot: 9)
//   wrongkind  the connect is answered with another kind; noresult, nopid, noostype: that item missing
//   len31      the search answer announces a length of 31
//   len24577   the search answer announces a length of 24577
//   badtag     the search answer holds an item of tag 0x1234 (no valid class)
//   countmax   the definitions answer counts 2,147,483,647 definitions
//   closemid   the result answer stops after its first record and the server closes
//   stopkind   the stop request is answered with another kind; stopgone: not answered, the server
//              closes
//
// Definitions: 45, field f of definition d is "d<d>f<f>", the item index is d + 1 (short texts
// under int-class tags are padded to 4 bytes). Directories: "" gives "/", any other folder its
// subfolders not beginning with ".". Results: the lines of <search folder>/results.txt, fields
// separated by TAB, handed out as many lines per fetch as asked; with the user "sizezero" the first
// fetch answers a size of 0 in a first record that announces more records. Every received record
// is logged as "<kind> <contflg> <sender>" (hexadecimal kind) to <machine root>/fakeserver/<pid>.log.
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "al_apkind.h"
#include "al_aprdata.h"
#include "al_aprdata_format.h"
#include "ar_bigendian.h"
#include "machine_root.h"
#include "qvshrsv.h"

// The listener starts this program once per connection, hundreds of times in the relay's tests.
// Under LeakSanitizer half of each run went to the leak scan at exit; the library code linked in
// here is leak-checked by its own tests, and a stand-in's own allocations are no product's leak.
// The runtime is a shared library, so it looks the options up by dynamic symbol.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace {

constexpr int kDefinitions = 45;
constexpr uint8_t kSender = AP_SENDER_RETRIEVAL;
constexpr uint16_t kBadTag = 0x1234;
constexpr int32_t kOsType = 0x11;

int g_socket = -1;
std::string g_mode;
std::string g_log;

uint16_t KindOf(const APRDATA& r) {
    return qv::ezr::LoadHost16(r.data + qv::ezr::aprdata::kKindAt);
}
uint8_t& ContflgOf(APRDATA& r) {
    return r.data[qv::ezr::aprdata::kContflgAt];
}
uint32_t LengthOf(const APRDATA& r) {
    return qv::ezr::LoadHost32(r.data);
}

bool WriteAll(const unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t sent = send(g_socket, p, n, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        p += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

void Send(const APRDATA& record) {
    auto copy = std::make_unique<APRDATA>(record);
    uint32_t length = LengthOf(record);
    ALhtonaprdata(copy.get());
    if (!WriteAll(copy->data, length))
        _exit(1);
}

bool ReadAll(unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t got = recv(g_socket, p, n, 0);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool Receive(APRDATA* record) {
    memset(record, 0, sizeof *record);
    if (!ReadAll(record->data, 4))
        return false;
    uint32_t length = 0;
    qv::ezr::GetBigEndian32(record->data, record->data + 4, &length);
    if (length < AP_HEADER_SIZE || length > AP_RECORD_MAX || !ReadAll(record->data + 4, length - 4))
        return false;
    if (ALntohaprdata(record) != 0)
        return false;
    std::ofstream(g_log, std::ios::app) << std::hex << KindOf(*record) << " " << int(ContflgOf(*record)) << " "
                                        << int(record->data[qv::ezr::aprdata::kSenderAt]) << "\n";
    return true;
}

void PutInt(APRDATA* r, uint16_t tag, int32_t value) {
    ALsetextdata(r, tag, &value, sizeof value);
}

// Text under any tag; under an int-class tag padded to 4 bytes.
void PutText(APRDATA* r, uint16_t tag, const std::string& text) {
    std::string value = text;
    value.push_back('\0');
    if ((tag & 0x8000) == 0)
        value.resize(std::max<size_t>(value.size(), 4), '\0');
    ALsetextdata(r, tag, value.data(), static_cast<uint32_t>(value.size()));
}

// Appends an item to an answer that overflows into further records, as the server does.
void Add(APRDATA* r, uint16_t tag, const void* value, uint32_t size) {
    uint16_t kind = KindOf(*r);
    auto flush = [&] {
        ContflgOf(*r) |= AP_CONT_CONT;
        Send(*r);
        ALinitaprdata(r, kind, kSender);
    };
    if ((ContflgOf(*r) & AP_CONTFLG_LAST) != 0)
        flush();
    if (ALsetextdata(r, tag, value, size) != nullptr)
        return;
    flush();
    if (ALsetextdata(r, tag, value, size) != nullptr)
        return;
    const char* bytes = static_cast<const char*>(value);
    uint32_t done = 0;
    for (;;) {
        uint32_t taken = 0;
        if (ALsetextdata_split(r, tag, bytes + done, size - done, &taken) == nullptr)
            _exit(1);
        done += taken;
        if (done >= size)
            return;
        flush();
    }
}

void AddInt(APRDATA* r, uint16_t tag, int32_t value) {
    Add(r, tag, &value, sizeof value);
}

// Answers of entries split by count: 20 per record, each record with the result and the total.
template <typename PutEntry>
void SendByCount(uint16_t kind, int total, uint16_t count_tag, int32_t announced, PutEntry put) {
    APRDATA r;
    int done = 0;
    do {
        ALinitaprdata(&r, kind, kSender);
        int in_record = 0;
        for (; done < total && in_record < AP_ENTRIES_PER_RECORD; ++done, ++in_record)
            put(&r, done);
        PutInt(&r, AP_TAG_RESULT, 0);
        PutInt(&r, count_tag, announced);
        if (done < total)
            ContflgOf(r) = AP_CONT_CONT;
        Send(r);
    } while (done < total);
}

void Definitions() {
    int total = g_mode == "countmax" ? 1 : kDefinitions;
    int32_t announced = g_mode == "countmax" ? INT32_MAX : kDefinitions;
    SendByCount(AP_KIND_ANFILRSP, total, AP_TAG_ITEMCOUNT, announced, [](APRDATA* r, int d) {
        for (int f = 0; f < AP_ITEMDEF_FIELDS; ++f) {
            uint16_t tag = qv::ezr::apkind::kItemFields[f].tag;
            PutText(r, tag, f == 0 ? std::to_string(d + 1) : "d" + std::to_string(d) + "f" + std::to_string(f));
        }
    });
}

void Directories(const std::string& folder) {
    std::vector<std::string> names;
    if (folder.empty()) {
        names.push_back("/");
    } else if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* e = readdir(dir)) {
            struct stat st;
            std::string path = folder + "/" + e->d_name;
            if (e->d_name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                names.push_back(e->d_name);
        }
        closedir(dir);
    }
    SendByCount(AP_KIND_SEDRGETRSP, static_cast<int>(names.size()), AP_TAG_DIRCOUNT, static_cast<int32_t>(names.size()),
                [&](APRDATA* r, int i) { PutText(r, AP_TAG_DIRNAME, names[static_cast<size_t>(i)]); });
}

std::vector<std::vector<std::string>> g_lines;
size_t g_next_line = 0;

void Search(APRDATA* first) {
    std::string folder;
    APRDATA* r = first;
    for (;;) {
        if (void* p = ALgetextdata(r, AP_TAG_SEARCHDIR))
            folder = static_cast<const char*>(p);
        if (ContflgOf(*r) == 0)
            break;
        if (!Receive(r))
            _exit(1);
    }
    g_lines.clear();
    g_next_line = 0;
    std::ifstream in(folder + "/results.txt", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        g_lines.push_back(fields);
    }
    if (g_mode == "len31" || g_mode == "len24577") {
        unsigned char bytes[64] = {};
        qv::ezr::PutBigEndian32(bytes, g_mode == "len31" ? 31 : 24577);
        WriteAll(bytes, sizeof bytes);
        return;
    }
    ALinitaprdata(r, AP_KIND_SESTRRSP, kSender);
    PutInt(r, AP_TAG_RESULT, 0);
    if (g_mode == "badtag")
        PutInt(r, kBadTag, 1);
    Send(*r);
}

void Results(int32_t wanted) {
    APRDATA r;
    ALinitaprdata(&r, AP_KIND_SERESRSP, kSender);
    PutInt(&r, AP_TAG_RESULT, 0);
    if (g_next_line >= g_lines.size()) {
        PutInt(&r, AP_TAG_RESULTSIZE, 0);
        PutInt(&r, AP_TAG_MORERESULTS, 0);
        Send(r);
        return;
    }
    if (g_mode == "sizezero") {
        g_mode = "ok";
        PutInt(&r, AP_TAG_RESULTSIZE, 0);
        ContflgOf(r) = AP_CONT_CONT;
        Send(r);
        ALinitaprdata(&r, AP_KIND_SERESRSP, kSender);
        Add(&r, AP_TAG_RESULTTEXT, "dropped\x1e", 9);
        ContflgOf(r) = AP_CONT_CONT;
        Send(r);
        ALinitaprdata(&r, AP_KIND_SERESRSP, kSender);
        AddInt(&r, AP_TAG_MORERESULTS, 1);
        Send(r);
        return;
    }
    PutInt(&r, AP_TAG_RESULTSIZE, 1000);
    for (int32_t n = 0; n < wanted && g_next_line < g_lines.size(); ++n, ++g_next_line) {
        for (const std::string& field : g_lines[g_next_line]) {
            std::string value = field + "\x1e";
            Add(&r, AP_TAG_RESULTTEXT, value.c_str(), static_cast<uint32_t>(value.size() + 1));
            if (g_mode == "closemid" && ContflgOf(r) == 0) {
                ContflgOf(r) = AP_CONT_CONT;
                Send(r);
                _exit(0);
            }
        }
        Add(&r, AP_TAG_RESULTTEXT, "\n", 2);
    }
    AddInt(&r, AP_TAG_MORERESULTS, g_next_line < g_lines.size() ? 1 : 0);
    Send(r);
}

void Answer(uint16_t kind) {
    APRDATA r;
    ALinitaprdata(&r, kind, kSender);
    PutInt(&r, AP_TAG_RESULT, 0);
    Send(r);
}

} // namespace

int main(int argc, char** argv) {
    if (Qv_ShrInitAppInet(argc, argv, &g_socket, 0) != 0)
        return 1;
    std::string folder = qv::platform::MachinePath("fakeserver");
    mkdir(folder.c_str(), 0700);
    g_log = folder + "/" + std::to_string(getpid()) + ".log";
    auto record = std::make_unique<APRDATA>();
    while (Receive(record.get())) {
        switch (KindOf(*record)) {
        case AP_KIND_ANCONREQ: {
            if (void* user = ALgetextdata(record.get(), AP_TAG_USERNAME))
                g_mode = static_cast<const char*>(user);
            APRDATA r;
            ALinitaprdata(&r, g_mode == "wrongkind" ? AP_KIND_ANSTPRSP : AP_KIND_ANCONRSP, kSender);
            int32_t result = g_mode == "norights" ? AP_RESULT_NORIGHTS : g_mode == "noslot" ? AP_RESULT_NOSLOT : 0;
            if (g_mode != "noresult")
                PutInt(&r, AP_TAG_RESULT, result);
            if (g_mode != "nopid")
                PutInt(&r, AP_TAG_PID, getpid());
            if (result == 0 && g_mode != "noostype")
                PutInt(&r, AP_TAG_OSTYPE, kOsType);
            Send(r);
            if (result != 0)
                return 0;
            break;
        }
        case AP_KIND_ANFILREQ:
            Definitions();
            break;
        case AP_KIND_SEDRGETREQ: {
            void* p = ALgetextdata(record.get(), AP_TAG_DIRNAME);
            Directories(p != nullptr ? static_cast<const char*>(p) : "");
            break;
        }
        case AP_KIND_SESTRREQ:
            Search(record.get());
            break;
        case AP_KIND_SERESREQ: {
            int32_t wanted = 0;
            if (void* p = ALgetextdata(record.get(), AP_TAG_LINECOUNT))
                memcpy(&wanted, p, sizeof wanted);
            Results(wanted);
            break;
        }
        case AP_KIND_SESUSREQ:
            Answer(AP_KIND_SESUSRSP);
            break;
        case AP_KIND_ANSTPREQ:
            if (g_mode != "stopgone")
                Answer(g_mode == "stopkind" ? AP_KIND_SESUSRSP : AP_KIND_ANSTPRSP);
            return 0;
        default:
            return 1;
        }
    }
    return 1;
}
