/*
 * Emulates registry calls over one text file below the machine root. Queries read a shared,
 * immutable Snapshot of the parsed file; changes take WriteLock, copy the snapshot through Load,
 * edit the copy and write it back with Save. Keys are stored flat under their full paths, so the
 * tree exists only as path prefixes, and FullPath gives hive and key the one form that lookups
 * compare. Names compare without ASCII letter case but keep their stored spelling. Values hold raw
 * bytes, which ParseData and FormatData convert from and to the file's text.
 */
#include "registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "machine_root.h"

namespace qv::platform {
namespace {

constexpr const char* kRegistryFile = "registry.txt";
constexpr const char* kRegistryLock = "registry.lock";

// An empty name is the key's default value, written as @ in the file.
struct StoredValue {
    std::string name;
    RegValue value;
};

// Values keep the order of the file; lookups stop at the first match, so an earlier duplicate
// hides a later one.
struct StoredKey {
    std::string path; // hive included, as written
    std::vector<StoredValue> values;
};

using Registry = std::vector<StoredKey>;

// Only a to z change, whatever the process locale; bytes above 0x7F must match exactly.
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) {
            return false;
        }
    }
    return true;
}

// "HKEY_LOCAL_MACHINE\A\B" from a hive and a key written with or without doubled or end separators.
std::string FullPath(RegHive hive, std::string_view key) {
    std::string path = hive == RegHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
    std::string part;
    for (char c : key) {
        if (c == '\\') {
            if (!part.empty()) {
                path += '\\';
                path += part;
                part.clear();
            }
        } else {
            part += c;
        }
    }
    if (!part.empty()) {
        path += '\\';
        path += part;
    }
    return path;
}

// Normalises a hive written as HKLM / HKCU in the file to its full name.
std::string NormaliseStoredPath(std::string path) {
    // Without a separator cut is npos, so the whole path is taken as the hive and rest is empty.
    size_t cut = path.find('\\');
    std::string_view hive = std::string_view(path).substr(0, cut);
    std::string rest = cut == std::string::npos ? "" : path.substr(cut + 1);
    if (EqualNoCase(hive, "HKLM") || EqualNoCase(hive, "HKEY_LOCAL_MACHINE")) {
        return FullPath(RegHive::LocalMachine, rest);
    }
    if (EqualNoCase(hive, "HKCU") || EqualNoCase(hive, "HKEY_CURRENT_USER")) {
        return FullPath(RegHive::CurrentUser, rest);
    }
    // An unknown hive is kept as written, so Save writes it back even though no RegHive leads to
    // it.
    return path;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = AsciiUpper(c);
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Splits at the first colon only, so the data may hold more of them: "sz:C:\x" gives C:\x. The
// result is written only after the whole text has parsed.
bool ParseData(std::string_view text, RegValue* out) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view type = text.substr(0, colon);
    std::string_view data = text.substr(colon + 1);
    if (EqualNoCase(type, "sz")) {
        *out = RegValue::Sz(data);
    } else if (EqualNoCase(type, "expand_sz")) {
        *out = RegValue::ExpandSz(data);
    } else if (EqualNoCase(type, "dword")) {
        uint32_t number = 0;
        // Eight hex digits fill 32 bits exactly, so the limit keeps number from overflowing;
        // shorter text is accepted, and "10" gives 16.
        if (data.empty() || data.size() > 8)
            return false;
        for (char c : data) {
            int d = HexDigit(c);
            if (d < 0)
                return false;
            number = number * 16 + static_cast<uint32_t>(d);
        }
        *out = RegValue::Dword(number);
    } else if (EqualNoCase(type, "hex")) {
        std::string bytes;
        size_t i = 0;
        while (i < data.size()) {
            // Each byte needs two digits, while the comma behind it is optional: "0a,ff" and
            // "0aff" both give 0A FF. Empty data gives an empty value.
            if (i + 1 >= data.size() || HexDigit(data[i]) < 0 || HexDigit(data[i + 1]) < 0)
                return false;
            bytes += static_cast<char>(HexDigit(data[i]) * 16 + HexDigit(data[i + 1]));
            i += 2;
            if (i < data.size() && data[i] == ',')
                ++i;
        }
        *out = RegValue::Binary(bytes);
    } else {
        return false;
    }
    return true;
}

// Lines that do not parse are skipped, so one bad hand-written line does not hide the others.
Registry Parse(const std::string& path) {
    Registry registry;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // The last bracket closes the path, so a key name may itself contain one; end is 1 for
            // "[]", which names nothing and is skipped.
            size_t end = line.rfind(']');
            if (end == std::string::npos || end < 2)
                continue;
            registry.push_back({NormaliseStoredPath(line.substr(1, end - 1)), {}});
            continue;
        }
        // A value line before the first key belongs to no key.
        if (registry.empty())
            continue;
        std::string name;
        size_t rest = 0;
        if (line[0] == '@') {
            rest = 1;
        } else if (line[0] == '"') {
            // There is no escape for a quote, so the name ends at the next one; RegSetValue
            // refuses names with quotes for this reason.
            size_t close = line.find('"', 1);
            if (close == std::string::npos)
                continue;
            name = line.substr(1, close - 1);
            rest = close + 1;
        } else {
            continue;
        }
        if (rest >= line.size() || line[rest] != '=')
            continue;
        RegValue value;
        if (!ParseData(std::string_view(line).substr(rest + 1), &value))
            continue;
        registry.back().values.push_back({name, value});
    }
    return registry;
}

// The parsed file, kept while the file stays the same (path, inode, size and modification time),
// so that frequent readers (the code page of every string walk) cost one stat, not a parse. File
// times are coarse, so a file changed within the last kRacySeconds is always parsed again (a
// rewrite within one clock tick could otherwise keep the same stat).
constexpr time_t kRacySeconds = 2;

// Callers share ownership of a registry that no one changes, so a snapshot in use stays valid
// while another thread replaces the cached one.
std::shared_ptr<const Registry> Snapshot() {
    struct Cache {
        std::mutex lock;
        std::string path;
        struct stat st {};
        bool valid = false;
        std::shared_ptr<const Registry> registry;
    };
    static Cache cache;
    std::string path = RegistryFilePath();
    // Taken before the parse: if the file is replaced in between, the cache keeps the older stat,
    // and the next call sees a difference and parses again.
    struct stat st {};
    // A missing file reads as an empty registry, which lets the first write start from nothing.
    if (stat(path.c_str(), &st) != 0)
        return std::make_shared<const Registry>();
    std::lock_guard<std::mutex> guard(cache.lock);
    // The age is in whole seconds: a file time of 99 at time 100 gives 1 and a fresh parse, at
    // time 101 it gives 2 and the cache may serve. A file time in the future gives a negative age
    // and is parsed too.
    if (time(nullptr) - st.st_mtim.tv_sec < kRacySeconds) {
        cache.valid = false;
        return std::make_shared<const Registry>(Parse(path));
    }
    // Save puts a newly created file in place, so the inode differs from that of the file it
    // replaced even when the size is equal.
    if (!cache.valid || cache.path != path || cache.st.st_ino != st.st_ino || cache.st.st_dev != st.st_dev ||
        cache.st.st_size != st.st_size || cache.st.st_mtim.tv_sec != st.st_mtim.tv_sec ||
        cache.st.st_mtim.tv_nsec != st.st_mtim.tv_nsec) {
        cache.registry = std::make_shared<const Registry>(Parse(path));
        cache.path = path;
        cache.st = st;
        cache.valid = true;
    }
    return cache.registry;
}

// A copy to change (writers).
Registry Load() {
    return *Snapshot();
}

std::string FormatData(const RegValue& value) {
    static const char* kHex = "0123456789abcdef";
    switch (value.type) {
    case kRegSz:
        return "sz:" + value.data;
    case kRegExpandSz:
        return "expand_sz:" + value.data;
    case kRegDword: {
        char text[16];
        // Padded to eight digits, the most that ParseData accepts: 255 becomes dword:000000ff.
        std::snprintf(text, sizeof text, "dword:%08x", value.AsDword());
        return text;
    }
    default: {
        std::string out = "hex:";
        for (size_t i = 0; i < value.data.size(); ++i) {
            if (i > 0)
                out += ',';
            // Without the unsigned type, a byte above 0x7F could be negative and index outside
            // kHex; 0xAF gives digits 10 and 15, "af".
            auto byte = static_cast<unsigned char>(value.data[i]);
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
        return out;
    }
    }
}

int Save(const Registry& registry) {
    std::ostringstream text;
    for (const StoredKey& key : registry) {
        text << '[' << key.path << "]\n";
        for (const StoredValue& v : key.values) {
            std::string line = (v.name.empty() ? std::string("@") : '"' + v.name + '"') + '=' + FormatData(v.value);
            // The reader drops one CR before a line's end (a file edited on Windows); a text value
            // read with a CR at its end keeps it only when one more CR stands before the LF.
            if (line.back() == '\r')
                line += '\r';
            text << line << '\n';
        }
        text << '\n';
    }
    std::string path = RegistryFilePath();
    // The process id keeps the temporary files of different processes apart, and the shared folder
    // keeps the rename within one filesystem.
    std::string temp = path + ".tmp." + std::to_string(getpid());
    std::string content = text.str();
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr)
        return kRegErrorWriteFault;
    bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // fclose stands on the left so that it runs even after a short write; its result counts
    // because buffered bytes may fail only at the close.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        // The old registry file is still in place here, so a failed save loses only the new
        // change.
        std::remove(temp.c_str());
        return kRegErrorWriteFault;
    }
    return 0;
}

// Serialises writers of all processes sharing the machine root; readers need no lock because the
// file is only ever replaced whole.
class WriteLock {
public:
    // The lock has a file of its own because Save replaces the registry file, and a lock on that
    // would stay with the replaced inode. Each instance opens its own descriptor, so flock also
    // holds back other threads of this process.
    WriteLock() : fd_(open(MachinePath(kRegistryLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    ~WriteLock() {
        if (fd_ >= 0)
            close(fd_);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int fd_;
};

const StoredKey* FindKey(const Registry& registry, std::string_view path) {
    for (const StoredKey& key : registry) {
        if (EqualNoCase(key.path, path))
            return &key;
    }
    return nullptr;
}

// The pointer goes into the vector and is good only until keys are added or removed.
StoredKey* FindKey(Registry& registry, std::string_view path) {
    for (StoredKey& key : registry) {
        if (EqualNoCase(key.path, path))
            return &key;
    }
    return nullptr;
}

// The separator test keeps siblings apart: A\BC is not below A\B, because C follows the prefix. A
// path is not below itself.
bool IsBelow(std::string_view path, std::string_view parent) {
    return path.size() > parent.size() && path[parent.size()] == '\\' &&
           EqualNoCase(path.substr(0, parent.size()), parent);
}

StoredKey& EnsureKey(Registry& registry, std::string_view path) {
    // Keys above it first, so that the file lists parents before children as an export does.
    size_t cut = path.find('\\');
    while (cut != std::string_view::npos) {
        cut = path.find('\\', cut + 1);
        std::string_view parent = path.substr(0, cut);
        // For HKEY_LOCAL_MACHINE\A\B the first round adds HKEY_LOCAL_MACHINE\A; in the last,
        // parent is the whole path, which the size test leaves to the code below. The hive alone
        // gets no entry.
        if (parent.size() < path.size() && FindKey(registry, parent) == nullptr) {
            registry.push_back({std::string(parent), {}});
        }
    }
    if (StoredKey* key = FindKey(registry, path))
        return *key;
    registry.push_back({std::string(path), {}});
    // The reference lasts until the next key is added, so callers must finish with it first.
    return registry.back();
}

// Refuses text with a line break, which would split the entry in the file, and a dword that is not
// the four bytes AsDword needs.
bool Storable(const RegValue& value) {
    if (value.type == kRegSz || value.type == kRegExpandSz) {
        return value.data.find_first_of("\r\n", 0) == std::string::npos && value.data.find('\0') == std::string::npos;
    }
    if (value.type == kRegDword)
        return value.data.size() == 4;
    return value.type == kRegBinary;
}

} // namespace

RegValue RegValue::Dword(uint32_t value) {
    std::string bytes(4, '\0');
    // Lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return {kRegDword, bytes};
}

uint32_t RegValue::AsDword() const {
    if (data.size() != 4)
        return 0;
    uint32_t value = 0;
    // Starts at the highest byte to undo Dword; the cast keeps a byte above 0x7F from setting the
    // upper bits through its sign.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

std::string RegistryFilePath() {
    return MachinePath(kRegistryFile);
}

// A missing key and a missing value give the same error. A null out only tests for the value, and
// out is left alone on failure.
int RegQueryValue(RegHive hive, std::string_view key, std::string_view name, RegValue* out) {
    std::shared_ptr<const Registry> registry = Snapshot();
    const StoredKey* stored = FindKey(*registry, FullPath(hive, key));
    if (stored == nullptr)
        return kRegErrorFileNotFound;
    for (const StoredValue& v : stored->values) {
        if (EqualNoCase(v.name, name)) {
            if (out != nullptr)
                *out = v.value;
            return 0;
        }
    }
    return kRegErrorFileNotFound;
}

int RegQueryValueBounded(RegHive hive, std::string_view key, std::string_view name, size_t max_bytes, RegValue* out) {
    RegValue value;
    int rc = RegQueryValue(hive, key, name, &value);
    if (rc != 0)
        return rc;
    // Text needs one byte more for the terminating NUL, which data does not hold: "6.1" needs 4,
    // so a limit of 3 gives kRegErrorMoreData.
    size_t needed = value.data.size() + ((value.type == kRegSz || value.type == kRegExpandSz) ? 1 : 0);
    if (needed > max_bytes)
        return kRegErrorMoreData;
    if (out != nullptr)
        *out = value;
    return 0;
}

bool RegKeyExists(RegHive hive, std::string_view key) {
    std::shared_ptr<const Registry> registry = Snapshot();
    std::string path = FullPath(hive, key);
    for (const StoredKey& k : *registry) {
        // A key also exists when only something below it is listed, as a hand-written file may
        // name A\B without A.
        if (EqualNoCase(k.path, path) || IsBelow(k.path, path))
            return true;
    }
    return false;
}

// Expandable text comes back as stored, with its %NAME% parts still in it; any other type gives
// nullopt.
std::optional<std::string> RegQueryString(RegHive hive, std::string_view key, std::string_view name) {
    RegValue value;
    if (RegQueryValue(hive, key, name, &value) != 0 || (value.type != kRegSz && value.type != kRegExpandSz)) {
        return std::nullopt;
    }
    return value.data;
}

std::optional<uint32_t> RegQueryDword(RegHive hive, std::string_view key, std::string_view name) {
    RegValue value;
    if (RegQueryValue(hive, key, name, &value) != 0 || value.type != kRegDword)
        return std::nullopt;
    return value.AsDword();
}

std::optional<uint32_t> RegQueryNumberText(RegHive hive, std::string_view key, std::string_view name, int base,
                                           uint32_t max) {
    std::optional<std::string> text = RegQueryString(hive, key, name);
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    unsigned long value = std::strtoul(text->c_str(), &end, base);
    // Zero is also what strtoul returns without digits, so a stored 0 counts as no number. In base
    // 10 with a max of 100, "42" gives 42, while "42x" and "101" give nullopt.
    if (*end != '\0' || value == 0 || value > max)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

int RegCreateKey(RegHive hive, std::string_view key) {
    // Taken before Load, as in the other writers, so that reading, changing and saving are one
    // step among them; a lock taken later could let one writer overwrite another's change.
    WriteLock lock;
    Registry registry = Load();
    EnsureKey(registry, FullPath(hive, key));
    return Save(registry);
}

int RegSetValue(RegHive hive, std::string_view key, std::string_view name, const RegValue& value) {
    // Checked before anything is loaded, so a refused value or name leaves the file as it was.
    if (!Storable(value) || name.find_first_of("\"\r\n") != std::string_view::npos)
        return kRegErrorInvalidData;
    WriteLock lock;
    Registry registry = Load();
    StoredKey& stored = EnsureKey(registry, FullPath(hive, key));
    for (StoredValue& v : stored.values) {
        if (EqualNoCase(v.name, name)) {
            // Only the data and type change; the name keeps its first spelling and its place in
            // the key.
            v.value = value;
            return Save(registry);
        }
    }
    stored.values.push_back({std::string(name), value});
    return Save(registry);
}

int RegDeleteValue(RegHive hive, std::string_view key, std::string_view name) {
    WriteLock lock;
    Registry registry = Load();
    StoredKey* stored = FindKey(registry, FullPath(hive, key));
    if (stored == nullptr)
        return kRegErrorFileNotFound;
    for (auto it = stored->values.begin(); it != stored->values.end(); ++it) {
        if (EqualNoCase(it->name, name)) {
            stored->values.erase(it);
            // The erase has invalidated the iterator, so the loop must end here.
            return Save(registry);
        }
    }
    return kRegErrorFileNotFound;
}

int RegDeleteKey(RegHive hive, std::string_view key) {
    WriteLock lock;
    Registry registry = Load();
    std::string path = FullPath(hive, key);
    size_t before = registry.size();
    // Everything below the key goes with it, since entries left behind would still make
    // RegKeyExists report the key.
    std::erase_if(registry, [&](const StoredKey& k) { return EqualNoCase(k.path, path) || IsBelow(k.path, path); });
    // An unchanged count means that neither the key nor anything below it was listed, and the file
    // need not be written.
    if (registry.size() == before)
        return kRegErrorFileNotFound;
    return Save(registry);
}

std::vector<std::string> RegEnumKeys(RegHive hive, std::string_view key) {
    std::vector<std::string> names;
    std::string path = FullPath(hive, key);
    std::shared_ptr<const Registry> registry = Snapshot();
    for (const StoredKey& k : *registry) {
        if (!IsBelow(k.path, path))
            continue;
        // Cuts the path down to the next level: under HKEY_LOCAL_MACHINE\A, the stored
        // HKEY_LOCAL_MACHINE\A\B\C leaves B\C and then B.
        std::string rest = k.path.substr(path.size() + 1);
        rest = rest.substr(0, rest.find('\\'));
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || EqualNoCase(n, rest);
        // B and B\C both yield B, so a name is added once, in the spelling met first.
        if (!seen)
            names.push_back(rest);
    }
    return names;
}

std::vector<std::string> RegEnumValues(RegHive hive, std::string_view key) {
    std::vector<std::string> names;
    std::shared_ptr<const Registry> registry = Snapshot();
    // A missing key gives an empty list, just like a key without values; the default value is
    // listed as an empty name.
    if (const StoredKey* stored = FindKey(*registry, FullPath(hive, key))) {
        for (const StoredValue& v : stored->values)
            names.push_back(v.name);
    }
    return names;
}

std::string ExpandEnvironmentStrings(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t close = text[i] == '%' ? text.find('%', i + 1) : std::string_view::npos;
        // A "%" without a partner stays as text, and so does the first of "%%". Only one character
        // is copied, so the second may still open a name: "%%A%" gives "%" and then the value of
        // A.
        if (close == std::string_view::npos || close == i + 1) {
            out += text[i++];
            continue;
        }
        std::string name(text.substr(i + 1, close - i - 1));
        if (const char* value = std::getenv(name.c_str()); value != nullptr) {
            // The value is appended without another scan, so a "%" inside it stays as it is and a
            // variable naming itself cannot loop.
            out += value;
            i = close + 1;
        } else {
            // Unknown: keep the "%" and rescan from the next character, so "%A%B%" can still expand B.
            out += text[i++];
        }
    }
    return out;
}

} // namespace qv::platform
