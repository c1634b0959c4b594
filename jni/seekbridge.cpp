// The native methods of com.talvern.bfqx.bfvexl.audittrail.commons.communication.jni.SeekBridge:
// each sends one request record over the object's connection and turns the answer into Java
// values, a local file or int fields of the object. The connection's state lives only in those
// fields (handle, psid, ostype, errcode, contflg); a failure sets errcode and returns -1 (null for
// the array methods). The method comments give the errcode of each failure in the order checked.
#include <errno.h>
#include <jni.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "al_apkind.h"
#include "al_aprdata.h"
#include "ar_socket.h"
#include "com_talvern_bfqx_bfvexl_audittrail_commons_communication_jni_SeekBridge.h"
#include "qvshrsv.h"
#include "relay_condition.h"
#include "relay_record.h"
#include "relay_session.h"
#include "relay_text.h"
#include "service_port.h"

namespace qv::relay {

namespace {

constexpr const char* kRetrievalProgram = "qvezrretrieval";
// errcode of connect for what the protocol leaves open; no clash with its other codes.
constexpr jint kErrHostUnknown = 11;
constexpr jint kErrNoService = 12;
constexpr jint kErrNoConnection = 13;
// The relay's trace checkpoints: entry, exit, failure (the errcode as data).
constexpr uint32_t kTraceEnter = 10000;
constexpr uint32_t kTraceLeave = 99999;
constexpr uint32_t kTraceFailure = 10100;
constexpr jint kFailure = -1;
constexpr size_t kResultPieceOffset = AP_HEADER_SIZE + 4; // the one value of a record flagged 0x10

// ----- the Java object and its strings -----

class JavaObject {
public:
    JavaObject(JNIEnv* env, jobject object) : env_(env), object_(object) {}
    void Set(const char* field, jint value) {
        jclass cls = env_->GetObjectClass(object_);
        jfieldID id = cls != nullptr ? env_->GetFieldID(cls, field, "I") : nullptr;
        if (id != nullptr)
            env_->SetIntField(object_, id, value);
        if (cls != nullptr)
            env_->DeleteLocalRef(cls);
    }

private:
    JNIEnv* env_;
    jobject object_;
};

// The modified UTF-8 bytes of a Java string ("" for null), released when it goes.
class Utf {
public:
    Utf(JNIEnv* env, jstring s)
        : env_(env), s_(s), chars_(s != nullptr ? env->GetStringUTFChars(s, nullptr) : nullptr) {}
    ~Utf() {
        if (chars_ != nullptr)
            env_->ReleaseStringUTFChars(s_, chars_);
    }
    Utf(const Utf&) = delete;
    Utf& operator=(const Utf&) = delete;
    const char* c_str() const { return chars_ != nullptr ? chars_ : ""; }
    bool null() const { return chars_ == nullptr; }

private:
    JNIEnv* env_;
    jstring s_;
    const char* chars_;
};

// The UTF-16 characters of a Java string (empty for null), copied and released at once.
std::u16string Utf16Of(JNIEnv* env, jstring s) {
    std::u16string text;
    if (s == nullptr)
        return text;
    jsize length = env->GetStringLength(s);
    const jchar* chars = env->GetStringChars(s, nullptr);
    if (chars == nullptr)
        return text;
    text.assign(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length));
    env->ReleaseStringChars(s, chars);
    return text;
}

// A Java string from bytes of the ANSI code page, decoded leniently.
jstring NewJavaString(JNIEnv* env, std::string_view bytes) {
    std::u16string text = AnsiToUtf16(bytes);
    return env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
}

// A String[] from byte texts, every element's local reference dropped once stored.
jobjectArray NewStringArray(JNIEnv* env, const std::vector<std::string>& texts) {
    jclass string_class = env->FindClass("java/lang/String");
    if (string_class == nullptr)
        return nullptr;
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(texts.size()), string_class, nullptr);
    env->DeleteLocalRef(string_class);
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < texts.size(); ++i) {
        jstring element = NewJavaString(env, texts[i]);
        if (element == nullptr) {
            env->DeleteLocalRef(array);
            return nullptr;
        }
        env->SetObjectArrayElement(array, static_cast<jsize>(i), element);
        env->DeleteLocalRef(element);
    }
    return array;
}

// ----- records -----

std::unique_ptr<APRDATA> NewRecord(uint16_t kind, uint8_t sender) {
    auto record = std::make_unique<APRDATA>();
    ALinitaprdata(record.get(), kind, sender);
    return record;
}

bool PutInt(APRDATA* record, uint16_t tag, int32_t value) {
    return ALsetextdata(record, tag, &value, sizeof value) != nullptr;
}
bool PutText(APRDATA* record, uint16_t tag, const std::string& text) {
    return ALsetextdata(record, tag, text.c_str(), static_cast<uint32_t>(text.size() + 1)) != nullptr;
}

std::optional<int32_t> IntOf(APRDATA* record, uint16_t tag) {
    void* p = ALgetextdata(record, tag);
    if (p == nullptr)
        return std::nullopt;
    int32_t value;
    memcpy(&value, p, sizeof value);
    return value;
}

// A text value of a record, up to its NUL and never past the record's end.
std::string_view TextIn(const APRDATA& record, const void* value) {
    const char* p = static_cast<const char*>(value);
    const char* end = reinterpret_cast<const char*>(record.data) + RecordLength(record);
    if (p < reinterpret_cast<const char*>(record.data) || p >= end)
        return {};
    return std::string_view(p, strnlen(p, static_cast<size_t>(end - p)));
}

// An answer gathered over several records.
struct Answer {
    APRLIST* list = nullptr;
    Answer() = default;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer() {
        if (list != nullptr)
            ALdelaprlist(list);
    }
    std::optional<int32_t> Int(uint16_t tag) const {
        void* p = ALgetextlist(list, tag);
        if (p == nullptr)
            return std::nullopt;
        int32_t value;
        memcpy(&value, p, sizeof value);
        return value;
    }
    // The node that holds the value, for the bound of its text.
    std::string_view Text(const void* value) const {
        const unsigned char* p = static_cast<const unsigned char*>(value);
        for (const APRLIST* node = list; node != nullptr; node = node->next) {
            if (p >= node->record && p < node->record + node->size) {
                const char* text = reinterpret_cast<const char*>(p);
                return std::string_view(text, strnlen(text, static_cast<size_t>(node->record + node->size - p)));
            }
        }
        return {};
    }
    int Count(uint16_t tag) const {
        APRLISTITER iter;
        return ALallgetextlist_init(list, tag, &iter);
    }
};

// Results of Gather: 0, or which step failed.
enum class GatherResult { kOk, kAppendFailed, kReceiveFailed };

// Appends the first record and receives the next while the last one's contflg is not 0.
GatherResult Gather(int socket, APRDATA* first, Answer* answer) {
    APRDATA* record = first;
    for (;;) {
        if (ALaddaprlist(&answer->list, record) != 0)
            return GatherResult::kAppendFailed;
        if (RecordContflg(*record) == 0)
            return GatherResult::kOk;
        if (RecvSvr(record, socket) != kRecvOk)
            return GatherResult::kReceiveFailed;
    }
}

// The errcodes of one exchange whose answer may span several records, in the order checked.
struct ExchangeCodes {
    jint send;
    jint receive;
    jint kind;
    jint append;
    jint later_receive;
};

// Sends the request, receives its answer of `kind` and gathers all its records; 0 or the errcode.
jint Exchange(int socket, APRDATA* record, uint16_t kind, const ExchangeCodes& codes, Answer* answer) {
    if (SendSvr(*record, socket) != kSendOk)
        return codes.send;
    if (RecvSvr(record, socket) != kRecvOk)
        return codes.receive;
    if (RecordKind(*record) != kind)
        return codes.kind;
    GatherResult gathered = Gather(socket, record, answer);
    if (gathered == GatherResult::kAppendFailed)
        return codes.append;
    if (gathered == GatherResult::kReceiveFailed)
        return codes.later_receive;
    return 0;
}

// A socket connected to the service on the host, registered as the relay's; -1 with the errcode.
int ConnectService(const char* host, jint* errcode) {
    struct addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    if (host[0] == '\0' || getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
        *errcode = kErrHostUnknown;
        return -1;
    }
    std::optional<uint16_t> port = qv::platform::ServicePort(QVSHRSV_SERVICE);
    if (!port) {
        freeaddrinfo(found);
        *errcode = kErrNoService;
        return -1;
    }
    struct sockaddr_in address;
    memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    address.sin_port = htons(*port);
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        *errcode = kErrNoConnection;
        return -1;
    }
    int rc;
    do {
        rc = ::connect(socket, reinterpret_cast<struct sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(socket);
        *errcode = kErrNoConnection;
        return -1;
    }
    RegisterSocket(socket);
    return socket;
}

// ----- one method's frame: trace name, errcode, result -----

class Call {
public:
    Call(JNIEnv* env, jobject object, std::string function) : object_(env, object), function_(std::move(function)) {
        TraceWrite(3, function_, kTraceEnter, 0);
    }
    JavaObject& object() { return object_; }
    jint Fail(jint errcode) {
        object_.Set("errcode", errcode);
        TraceWrite(1, function_, kTraceFailure, errcode);
        return kFailure;
    }
    jobjectArray FailNull(jint errcode) {
        Fail(errcode);
        return nullptr;
    }
    jint Succeed(jint result = 0) {
        object_.Set("errcode", 0);
        TraceWrite(3, function_, kTraceLeave, result);
        return result;
    }

private:
    JavaObject object_;
    std::string function_;
};

// The end of a method whose outcome is the server's result code: 0 succeeds; any other code is the
// errcode; an answer without one fails with errcode 0.
jint SucceedOnResult(Call& call, APRDATA* answer) {
    std::optional<int32_t> result = IntOf(answer, AP_TAG_RESULT);
    if (!result)
        return call.Fail(0);
    if (*result != 0)
        return call.Fail(*result);
    return call.Succeed();
}

std::string Named(const char* function, JNIEnv* env, jstring id) {
    Utf text(env, id);
    return std::string(function) + "[ID=" + text.c_str() + "]";
}

// The connection of a handle argument; -1 for 0 and for any number the relay did not open.
int Connection(jint handle) {
    return handle != 0 && IsOurSocket(handle) ? handle : -1;
}

// A result file that is deleted unless the fetch succeeds with data.
class ResultFile {
public:
    explicit ResultFile(std::string path) : path_(std::move(path)) {}
    ~ResultFile() { Discard(); }
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;
    bool Open() {
        file_ = fopen(path_.c_str(), "wb");
        return file_ != nullptr;
    }
    bool Write(const void* data, size_t size) { return size == 0 || fwrite(data, 1, size, file_) == size; }
    // Closes and keeps the file; false on a write failure at the close.
    bool Keep() {
        bool ok = fclose(file_) == 0;
        file_ = nullptr;
        kept_ = ok;
        return ok;
    }
    void Discard() {
        if (file_ != nullptr)
            fclose(file_);
        file_ = nullptr;
        if (!kept_)
            unlink(path_.c_str());
        kept_ = true;
    }

private:
    std::string path_;
    FILE* file_ = nullptr;
    bool kept_ = false;
};

// Writes every 0x8228 value of the record: the whole piece of a record flagged 0x10, otherwise
// each text up to its NUL. -1 on a write failure, else the number of values.
int WriteResultText(APRDATA* record, ResultFile* file) {
    APRITER iter;
    int count = ALallgetextdata_init(record, AP_TAG_RESULTTEXT, &iter);
    if (count <= 0)
        return 0;
    if ((RecordContflg(*record) & AP_CONTFLG_CONTINUES) != 0) {
        size_t size = RecordLength(*record) - kResultPieceOffset;
        return file->Write(record->data + kResultPieceOffset, size) ? 1 : -1;
    }
    for (void* value; (value = ALallgetextdata(record, nullptr, &iter)) != nullptr;) {
        std::string_view text = TextIn(*record, value);
        if (!file->Write(text.data(), text.size()))
            return -1;
    }
    return count;
}

} // namespace

} // namespace qv::relay

using namespace qv::relay;

// connect: errcode AR_WSAStartup's negative result; 11 host unknown, 12 no service, 13 no
// connection; Qv_ShrStartServInet's negative result; 1 user not convertible; SendSvr's or
// RecvSvr's code; 2 wrong kind; 0 result code missing; the server's result code; 4 pid; 5 OS type.
extern "C" JNIEXPORT jint JNICALL Java_com_talvern_bfqx_bfvexl_audittrail_commons_communication_jni_SeekBridge_connect(
    JNIEnv* env, jobject self, jint, jstring host, jstring, jstring user, jstring trace_id) {
    Call call(env, self, Named("connect", env, trace_id));
    int started = AR_WSAStartup();
    if (started < 0)
        return call.Fail(started);
    jint errcode = 0;
    int socket;
    {
        Utf host_text(env, host);
        socket = ConnectService(host_text.c_str(), &errcode);
    }
    if (socket < 0)
        return call.Fail(errcode);
    auto fail = [&](jint code) {
        CloseSocket(socket);
        return call.Fail(code);
    };
    int shared = Qv_ShrStartServInet(socket, kRetrievalProgram, 0);
    if (shared < 0)
        return fail(shared);
    std::optional<std::string> user_text = Utf16ToAnsi(Utf16Of(env, user));
    if (!user_text)
        return fail(1);
    auto request = NewRecord(AP_KIND_ANCONREQ, AP_SENDER_RELAY);
    if (!PutText(request.get(), AP_TAG_USERNAME, *user_text))
        return fail(1);
    int sent = SendSvr(*request, socket);
    if (sent != kSendOk)
        return fail(sent);
    int received = RecvSvr(request.get(), socket);
    if (received != kRecvOk)
        return fail(received);
    APRDATA* answer = request.get();
    if (RecordKind(*answer) != AP_KIND_ANCONRSP)
        return fail(2);
    std::optional<int32_t> result = IntOf(answer, AP_TAG_RESULT);
    if (!result)
        return fail(0);
    if (*result != 0)
        return fail(*result);
    std::optional<int32_t> pid = IntOf(answer, AP_TAG_PID);
    if (!pid || *pid < 1)
        return fail(4);
    std::optional<int32_t> ostype = IntOf(answer, AP_TAG_OSTYPE);
    if (!ostype || *ostype == 0)
        return fail(5);
    call.object().Set("handle", socket);
    call.object().Set("psid", *pid);
    call.object().Set("ostype", *ostype);
    return call.Succeed();
}

// disconnect: handle 0 is success without a request; an unknown handle 1; SendSvr's code; 2
// receive failed; 3 wrong kind; 4 the socket library could not be stopped. The trace is closed on
// every path. Past the handle check the connection ends on every path: its socket is closed and
// forgotten and the handle and pid fields are cleared, so neither a descriptor is left behind by a
// failed stop nor can the handle later name a descriptor that the number was given to again.
extern "C" JNIEXPORT jint JNICALL
Java_com_talvern_bfqx_bfvexl_audittrail_commons_communication_jni_SeekBridge_disconnect(JNIEnv* env, jobject self,
                                                                                        jint handle, jint, jint,
                                                                                        jstring trace_id) {
    jint result;
    {
        Call call(env, self, Named("disconnect", env, trace_id));
        int socket = Connection(handle);
        if (handle == 0) {
            result = call.Succeed();
        } else if (socket < 0) {
            result = call.Fail(1);
        } else {
            auto request = NewRecord(AP_KIND_ANSTPREQ, AP_SENDER_RELAY);
            jint failed = 0;
            int sent = SendSvr(*request, socket);
            if (sent != kSendOk)
                failed = sent;
            else if (RecvSvr(request.get(), socket) != kRecvOk)
                failed = 2;
            else if (RecordKind(*request) != AP_KIND_ANSTPRSP)
                failed = 3;
            CloseSocket(socket);
            call.object().Set("handle", 0);
            call.object().Set("psid", 0);
            bool stopped = AR_WSACleanup() == 0;
            if (failed != 0)
                result = call.Fail(failed);
            else if (!stopped)
                result = call.Fail(4);
            else
                result = call.Succeed();
        }
    }
    TraceClose();
    return result;
}

// getDefinitionInfo: 1 handle; 2 send; 3 receive; 4 wrong kind; 5 gathering; 6 a later receive;
// 7 result code or count missing, or a count outside the definitions present; the server's result
// code; 9 a definition field missing.
extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_talvern_bfqx_bfvexl_audittrail_commons_communication_jni_SeekBridge_getDefinitionInfo(JNIEnv* env,
                                                                                               jobject self,
                                                                                               jint handle) {
    Call call(env, self, "getDefInfo");
    int socket = Connection(handle);
    if (socket < 0)
        return call.FailNull(1);
    auto record = NewRecord(AP_KIND_ANFILREQ, AP_SENDER_RELAY);
    Answer answer;
    if (jint failed = Exchange(socket, record.get(), AP_KIND_ANFILRSP, {2, 3, 4, 5, 6}, &answer))
        return call.FailNull(failed);
    std::optional<int32_t> result = answer.Int(AP_TAG_RESULT);
    if (!result)
        return call.FailNull(7);
    if (*result != 0)
        return call.FailNull(*result);
    std::optional<int32_t> count = answer.Int(AP_TAG_ITEMCOUNT);
    if (!count || *count < 0 || *count > answer.Count(qv::ezr::apkind::kItemFields[0].tag))
        return call.FailNull(7);
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(*count) * AP_ITEMDEF_FIELDS + 1);
    texts.push_back(std::to_string(*count));
    APRLISTITER iters[AP_ITEMDEF_FIELDS];
    for (int f = 0; f < AP_ITEMDEF_FIELDS; ++f)
        ALallgetextlist_init(answer.list, qv::ezr::apkind::kItemFields[f].tag, &iters[f]);
    for (int32_t d = 0; d < *count; ++d) {
        for (int f = 0; f < AP_ITEMDEF_FIELDS; ++f) {
            void* value = ALallgetextlist(answer.list, nullptr, &iters[f]);
            if (value == nullptr)
                return call.FailNull(9);
            texts.emplace_back(answer.Text(value));
        }
    }
    jobjectArray array = NewStringArray(env, texts);
    if (array == nullptr)
        return nullptr; // the JVM's own exception is pending
    call.Succeed();
    return array;
}

// getDirectoryInfo: 1 handle or a directory the code page cannot hold; 3 send; 4 receive; 5 wrong
// kind; 6 gathering; 7 a later receive; 8 result code missing; 2 result code 2; 9 another result
// code; 10 count missing or outside the names present; 11 a name missing.
extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_talvern_bfqx_bfvexl_audittrail_commons_communication_jni_SeekBridge_getDirectoryInfo(JNIEnv* env, jobject self,
                                                                                              jint handle,
                                                                                              jstring directory) {
    Call call(env, self, "getDirectoryInfo");
    int socket = Connection(handle);
    if (socket < 0)
        return call.FailNull(1);
    std::optional<std::string> folder = Utf16ToAnsi(Utf16Of(env, directory));
    if (!folder)
        return call.FailNull(1);
    auto record = NewRecord(AP_KIND_SEDRGETREQ, AP_SENDER_RELAY);
    if (!PutText(record.get(), AP_TAG_DIRNAME, *folder))
        return call.FailNull(1);
    Answer answer;
    if (jint failed = Exchange(socket, record.get(), AP_KIND_SEDRGETRSP, {3, 4, 5, 6, 7}, &answer))
        return call.FailNull(failed);
    std::optional<int32_t> result = answer.Int(AP_TAG_RESULT);
    if (!result)
        return call.FailNull(8);
    if (*result == AP_RESULT_FAILED)
        return call.FailNull(2);
    if (*result != 0)
        return call.FailNull(9);
    std::optional<int32_t> count = answer.Int(AP_TAG_DIRCOUNT);
    if (!count || *count < 0 || *count > answer.Count(AP_TAG_DIRNAME))
        return call.FailNull(10);
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(*count));
    APRLISTITER iter;
    ALallgetextlist_init(answer.list, AP_TAG_DIRNAME, &iter);
    for (int32_t i = 0; i < *count; ++i) {
        void* value = ALallgetextlist(answer.list, nullptr, &iter);
        if (value == nullptr)
            return call.FailNull(11);
        names.emplace_back(answer.Text(value));
    }
    jobjectArray array = NewStringArray(env, names);
    if (array == nullptr)
        return nullptr;
    call.Succeed();
    return array;
}

// logSearch: 1 handle; 2 no pairs, an odd count, a bad tag, or a value that cannot be converted or
// would not fit into an empty record (all checked before anything is sent); 3 send; RecvSvr's code;
// 4 wrong kind; 0 result code missing; the server's result code.
extern "C" JNIEXPORT jint JNICALL
Java_com_talvern_bfqx_bfvexl_audittrail_commons_communication_jni_SeekBridge_logSearch(JNIEnv* env, jobject self,
                                                                                       jint handle, jobjectArray pairs,
                                                                                       jstring trace_id) {
    Call call(env, self, Named("logSearch", env, trace_id));
    int socket = Connection(handle);
    if (socket < 0)
        return call.Fail(1);
    jsize length = pairs != nullptr ? env->GetArrayLength(pairs) : 0;
    if (length == 0 || length % 2 != 0)
        return call.Fail(2);
    std::vector<ConditionItem> items;
    for (jsize i = 0; i < length; i += 2) {
        jstring tag_text = static_cast<jstring>(env->GetObjectArrayElement(pairs, i));
        jstring value_text = static_cast<jstring>(env->GetObjectArrayElement(pairs, i + 1));
        std::optional<uint16_t> tag;
        {
            Utf tag_utf(env, tag_text);
            if (!tag_utf.null())
                tag = ParseTag(tag_utf.c_str());
        }
        ConditionItem item;
        bool ok = tag.has_value();
        if (ok) {
            item.tag = *tag;
            if (*tag == AP_TAG_SEARCHDIR) {
                std::optional<std::string> folder = Utf16ToAnsi(Utf16Of(env, value_text));
                ok = folder.has_value();
                if (ok)
                    item.value.assign(folder->c_str(), folder->size() + 1);
            } else if ((*tag & kTextTagBit) != 0) {
                Utf value(env, value_text);
                item.value.assign(value.c_str(), strlen(value.c_str()) + 1);
            } else {
                Utf value(env, value_text);
                int32_t number = ParseConditionInt(value.c_str());
                item.value.assign(reinterpret_cast<const char*>(&number), sizeof number);
            }
        }
        if (tag_text != nullptr)
            env->DeleteLocalRef(tag_text);
        if (value_text != nullptr)
            env->DeleteLocalRef(value_text);
        if (!ok || !FitsEmptyRecord(item))
            return call.Fail(2);
        items.push_back(std::move(item));
    }
    auto record = NewRecord(AP_KIND_SESTRREQ, AP_SENDER_RELAY_SEARCH);
    for (const ConditionItem& item : items) {
        if (SetSendConditionData(record.get(), item))
            continue;
        SetRecordContflg(record.get(), AP_CONT_CONT);
        if (SendSvr(*record, socket) != kSendOk)
            return call.Fail(3);
        ALinitaprdata(record.get(), AP_KIND_SESTRREQ, AP_SENDER_RELAY_SEARCH);
        SetSendConditionData(record.get(), item); // fits: checked against an empty record above
    }
    SetRecordContflg(record.get(), AP_CONT_SINGLE);
    if (SendSvr(*record, socket) != kSendOk)
        return call.Fail(3);
    int received = RecvSvr(record.get(), socket);
    if (received != kRecvOk)
        return call.Fail(received);
    if (RecordKind(*record) != AP_KIND_SESTRRSP)
        return call.Fail(4);
    return SucceedOnResult(call, record.get());
}

// recvResponse: 1 handle; 2 send; RecvSvr's code; 3 wrong kind; errno when the file cannot be
// opened (or written); 4 result code missing or not 0; 7 a continued record after the first without
// data, or the more flag missing; 5 size missing. Every failure after the open deletes the file.
extern "C" JNIEXPORT jint JNICALL
Java_com_talvern_bfqx_bfvexl_audittrail_commons_communication_jni_SeekBridge_recvResponse(JNIEnv* env, jobject self,
                                                                                          jint handle,
                                                                                          jstring file_name, jint lines,
                                                                                          jstring trace_id) {
    Call call(env, self, Named("recvResponse", env, trace_id));
    int socket = Connection(handle);
    if (socket < 0)
        return call.Fail(1);
    auto record = NewRecord(AP_KIND_SERESREQ, AP_SENDER_RELAY_SEARCH);
    PutInt(record.get(), AP_TAG_LINECOUNT, lines);
    if (SendSvr(*record, socket) != kSendOk)
        return call.Fail(2);
    int received = RecvSvr(record.get(), socket);
    if (received != kRecvOk)
        return call.Fail(received);
    if (RecordKind(*record) != AP_KIND_SERESRSP)
        return call.Fail(3);
    std::string path;
    {
        Utf name(env, file_name);
        path = name.c_str();
    }
    ResultFile file(path);
    if (!file.Open())
        return call.Fail(errno);
    std::optional<int32_t> result = IntOf(record.get(), AP_TAG_RESULT);
    if (!result || *result != 0)
        return call.Fail(4);
    bool continued = false;
    bool first = true;
    while (RecordContflg(*record) != 0) {
        continued = true;
        std::optional<int32_t> size = IntOf(record.get(), AP_TAG_RESULTSIZE);
        if (size && *size == 0) {
            // Nothing to read after all: the rest of the answer is read and dropped, so that the
            // next request starts on a record boundary.
            while (RecordContflg(*record) != 0) {
                received = RecvSvr(record.get(), socket);
                if (received != kRecvOk)
                    return call.Fail(received);
            }
            std::optional<int32_t> more = IntOf(record.get(), AP_TAG_MORERESULTS);
            if (!more)
                return call.Fail(7);
            call.object().Set("contflg", *more);
            if (!file.Keep())
                return call.Fail(errno);
            return call.Succeed();
        }
        int written = WriteResultText(record.get(), &file);
        if (written < 0)
            return call.Fail(errno);
        // The server sends the first record without data when the first field does not fit
        // behind the result code and size: only a later continued record must carry text.
        if (written == 0 && !first)
            return call.Fail(7);
        first = false;
        received = RecvSvr(record.get(), socket);
        if (received != kRecvOk)
            return call.Fail(received);
    }
    std::optional<int32_t> more = IntOf(record.get(), AP_TAG_MORERESULTS);
    if (!more)
        return call.Fail(7);
    call.object().Set("contflg", *more);
    if (!continued) {
        std::optional<int32_t> size = IntOf(record.get(), AP_TAG_RESULTSIZE);
        if (!size)
            return call.Fail(5);
        if (*size == 0) {
            file.Discard(); // a status answer: no result file
            return call.Succeed();
        }
    }
    if (WriteResultText(record.get(), &file) < 0 || !file.Keep())
        return call.Fail(errno);
    return call.Succeed();
}

// logSearchCancel: handle 0 (or unknown) gives 1 and errcode 1; 2 send; 3 receive; 4 wrong kind;
// 0 result code missing; the server's result code.
extern "C" JNIEXPORT jint JNICALL
Java_com_talvern_bfqx_bfvexl_audittrail_commons_communication_jni_SeekBridge_logSearchCancel(JNIEnv* env, jobject self,
                                                                                             jint handle,
                                                                                             jstring trace_id) {
    Call call(env, self, Named("logSearchCancel", env, trace_id));
    int socket = Connection(handle);
    if (socket < 0) {
        call.Fail(1);
        return 1;
    }
    auto record = NewRecord(AP_KIND_SESUSREQ, AP_SENDER_RELAY_SEARCH);
    if (SendSvr(*record, socket) != kSendOk)
        return call.Fail(2);
    if (RecvSvr(record.get(), socket) != kRecvOk)
        return call.Fail(3);
    if (RecordKind(*record) != AP_KIND_SESUSRSP)
        return call.Fail(4);
    return SucceedOnResult(call, record.get());
}

// The console's file and lock methods have nothing to do here.
extern "C" JNIEXPORT jint JNICALL Java_com_talvern_bfqx_bfvexl_audittrail_commons_communication_jni_SeekBridge_sendFile(
    JNIEnv*, jobject, jint, jstring, jint, jint) {
    return 0;
}
extern "C" JNIEXPORT jint JNICALL Java_com_talvern_bfqx_bfvexl_audittrail_commons_communication_jni_SeekBridge_getFile(
    JNIEnv*, jobject, jint, jstring, jint, jint) {
    return 0;
}
extern "C" JNIEXPORT jint JNICALL
Java_com_talvern_bfqx_bfvexl_audittrail_commons_communication_jni_SeekBridge_setUserRock(JNIEnv*, jobject, jint, jint,
                                                                                         jstring, jstring, jstring,
                                                                                         jint) {
    return 0;
}
extern "C" JNIEXPORT jint JNICALL
Java_com_talvern_bfqx_bfvexl_audittrail_commons_communication_jni_SeekBridge_setUserUnrock(JNIEnv*, jobject, jint, jint,
                                                                                           jstring, jstring, jstring,
                                                                                           jint) {
    return 0;
}
