// CQDEICommand's join information: the base table, the joined tables and the join keys the server
// worked out for the block, and (extended form) the server's ready FROM text.
#include <cstring>
#include <string>

#include "lumcmfc_convert.h"
#include "name_fields.h"
#include "serveraccess/command.h"

namespace lumi {
namespace {

using TextList = CQDEICommand::TextList;

// A record's fixed field up to its NUL or its end (the extended list copies records as they lie).
template <size_t N> LUMCString FieldText(const char (&field)[N]) {
    // strnlen stops at N, so a name that fills its whole field with no NUL is still read only up
    // to the field's end. N comes from the array type, so fields of different widths need no size
    // passed in.
    return LUMCString(std::string(field, strnlen(field, N)));
}

// The ten outputs of GetJoinInfo.
struct JoinOutputs {
    // The pointers belong to the caller and are used without a null check. Both public engine
    // forms fill this struct by position, so a change in the member order has to be made in their
    // initializers and in EngineJoins::Outputs too.
    LUMCString* baseRelation;
    LUMCString* baseSchema;
    LUMCString* baseTable;
    // These three lists grow together: entry i of each describes the same joined table.
    TextList* joinRelations;
    TextList* joinSchemas;
    TextList* joinTables;
    // These four grow together as well, one entry each per key record, so entry i names both sides
    // of one key.
    TextList* transactionRelations;
    TextList* transactionKeys;
    TextList* masterRelations;
    TextList* masterKeys;

    // Leaves the three base strings alone. That is why a successful call whose answer has no base
    // table returns them as the caller set them.
    void ClearTables() const {
        joinRelations->RemoveAll();
        joinSchemas->RemoveAll();
        joinTables->RemoveAll();
    }
    void ClearKeys() const {
        transactionRelations->RemoveAll();
        transactionKeys->RemoveAll();
        masterRelations->RemoveAll();
        masterKeys->RemoveAll();
    }
    // Used on the failure paths, where rows of a list that had already succeeded must go too, and
    // the base strings with them.
    void ClearAll() const {
        baseRelation->Empty();
        baseSchema->Empty();
        baseTable->Empty();
        ClearTables();
        ClearKeys();
    }
    // Kind 1 is the base table (a later one replaces it); any other kind is joined.
    void Take(const DICJoinTableRecord& r) const {
        // With records of kinds 1, 2, 1 the third overwrites the strings set by the first, and
        // only the second reaches the lists, which end with one entry each. The base table is
        // therefore not repeated among the joined ones.
        if (r.kind == 1) {
            *baseRelation = FieldText(r.relationName);
            *baseSchema = FieldText(r.schemaName);
            *baseTable = FieldText(r.tableName);
            return;
        }
        // The three additions belong together; skipping one for an empty name would shift the
        // indexes of every later table.
        joinRelations->Add(FieldText(r.relationName));
        joinSchemas->Add(FieldText(r.schemaName));
        joinTables->Add(FieldText(r.tableName));
    }
};

// The server's FROM text of the extended form; null for the plain form.
struct FromText {
    // Neither member is among the ten outputs, so clearing those leaves both as they are.
    int32_t* length;
    LUMCString* text;
};

// The table list, then the key list; the first failure registers, clears all ten outputs and gives 0.
int ReadJoins(void* cv, CQDEDRegisterMessage* messages, int32_t handle, const JoinOutputs& out,
              const FromText* from) {
    // Both groups are emptied before the first request, so entries from an earlier call cannot mix
    // with the new ones even when an answer has no rows.
    out.ClearTables();
    out.ClearKeys();
    // The record, the count and the text pointer live outside the lambdas because readTable fills
    // them and takeTable then uses them; they are the only link between the two.
    DICJoinTableRecord table{};
    int32_t count = 0;
    int32_t fromLength = 0;
    const char* fromBytes = nullptr;
    const auto readTable = [&](Answer& a, int32_t mode, void** list) {
        // Zeroed before each call, so a field the call does not fill reads as an empty name and
        // not as the previous row's.
        table = DICJoinTableRecord{};
        if (from == nullptr) {
            DICAPGetJoinTableInfo(Client(cv), &a.rcode, mode, list, handle, &count, &table, a.msgId, a.msgText);
            return;
        }
        DICAPGetJoinTableInfoEX(Client(cv), &a.rcode, mode, list, handle, &count, &table, &fromLength, &fromBytes,
                                a.msgId, a.msgText);
    };
    const auto takeTable = [&] {
        // An extended answer can hold a FROM text and no tables. The record is then still zeroed
        // with kind 0, which Take would treat as a joined table and add as three empty names; the
        // count check prevents that.
        if (from == nullptr || count > 0)
            out.Take(table);
        // The text lies in the list's kept answer until its next call: copied at once.
        if (from != nullptr && fromLength > 0 && fromBytes != nullptr) {
            *from->length = fromLength;
            *from->text = fromBytes;
        }
    };
    // A failed table list ends the call here, and the key list is not requested.
    if (ReadList(messages, [] {}, readTable, takeTable, FailedList::kKeepRows) == 0) {
        out.ClearAll();
        return 0;
    }
    DICJoinKeyRecord key{};
    const auto readKey = [&](Answer& a, int32_t mode, void** list) {
        // Reset per call for the same reason as the table record.
        key = DICJoinKeyRecord{};
        DICAPGetJoinKeyInfo(Client(cv), &a.rcode, mode, list, handle, &count, &key, a.msgId, a.msgText);
    };
    const auto takeKey = [&] {
        out.transactionRelations->Add(FieldText(key.transactionRelation));
        out.transactionKeys->Add(FieldText(key.transactionKey));
        out.masterRelations->Add(FieldText(key.masterRelation));
        out.masterKeys->Add(FieldText(key.masterKey));
    };
    // By now the tables have been taken, so a failure here has to undo them: the caller gets
    // either both lists or neither. A key list without rows is no failure and leaves the four
    // lists empty.
    if (ReadList(messages, [] {}, readKey, takeKey, FailedList::kKeepRows) == 0) {
        out.ClearAll();
        return 0;
    }
    return 1;
}

// The MFC outputs of GetJoinInfo(Ex) in the engine's types: the strings start from the caller's
// values (the engine form keeps them without a base table); everything goes back only on 1.
struct EngineJoins {
    LUMCString baseRelation, baseSchema, baseTable, fromText;
    // Order: joined relations, schemas, tables, then transaction relations and keys, then master
    // relations and keys. Outputs() and the arrays passed to HandBack must follow the same order,
    // since the lists are matched by index alone.
    TextList lists[7];

    EngineJoins(const CString* relation, const CString* schema, const CString* table, const CString* from)
        : baseRelation(MfcToLumc(*relation)), baseSchema(MfcToLumc(*schema)), baseTable(MfcToLumc(*table)) {
        // Null marks the plain form, which has no FROM text; the other three pointers must be
        // valid.
        if (from != nullptr)
            fromText = MfcToLumc(*from);
    }
    // The result points into this object, so the object must stay in place and outlive it.
    JoinOutputs Outputs() {
        return {&baseRelation, &baseSchema, &baseTable, &lists[0], &lists[1],
                &lists[2],     &lists[3],   &lists[4],  &lists[5], &lists[6]};
    }
    int HandBack(int result, CString* relation, CString* schema, CString* table, CStringArray* const (&mfc)[7],
                 CString* from) const {
        // Emptied whatever the result, so after a failure the caller's lists are empty while the
        // strings keep their old values.
        for (CStringArray* list : mfc)
            list->RemoveAll();
        if (result != 1)
            return result;
        // Without a base table this writes back the values the constructor copied in, so the
        // caller sees no change.
        LumcToMfc(baseRelation, relation);
        LumcToMfc(baseSchema, schema);
        LumcToMfc(baseTable, table);
        for (int i = 0; i < 7; ++i)
            LumcToMfc(lists[i], mfc[i]);
        if (from != nullptr)
            LumcToMfc(fromText, from);
        return result;
    }
};

} // namespace
} // namespace lumi

using namespace lumi;

// The table set and the column ids are not used; the command's handle is what tells the server
// which statement is meant.
int CQDEICommand::GetJoinInfo(void* cv, CQDEDRegisterMessage* messages, LUMCString /*tableSet*/,
                              const IdList& /*segcolIds*/, LUMCString* baseRelation, LUMCString* baseSchema,
                              LUMCString* baseTable, TextList* joinRelations, TextList* joinSchemas,
                              TextList* joinTables, TextList* transactionRelations, TextList* transactionKeys,
                              TextList* masterRelations, TextList* masterKeys) {
    const JoinOutputs out{baseRelation, baseSchema,           baseTable,       joinRelations,   joinSchemas,
                          joinTables,   transactionRelations, transactionKeys, masterRelations, masterKeys};
    return ReadJoins(cv, messages, Handle(), out, nullptr);
}

int CQDEICommand::GetJoinInfoEx(void* cv, CQDEDRegisterMessage* messages, LUMCString /*tableSet*/,
                                const IdList& /*segcolIds*/, LUMCString* baseRelation, LUMCString* baseSchema,
                                LUMCString* baseTable, TextList* joinRelations, TextList* joinSchemas,
                                TextList* joinTables, TextList* transactionRelations, TextList* transactionKeys,
                                TextList* masterRelations, TextList* masterKeys, int32_t* fromLength,
                                LUMCString* fromText) {
    const JoinOutputs out{baseRelation, baseSchema,           baseTable,       joinRelations,   joinSchemas,
                          joinTables,   transactionRelations, transactionKeys, masterRelations, masterKeys};
    const FromText from{fromLength, fromText};
    // A non-null last argument is what selects the extended list call; the key list is read in the
    // same way for both forms.
    return ReadJoins(cv, messages, Handle(), out, &from);
}

int CQDEICommand::GetJoinInfo(void* cv, CQDEDRegisterMessage* messages, CString tableSet,
                              const CDWordArray& segcolIds, CString* baseRelation, CString* baseSchema,
                              CString* baseTable, CStringArray* joinRelations, CStringArray* joinSchemas,
                              CStringArray* joinTables, CStringArray* transactionRelations,
                              CStringArray* transactionKeys, CStringArray* masterRelations,
                              CStringArray* masterKeys) {
    IdList ids;
    MfcToLumc(segcolIds, &ids);
    EngineJoins e(baseRelation, baseSchema, baseTable, nullptr);
    const JoinOutputs o = e.Outputs();
    // The LUMCString and TextList pointers select the engine overload, so this is no call to
    // itself. Results gather in e first and reach the caller through HandBack.
    const int result = GetJoinInfo(cv, messages, MfcToLumc(tableSet), ids, o.baseRelation, o.baseSchema, o.baseTable,
                                   o.joinRelations, o.joinSchemas, o.joinTables, o.transactionRelations,
                                   o.transactionKeys, o.masterRelations, o.masterKeys);
    CStringArray* const lists[7] = {joinRelations,   joinSchemas,     joinTables, transactionRelations,
                                    transactionKeys, masterRelations, masterKeys};
    return e.HandBack(result, baseRelation, baseSchema, baseTable, lists, nullptr);
}

int CQDEICommand::GetJoinInfoEx(void* cv, CQDEDRegisterMessage* messages, CString tableSet,
                                const CDWordArray& segcolIds, CString* baseRelation, CString* baseSchema,
                                CString* baseTable, CStringArray* joinRelations, CStringArray* joinSchemas,
                                CStringArray* joinTables, CStringArray* transactionRelations,
                                CStringArray* transactionKeys, CStringArray* masterRelations,
                                CStringArray* masterKeys, int32_t* fromLength, CString* fromText) {
    IdList ids;
    MfcToLumc(segcolIds, &ids);
    EngineJoins e(baseRelation, baseSchema, baseTable, fromText);
    const JoinOutputs o = e.Outputs();
    // The text is collected in e.fromText, so the caller's string changes only when HandBack sees
    // a result of 1.
    const int result = GetJoinInfoEx(cv, messages, MfcToLumc(tableSet), ids, o.baseRelation, o.baseSchema,
                                     o.baseTable, o.joinRelations, o.joinSchemas, o.joinTables,
                                     o.transactionRelations, o.transactionKeys, o.masterRelations, o.masterKeys,
                                     fromLength, &e.fromText);
    CStringArray* const lists[7] = {joinRelations,   joinSchemas,     joinTables, transactionRelations,
                                    transactionKeys, masterRelations, masterKeys};
    return e.HandBack(result, baseRelation, baseSchema, baseTable, lists, fromText);
}
