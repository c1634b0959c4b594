// Test support: the stored fields of a data item, which no accessor shows as they are stored (the
// accessors turn 65535 into a default format, sort bits into an order, ...). The class is the item's
// friend; tests read and set fields by name and reach the item's private checks.
//
//   CQDELDataDetailObjectNew item;
//   DataDetailProbe in(item);
//   EXPECT_EQ(in.Number("rank divide"), 10);
//   in.SetNumber("load version", 4);
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "objects/datadetailobject.h"

// A thin handle on one item: it keeps a reference and no state of its own, so the item must
// outlive it and several probes on one item see the same fields. Its methods are const yet change
// the item. Fields are found by the names in NumberFields and TextFields, so a new field of the
// item has to be entered there before tests can reach it.
class DataDetailProbe {
public:
    using Item = CQDELDataDetailObjectNew;
    using PointerArray = Item::PointerArray;
    using StringArray = Item::StringArray;
    using IdArray = LUMCArray<unsigned int, unsigned int>;

    // Explicit, so an item is never turned into a probe by accident in a call.
    explicit DataDetailProbe(Item& item) : item_(item) {}

    // Every number field (the three-value fields and dates one entry per value), in declaration order.
    std::vector<std::pair<std::string, long long>> Numbers() const {
        // The values are read at the time of the call; the result is a snapshot that does not
        // follow later changes.
        std::vector<std::pair<std::string, long long>> out;
        for (const NumberField& f : NumberFields())
            out.emplace_back(f.name, f.get());
        return out;
    }
    // An unknown name fails the test but does not stop it: Find then hands back a scratch value in
    // place of a field.
    long long Number(const std::string& name) const { return Find(name).get(); }
    // Writes the raw field past the item's setters, so it can store values they would refuse or
    // change.
    void SetNumber(const std::string& name, long long value) const { Find(name).set(value); }

    // Every text field, the character-value lists joined with "|".
    std::vector<std::pair<std::string, std::string>> Texts() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [name, text] : TextFields())
            out.emplace_back(name, text->bytes());
        // The two lists are not plain text fields, so they are added by hand after the table. Text
        // can therefore read them by name, while SetText cannot set them.
        out.emplace_back("char data", Joined(item_.m_arrCharData));
        out.emplace_back("having char data", Joined(item_.m_arrCharDataHaving));
        return out;
    }
    std::string Text(const std::string& name) const {
        // Goes through Texts and not TextFields so that the joined lists are found too. The result
        // is a copy.
        for (const auto& [field, text] : Texts())
            if (field == name)
                return text;
        ADD_FAILURE() << "no text field " << name;
        return {};
    }

    // Every number and text away from its default, distinct from each other, from `seed` on.
    void SetEveryField(int seed) const {
        // One counter runs through numbers and then texts, so a value that ends up in the wrong
        // field shows where it came from. With seed 100, "data kind" gets 100, "dictionary type"
        // 101, and so on to "group id" with 166; the first text is then "id 167". "load version"
        // and "digit limit" keep their values and use up no number.
        long long value = seed;
        for (const NumberField& f : NumberFields())
            if (f.name != "load version" && f.name != "digit limit")
                f.set(value++);
        for (const auto& [name, text] : TextFields())
            *text = LUMCString(name + " " + std::to_string(value++));
        // The lists are added to and not replaced, so a second call on the same item makes them
        // longer.
        item_.m_arrCharData.Add(LUMCString("A"));
        item_.m_arrCharData.Add(LUMCString("B"));
        item_.m_arrCharDataHaving.Add(LUMCString("H"));
    }

    // These return the item's own arrays, not copies: what a test adds or removes is changed in
    // the item itself, and the pointers inside stay under the item's ownership rules.
    PointerArray& Children() const { return item_.m_arrChildObjects; }
    PointerArray& Alarms() const { return item_.m_arrAlarmList; }
    IdArray& UsedIds() const { return item_.m_arrUseDataIds; }
    StringArray& ExecStrings() const { return item_.m_arrCondStringsAtExec; }

    // The private checks take the item's string type, so the wrappers convert plain text and
    // return the result unchanged.
    int CheckValueEX(const char* value, unsigned long precision, unsigned long scale) const {
        return item_.CheckValueEX(LUMCString(value), precision, scale);
    }
    int CheckValue(const char* value) const { return item_.CheckValue(LUMCString(value)); }

    // ---- Condition files: the character-value list and the item's private operations ----
    StringArray& CharData() const { return item_.m_arrCharData; }
    void SetImportedCondFile(const std::string& path, int startLine, int endLine, int column) const {
        item_.SetImportedCondFile(path, startLine, endLine, column);
    }
    // The four results come back through the references, in the same order SetImportedCondFile
    // takes them.
    void GetImportedCondFile(std::string& path, int& startLine, int& endLine, int& column) const {
        item_.GetImportedCondFile(path, startLine, endLine, column);
    }
    void GetPrevCondition(const std::string& previous, std::string& result, int kind) const {
        item_.GetPrevCondition(previous, result, kind);
    }
    // Both arguments go on by reference as they are, so whatever the item does to the list of
    // values is seen by the test as well.
    void MakeCondition(std::vector<std::string>& values, std::string& condition) const {
        item_.MakeCondition(values, condition);
    }
    void GetRow(const std::string& row, int column, std::vector<std::string>& values, int kind) const {
        item_.GetRow(row, column, values, kind);
    }
    int FindOneOf(const std::string& text, const std::string& set) const {
        return item_.FindOneOf(LUMCString(text), LUMCString(set));
    }

    // ---- Text fields set by name (the condition tests) --------------------------------------------
    void SetText(const std::string& name, const std::string& value) const {
        // The table holds pointers to the item's strings, so the assignment goes through to the
        // item even though the table is a temporary.
        for (const auto& [field, text] : TextFields())
            if (field == name) {
                *text = LUMCString(value);
                // Leaves at the match, so the failure below is reached only when no name fits.
                return;
            }
        ADD_FAILURE() << "no text field " << name;
    }

private:
    // Hides the type of a field behind two functions on long long, so that fields of different
    // integer types fit in one table.
    struct NumberField {
        std::string name;
        std::function<long long()> get;
        std::function<void(long long)> set;
    };

    // Both functions hold the field by reference, so they act on the live item and must not be
    // used after it is gone. Writing casts to the field's type, and a value too wide for it is cut
    // without notice.
    template <class T> static NumberField Field(std::string name, T& field) {
        return {std::move(name), [&field] { return static_cast<long long>(field); },
                [&field](long long v) { field = static_cast<T>(v); }};
    }

    // The order here is the order of Numbers and of the values handed out by SetEveryField, so an
    // entry put in the middle shifts the values of all that follow. Names must be unique, since
    // Find stops at the first match.
    std::vector<NumberField> NumberFields() const {
        // A const method does not make the referenced item const, which is why fields can be bound
        // here for writing.
        Item& i = item_;
        return {
            Field("load version", i.m_iLoadCatalogVersion),
            Field("data kind", i.m_nDataKind),
            Field("dictionary type", i.m_dwDicType),
            Field("data type", i.m_nDataTypeOriginal),
            Field("place", i.m_nPlace),
            Field("position", i.m_nPosition),
            Field("attribute", i.m_nAttribute),
            Field("accuracy type", i.m_nAccuracy[0]),
            Field("accuracy precision", i.m_nAccuracy[1]),
            Field("accuracy scale", i.m_nAccuracy[2]),
            Field("width", i.m_dwWidth),
            Field("form", i.m_nForm),
            Field("condition op 1", i.m_nCondOp1),
            Field("condition op 2", i.m_nCondOp2),
            Field("comma", i.m_nComma),
            Field("char data kind", i.m_nCharDataKind),
            Field("having", i.m_iIsHaving),
            Field("having op 1", i.m_nHavingOp1),
            Field("having op 2", i.m_nHavingOp2),
            Field("having char data kind", i.m_nCharDataKindHaving),
            Field("having condition type", i.m_nCondTypeHaving),
            Field("exist", i.m_iExistFlag),
            Field("max cell length", i.m_nMaxCellLength),
            Field("state", i.m_nStateFlag),
            Field("condition type", i.m_nCondType),
            Field("record date", i.m_iIsRecordDate),
            Field("default date year", i.m_DefaultRecordDate.year),
            Field("default date month", i.m_DefaultRecordDate.month),
            Field("default date day", i.m_DefaultRecordDate.day),
            Field("date year", i.m_RecordDate.year),
            Field("date month", i.m_RecordDate.month),
            Field("date day", i.m_RecordDate.day),
            Field("sort 1", i.m_nSortInfo[0]),
            Field("sort 2", i.m_nSortInfo[1]),
            Field("sort 3", i.m_nSortInfo[2]),
            Field("digit limit", i.m_iDecimalMaxDegit),
            Field("mask mode", i.m_iMaskMode),
            Field("into mode", i.m_iIntoMode),
            Field("save version", i.m_nSaveCatalogVersion),
            Field("alarm normal cell", i.m_iAlarmNormalCell),
            Field("alarm total", i.m_iAlarmTotal),
            Field("alarm reserve", i.m_iAlarmReserve),
            Field("rank type", i.m_nLankType),
            Field("rank divide", i.m_dwLankDivideNum),
            Field("difference", i.m_nAverageDiffType),
            Field("detail sort", i.m_nDetailSortType),
            Field("compare previous", i.m_iIsCompPrev),
            Field("prev count", i.m_iPrevPeriodCount),
            Field("prev unit", i.m_iPrevPeriodUnit),
            Field("prev method", i.m_iPrevMethod),
            Field("prev unit kind", i.m_iPrevUnitKind),
            Field("rounding", i.m_iApproxMethod),
            Field("required", i.m_iIsRequiredCond),
            Field("display result", i.m_iIsDispResult),
            Field("true false", i.m_iCond_TrueFalse),
            Field("true false saved", i.m_iCond_TrueFalseSaved),
            Field("condition file use", i.m_iUseReadCondFile),
            Field("condition file start", i.m_iImportedCondStartLine),
            Field("condition file end", i.m_iImportedCondEndLine),
            Field("condition file column", i.m_iImportedCondColumn),
            Field("used in expressions", i.m_iIsUsedInExpression),
            Field("index on data field", i.m_iIndexOnDataField),
            Field("reserve int 1", i.m_iReserve1),
            Field("reserve int 2", i.m_iReserve2),
            Field("reserve long 1", i.m_lReserve1),
            Field("reserve long 2", i.m_lReserve2),
            Field("reserve long 3", i.m_lReserve3),
            Field("database type", i.m_dwDBType),
            Field("group id", i.m_dwGroupId),
        };
    }

    // Gives pointers into the item, for reading in Texts and for writing in SetText and
    // SetEveryField. They are valid as long as the item is.
    std::vector<std::pair<std::string, LUMCString*>> TextFields() const {
        Item& i = item_;
        return {
            {"id", &i.m_strID},
            {"table id", &i.m_strTID},
            {"table comment", &i.m_strTableComment},
            {"head", &i.m_strHead},
            {"condition value 1", &i.m_strCondValue1},
            {"condition value 2", &i.m_strCondValue2},
            {"having value 1", &i.m_strHavingValue1},
            {"having value 2", &i.m_strHavingValue2},
            {"parent table id", &i.m_strPTID},
            {"relation id", &i.m_strRelID},
            {"condition file path", &i.m_strImportedCondFilePath},
            {"reserve 1", &i.m_strReserve1},
            {"expression format", &i.m_strExpFormat},
            {"web data", &i.m_strWebData},
            {"reserve 2", &i.m_strReserve2},
            {"reserve 3", &i.m_strReserve3},
            {"reserve 4", &i.m_strReserve4},
            {"reserve 5", &i.m_strReserve5},
            {"reserve 6", &i.m_strReserve6},
        };
    }

    NumberField Find(const std::string& name) const {
        // The table is built anew for each lookup and ends with the loop. The entry is returned by
        // value, and its functions still point at the item's field.
        for (NumberField& f : NumberFields())
            if (f.name == name)
                return f;
        ADD_FAILURE() << "no number field " << name;
        // Static because the returned functions keep a reference to it after Find has ended; a
        // local variable would be gone by then. It lets the caller go on after the failure without
        // touching the item.
        static long long nowhere = 0;
        return Field(name, nowhere);
    }

    static std::string Joined(const StringArray& values) {
        std::string out;
        // The bar goes in front of a value once there is text before it: "A" and "B" give "A|B", a
        // single "H" stays "H", and an empty list gives an empty string.
        for (const LUMCString& v : values)
            out += (out.empty() ? "" : "|") + v.bytes();
        return out;
    }

    // A reference and not a copy: the tests rely on changes made here showing in the item they
    // hold.
    Item& item_;
};
