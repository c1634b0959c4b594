/*
 * Parses an ini file into a tree of sections and keys and hands the matching values to a callback
 * before the tree is freed.
 */
#include "ezrsv_settings.h"

#include <string.h>

#include "al_inifile.h"

namespace qv::ezrsv {

void ForEachSetting(const char* settings_path, const char* section, const char* key,
                    const std::function<void(const char* value)>& take) {
    ALINIFILE* ini = nullptr;
    if (settings_path == nullptr || ALreadinifile(&ini, settings_path) != 0)
        return;
    for (const ALINISECTION* s = ini->sections; s != nullptr; s = s->next) {
        // Exact comparison, for sections and keys alike: [retrieval] does not match Retrieval.
        if (strcmp(s->name, section) != 0)
            continue;
        for (const ALINIKEY* k = s->keys; k != nullptr; k = k->next) {
            if (strcmp(k->name, key) == 0 && k->value != nullptr)
                take(k->value);
        }
    }
    ALfreeinifile(&ini);
}

} // namespace qv::ezrsv
