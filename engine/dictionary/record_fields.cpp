/*
 * Moves one fixed-size answer record into a caller's typed out-parameters, or resets them.
 * CopyRecord goes over the field table twice: the first pass reads into local vectors indexed like
 * the table, the second writes from them, so a bad last field can't leave earlier outputs half
 * set. ClearOuts uses the same table to reset those outputs.
 */
#include "record_fields.h"

#include <string>

#include "dic_frame.h"

namespace lumvw {

bool CopyRecord(const BlockReader& block, size_t base, const std::vector<OutField>& fields) {
    std::vector<uint32_t> numbers(fields.size());
    std::vector<std::string> texts(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const OutField& f = fields[i];
        const bool ok = f.kind == FieldKind::kU32
                            ? block.U32(base + f.at, &numbers[i])
                            : block.Has(base + f.at, f.width) && block.Text(base + f.at, f.width, &texts[i]);
        if (!ok)
            return false;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        const OutField& f = fields[i];
        // A null output is skipped here but was still read in the first pass, so a field nobody
        // wants can still reject a short record.
        if (f.out == nullptr)
            continue;
        switch (f.kind) {
        case FieldKind::kU32:
            *static_cast<int32_t*>(f.out) = static_cast<int32_t>(numbers[i]);
            break;
        case FieldKind::kText:
            CopyText(static_cast<char*>(f.out), f.width, texts[i]);
            break;
        case FieldKind::kTrimmed:
            DICAPCopyTrimmed(static_cast<char*>(f.out), texts[i].c_str(), static_cast<int32_t>(f.width));
            break;
        }
    }
    return true;
}

void ClearOuts(const std::vector<OutField>& fields) {
    for (const OutField& f : fields) {
        if (f.out == nullptr)
            continue;
        if (f.kind == FieldKind::kU32)
            *static_cast<int32_t*>(f.out) = 0;
        else
            static_cast<char*>(f.out)[0] = '\0';
    }
}

} // namespace lumvw
