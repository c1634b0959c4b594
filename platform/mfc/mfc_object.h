// CObject and the run-time class registry: the platform's object model that the object archive
// (mfc_archive.h) reads and writes by class name.
//
// A class that the archive may create registers a CRuntimeClass (name, schema, base class and a
// factory) with the registry of the library it lives in: the registry is a part of the static
// platform library, so each shared library that links it has a registry of its own, and a name
// is found only where the class was registered. A class of schema 0xFFFF can be created by name but
// is not serializable.
//
//   class COld : public CObject { QV_DECLARE_SERIAL(COld) ... };
//   QV_IMPLEMENT_SERIAL(COld, CObject, 1)      // in one .cpp of the library
#pragma once

#include <cstdint>
#include <string_view>

class CArchive;
class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;
    std::uint16_t m_wSchema;
    CObject* (*m_pfnCreateObject)(); // null: not creatable
    const CRuntimeClass* m_pBaseClass;

    CObject* CreateObject() const { return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr; }
    bool IsDerivedFrom(const CRuntimeClass* base) const;

    // The registered class of that name, or null.
    static const CRuntimeClass* FromName(std::string_view name);
};

// Registers a class for FromName while the object lives (a static of the class's library).
class CRuntimeClassRegistration {
public:
    explicit CRuntimeClassRegistration(const CRuntimeClass* runtimeClass);
    ~CRuntimeClassRegistration();
    CRuntimeClassRegistration(const CRuntimeClassRegistration&) = delete;
    CRuntimeClassRegistration& operator=(const CRuntimeClassRegistration&) = delete;

private:
    const CRuntimeClass* m_class;
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const { return &classCObject; }
    virtual void Serialize(CArchive&) {}

    bool IsKindOf(const CRuntimeClass* runtimeClass) const { return GetRuntimeClass()->IsDerivedFrom(runtimeClass); }

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define QV_RUNTIME_CLASS(name) (&name::class##name)

#define QV_DECLARE_SERIAL(name)                                                                                        \
public:                                                                                                                \
    static const CRuntimeClass class##name;                                                                            \
    static CObject* CreateObject();                                                                                    \
    const CRuntimeClass* GetRuntimeClass() const override {                                                            \
        return &class##name;                                                                                           \
    }

#define QV_IMPLEMENT_SERIAL(name, base, schema)                                                                        \
    CObject* name::CreateObject() {                                                                                    \
        return new name;                                                                                               \
    }                                                                                                                  \
    const CRuntimeClass name::class##name = {#name, schema, &name::CreateObject, QV_RUNTIME_CLASS(base)};              \
    static const CRuntimeClassRegistration qv_registration_##name(QV_RUNTIME_CLASS(name));
