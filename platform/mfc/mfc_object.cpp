/*
 * Keeps one mutex-guarded table from class name to CRuntimeClass, which registration objects fill
 * and empty and FromName searches, and answers kinship by walking the base-class pointers.
 */
#include "mfc_object.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, const CRuntimeClass*> classes;
};

Registry& TheRegistry() {
    // Built on first use, so registrations in the static initialization of other source files find
    // it ready, and destroyed after the statics whose constructors used it.
    static Registry registry;
    return registry;
}

} // namespace

const CRuntimeClass CObject::classCObject = {"CObject", 0xFFFF, nullptr, nullptr};

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass)
        if (c == base)
            return true;
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    const auto found = registry.classes.find(std::string(name));
    return found == registry.classes.end() ? nullptr : found->second;
}

CRuntimeClassRegistration::CRuntimeClassRegistration(const CRuntimeClass* runtimeClass) : m_class(runtimeClass) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.classes[runtimeClass->m_lpszClassName] = runtimeClass;
}

CRuntimeClassRegistration::~CRuntimeClassRegistration() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    const auto found = registry.classes.find(m_class->m_lpszClassName);
    // A later registration of the same name overwrites the entry, so only the class still listed
    // is removed.
    if (found != registry.classes.end() && found->second == m_class)
        registry.classes.erase(found);
}
