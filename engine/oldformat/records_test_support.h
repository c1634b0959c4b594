// The old-format record tests' helpers: the independent encoder's records (tests/data/qde/qdearch.py,
// run once per program; empty when python3 did not run), and one object written or read through the
// archive.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "mfc_archive.h"
#include "scoped_machine_root.h"
#include "testing/fixture_document.h"

namespace lum_oldformat::testing {

// Every rec_*.bin and lad_*.bin of the encoder by its name without ".bin".
inline const std::map<std::string, std::string>& Encoded() {
    static const std::map<std::string, std::string> records = [] {
        std::map<std::string, std::string> out;
        qv::testing::TempDir dir;
        const std::string command = "python3 " + lum_document::testing::QdeFixture("qdearch.py") + " " + dir.path();
        if (std::system(command.c_str()) != 0)
            return out;
        DIR* folder = opendir(dir.path().c_str());
        if (folder == nullptr)
            return out;
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            const bool record = name.rfind("rec_", 0) == 0 || name.rfind("lad_", 0) == 0;
            if (record && name.size() > 4 && name.substr(name.size() - 4) == ".bin")
                out[name.substr(0, name.size() - 4)] = qv::testing::ReadFile(dir.Path(name));
        }
        closedir(folder);
        return out;
    }();
    return records;
}

inline std::string Rec(const std::string& name) {
    const auto& all = Encoded();
    const auto it = all.find(name);
    EXPECT_NE(it, all.end()) << name;
    return it != all.end() ? it->second : std::string();
}

inline std::string Write(const CObject& object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(&object);
    ar.Close();
    return file.bytes();
}

// The object the bytes hold (owned by the caller), or null with the cause of the failure; what the
// failed read made is gone.
template <class T> std::unique_ptr<T> Read(const std::string& bytes, int* cause = nullptr) {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    try {
        CObject* object = ar.ReadObject(nullptr);
        if (!ar.Claim(object))
            CArchive::Fail();
        std::unique_ptr<CObject> owned(object);
        if (object == nullptr) {
            ADD_FAILURE() << "no object";
            return nullptr;
        }
        if (dynamic_cast<T*>(object) == nullptr) {
            ADD_FAILURE() << "another class: " << object->GetRuntimeClass()->m_lpszClassName;
            return nullptr;
        }
        if (cause != nullptr)
            *cause = -1;
        return std::unique_ptr<T>(static_cast<T*>(owned.release()));
    } catch (const CArchiveException& e) {
        ar.DeleteUnclaimed();
        if (cause != nullptr)
            *cause = e.m_cause;
        return nullptr;
    }
}

// An embedded list's record: read (what a failed read made is gone, the failure passes on) and written.
template <class List> void ReadEmbedded(List& list, const std::string& bytes) {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    try {
        list.Serialize(ar);
    } catch (...) {
        ar.DeleteUnclaimed();
        throw;
    }
}

// A record the list must refuse with the bad-index cause.
template <class List> void ExpectRefused(List& list, const std::string& bytes) {
    try {
        ReadEmbedded(list, bytes);
        ADD_FAILURE() << "read";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
}

template <class List> std::string WriteEmbedded(List& list) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    list.Serialize(ar);
    ar.Close();
    return file.bytes();
}

} // namespace lum_oldformat::testing
