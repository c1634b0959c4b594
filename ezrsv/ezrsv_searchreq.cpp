// SESTRREQ (search start), SERESREQ (result fetch) and SESUSREQ (cancel).
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "al_apkind.h"
#include "al_csv.h"
#include "ar_fmt.h"
#include "ezrsv_handlers.h"
#include "ezrsv_merge.h"
#include "ezrsv_query.h"
#include "ezrsv_record.h"
#include "ezrsv_search.h"
#include "ezrsv_server.h"
#include "ezrsv_worker.h"

namespace qv::ezrsv {

int64_t g_result_offset = 0;

namespace {

using qv::ezr::SectionGuard;

constexpr char kFieldEnd = 0x1E;
constexpr size_t kKeyFromEnd = 15;
constexpr size_t kKeyLength = 11;

struct ListGuard {
    APRLIST* head = nullptr;
    ~ListGuard() { Free(); }
    void Free() {
        ALdelaprlist(head);
        head = nullptr;
    }
};

int AnswerResult(uint16_t kind, int32_t result) {
    auto answer = std::make_unique<APRDATA>();
    SetCom(g_server.io, answer.get(), kind);
    if (AddSendData(g_server.io, answer.get(), AP_TAG_RESULT, &result, sizeof result) != 0)
        return -1;
    return sendgui(g_server.io, answer.get()) == 0 ? 0 : -1;
}

// One SERESRSP record: the result code, the more flag and the size 0.
int AnswerFetch(int32_t result, int32_t more) {
    auto answer = std::make_unique<APRDATA>();
    SetCom(g_server.io, answer.get(), AP_KIND_SERESRSP);
    int32_t size = 0;
    if (AddSendData(g_server.io, answer.get(), AP_TAG_RESULT, &result, sizeof result) != 0 ||
        AddSendData(g_server.io, answer.get(), AP_TAG_MORERESULTS, &more, sizeof more) != 0 ||
        AddSendData(g_server.io, answer.get(), AP_TAG_RESULTSIZE, &size, sizeof size) != 0) {
        return -1;
    }
    return sendgui(g_server.io, answer.get()) == 0 ? 0 : -1;
}

int Closing(int32_t result) {
    return AnswerFetch(result, 0);
}

// The worker states as a fetch found them before it looked into send/.
struct WorkerStates {
    int search;
    int merge;
    bool Working() const { return search == 1 || merge == 1; }
};

// Read before the scan of send/, as the merge reads the search's state before its own scan: a
// merge that is over has moved its last day into send/ already, so the scan finds every file
// there will be. Read after the scan, a merge that moved its last day in between would count as
// over while the scan missed that day, and the console would be told that nothing follows.
WorkerStates StatesBeforeScan() {
    return {g_server.search_state.load(), g_server.merge_state.load()};
}

// The status answer; a search that was abandoned without a cancel is never reported complete.
int Status(const WorkerStates& states) {
    if (!states.Working() && g_server.search_failed.load())
        return Closing(AP_RESULT_FAILED);
    return AnswerFetch(AP_RESULT_OK, states.Working() ? 1 : 0);
}

std::string_view FileKey(std::string_view name) {
    return name.size() < kKeyFromEnd ? std::string_view() : name.substr(name.size() - kKeyFromEnd, kKeyLength);
}

// Sends the fields of one line, each followed by 0x1E, then the line end. Every field is sent,
// empty ones too: a further field follows whenever the previous one ended at a comma.
int SendLine(APRDATA* answer, const std::string& line) {
    std::string copy = line;
    char* p = copy.data();
    std::vector<char> field(std::max(kFetchFieldMin, copy.size() + 1) + 1);
    for (;;) {
        int n = ALGetCSVItem(&p, field.data(), static_cast<int>(field.size() - 1));
        if (n < 0)
            break;
        field[static_cast<size_t>(n)] = kFieldEnd;
        field[static_cast<size_t>(n) + 1] = '\0';
        if (AddSendData(g_server.io, answer, AP_TAG_RESULTTEXT, field.data(), static_cast<uint32_t>(n) + 2) != 0)
            return -1;
        if (p == copy.data() || p[-1] != ',')
            break;
    }
    static const char kLineEnd[] = "\n";
    return AddSendData(g_server.io, answer, AP_TAG_RESULTTEXT, kLineEnd, sizeof kLineEnd);
}

bool BeforeStartBound(const std::string& line) {
    if (g_search.start_bound.empty())
        return false;
    std::string copy = line;
    char* p = copy.data();
    std::vector<char> field(std::max(kFetchFieldMin, copy.size() + 1));
    int n = ALGetCSVItem(&p, field.data(), static_cast<int>(field.size()));
    return n > 0 && g_search.start_bound.compare(field.data()) > 0;
}

// The next line to send: GetLine's, passing over lines before the start bound.
bool NextLine(FILE* f, std::string* line) {
    while (GetLine(f, g_search.end_bound, line)) {
        if (!BeforeStartBound(*line))
            return true;
    }
    return false;
}

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

} // namespace

int retstrreq(APRDATA* first) {
    int32_t result = AP_RESULT_OK;
    ListGuard list;
    uint64_t bytes = 0;
    bool over_cap = false;
    auto gather = [&](const APRDATA* record) {
        bytes += RecordLength(record);
        // Beyond the largest request the records are only read, so the stream stays in step.
        if (bytes > kSearchRequestMax) {
            over_cap = true;
            return;
        }
        if (result == AP_RESULT_OK && ALaddaprlist(&list.head, record) != 0) {
            AR_lfmt(nullptr, kMsgNoMemory, nullptr);
            result = AP_RESULT_NOMEMORY;
        }
    };
    gather(first);
    auto next = std::make_unique<APRDATA>();
    uint8_t contflg = RecordContflg(first);
    // A record holding a piece that continues is followed by the rest of its value, whether or
    // not bit 0 says so: every record of the request is read before the answer, whatever the
    // answer is, so none of them is later taken for a request of its own.
    while ((contflg & (AP_CONT_CONT | AP_CONTFLG_CONTINUES)) != 0) {
        if (RecvGui(g_server.io, next.get()) != 0) {
            result = AP_RESULT_FAILED;
            list.Free();
            break;
        }
        contflg = RecordContflg(next.get());
        gather(next.get());
    }
    if (over_cap && result == AP_RESULT_OK)
        result = AP_RESULT_NOMEMORY;

    if (g_server.search_state.load() != 0 || g_server.merge_state.load() != 0)
        return AnswerResult(AP_KIND_SESTRRSP, AP_RESULT_BUSY);
    if (result == AP_RESULT_OK && selectcfg() != 0)
        result = AP_RESULT_ENVERROR;
    if (result == AP_RESULT_OK) {
        int rc = querycfg(list.head);
        if (rc != 0)
            result = rc == kQueryNoMemory ? AP_RESULT_NOMEMORY : AP_RESULT_FAILED;
    }
    list.Free();
    g_server.request_state = 1;
    for (const std::string* folder :
         {&g_server.dirs.result, &g_server.dirs.head, &g_server.dirs.tmp, &g_server.dirs.send}) {
        EmptyFolder(*folder);
    }
    g_result_offset = 0;
    if (result == AP_RESULT_OK) {
        g_server.search_failed = false;
        for (ThreadEntry* e = g_server.threads.head; e != nullptr; e = e->next) {
            {
                SectionGuard guard(&e->lock);
                e->state = kStateStartRequested;
                // Running from this answer on: a fetch that arrives before the worker has woken
                // must not take the idle state for a search that ended without hits.
                (e->type == kThreadSearch ? g_server.search_state : g_server.merge_state).store(1);
                AR_SetEvent(e->request_event);
            }
            if (e->next != nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(kWakePauseMs));
        }
    }
    return AnswerResult(AP_KIND_SESTRRSP, result);
}

int resultreq(APRDATA* request) {
    const void* wanted_item = ALgetextdata(request, AP_TAG_LINECOUNT);
    if (wanted_item == nullptr) {
        AR_lfmt(nullptr, kMsgInternal, "resultreq", nullptr);
        return -1;
    }
    int32_t wanted = 0;
    memcpy(&wanted, wanted_item, sizeof wanted);

    const WorkerStates states = StatesBeforeScan();
    std::vector<std::pair<std::string, std::string>> files; // key, path
    DIR* dir = opendir(g_server.dirs.send.c_str());
    if (dir == nullptr) {
        AR_lfmt(nullptr, kMsgOpenDir, g_server.dirs.send.c_str(), nullptr);
        return Closing(AP_RESULT_READERROR);
    }
    try {
        while (struct dirent* e = readdir(dir)) {
            if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
                continue;
            files.emplace_back(std::string(FileKey(e->d_name)), g_server.dirs.send + e->d_name);
        }
    } catch (const std::bad_alloc&) {
        closedir(dir);
        AR_lfmt(nullptr, kMsgNoMemory, nullptr);
        return Closing(AP_RESULT_NOMEMORY);
    }
    closedir(dir);
    if (files.empty())
        return Status(states);
    std::sort(files.begin(), files.end());
    const std::string& path = files.front().second;
    if (g_server.request_state.load() == 2)
        return Closing(AP_RESULT_OK);

    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        AR_lfmt(nullptr, kMsgError, "stat", strerror(errno), nullptr);
        return Closing(AP_RESULT_READERROR);
    }
    std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
    if (file == nullptr || fseeko(file.get(), static_cast<off_t>(g_result_offset), SEEK_SET) != 0) {
        AR_lfmt(nullptr, kMsgReadFile, path.c_str(), nullptr);
        return Closing(AP_RESULT_READERROR);
    }
    auto answer = std::make_unique<APRDATA>();
    SetCom(g_server.io, answer.get(), AP_KIND_SERESRSP);
    int32_t ok = AP_RESULT_OK;
    // Per-day files are cut below 2 GiB, so the size fits.
    int32_t size = static_cast<int32_t>(std::min<int64_t>(st.st_size, INT32_MAX));
    if (AddSendData(g_server.io, answer.get(), AP_TAG_RESULT, &ok, sizeof ok) != 0 ||
        AddSendData(g_server.io, answer.get(), AP_TAG_RESULTSIZE, &size, sizeof size) != 0) {
        return -1;
    }
    std::string line;
    int32_t sent = 0;
    bool at_end = false;
    while (sent < wanted) {
        if (!NextLine(file.get(), &line)) {
            at_end = true;
            break;
        }
        if (SendLine(answer.get(), line) != 0)
            return -1;
        ++sent;
    }
    int32_t more = 0;
    if (!at_end) {
        // The look-ahead line is read again by the next fetch.
        off_t mark = ftello(file.get());
        if (NextLine(file.get(), &line)) {
            more = 1;
            g_result_offset = mark;
        } else {
            at_end = true;
        }
    }
    if (at_end) {
        file.reset();
        unlink(path.c_str());
        g_result_offset = 0;
        if (states.Working())
            more = 1;
        else if (states.search != 0 || states.merge != 0)
            more = 0;
        else
            more = files.size() > 1 ? 1 : 0;
        // A failed search ends with the closing answer of the next fetch, never with flag 0.
        if (more == 0 && g_server.search_failed.load())
            more = 1;
    }
    if (AddSendData(g_server.io, answer.get(), AP_TAG_MORERESULTS, &more, sizeof more) != 0)
        return -1;
    return sendgui(g_server.io, answer.get()) == 0 ? 0 : -1;
}

int stopreq(APRDATA*) {
    g_server.request_state = 2;
    TermSelcmd();
    return AnswerResult(AP_KIND_SESUSRSP, AP_RESULT_OK);
}

} // namespace qv::ezrsv
