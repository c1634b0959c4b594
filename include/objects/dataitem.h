// CDataItem: the public interface of a data item, a measure of a report (library LUM_O_9000).
//
// Documents, pages, the scripting API and the output side hold data items as CDataItem*; the one
// implementation is CQDELDataDetailObjectNew (objects/datadetailobject.h). The interface holds no
// field. Its virtual operations stand in the order of the implementation's slots and are all
// overridden there; the interface's own bodies answer 0, false, an empty text or nothing, and the
// MFC-typed forms convert and call the engine-typed form. The non-virtual operations work only
// through the virtual ones: every form taking MFC strings, standard strings or NUL-terminated texts
// converts, calls the LUMCString form and converts the results back, adding no check and no trace.
//
// Refusals are CZovEdizException thrown by value (session/exception.h) with the KEST_ERROR_ codes.
// Class-name chain element: "CDataItem::"; the destructor appends "DELETED::" (the destroyed mark).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "mfc_types.h"
#include "objects/zovedizobject.h"
#include "qv_export.h"

// Aggregation methods of the interface (GetAggMethod, SetAggMethod). The implementation stores a
// form code instead (257 SUM ... 285 calculated); the two lists are in different orders.
enum KEST_DATAITEM_METHOD {
    // Zero is a real method here, so an int that was merely cleared to 0 reads as SUM. A caller
    // that needs "no method chosen" must keep that state elsewhere.
    KEST_DATAITEM_METHOD_SUM = 0,
    KEST_DATAITEM_METHOD_RULE = 1,
    KEST_DATAITEM_METHOD_AVG = 2,
    KEST_DATAITEM_METHOD_MAX = 3,
    KEST_DATAITEM_METHOD_MIN = 4,
    KEST_DATAITEM_METHOD_FREQ = 5,
    KEST_DATAITEM_METHOD_COUNT = 6,
    KEST_DATAITEM_METHOD_MISS = 7,
    KEST_DATAITEM_METHOD_DCOUNT = 8,
    KEST_DATAITEM_METHOD_POSIT = 9,
    KEST_DATAITEM_METHOD_RANGE = 10,
    KEST_DATAITEM_METHOD_VAR = 11,
    KEST_DATAITEM_METHOD_SD = 12,
    KEST_DATAITEM_METHOD_SE = 13,
    KEST_DATAITEM_METHOD_GEOM = 14,
    KEST_DATAITEM_METHOD_HARM = 15,
    KEST_DATAITEM_METHOD_KURT = 16,
    KEST_DATAITEM_METHOD_SKEW = 17,
    KEST_DATAITEM_METHOD_NOP = 18,
    KEST_DATAITEM_METHOD_EXP = 19,
};

// Rounding of the interface (GetRounding, SetRounding).
enum KEST_ROUNDING {
    // The values start at 1, so the 0 answered by the interface's own GetRounding body matches
    // none of these three. GetRounding and SetRounding carry a plain int, and the compiler does
    // not check that a number belongs to this list.
    KEST_ROUNDING_OFF = 1,
    KEST_ROUNDING_DOWN = 2,
    KEST_ROUNDING_UP = 3,
};

// Callers built separately reach a virtual operation by its slot number, so inserting, removing or
// reordering a virtual declaration shifts the later slots and breaks them until they are rebuilt.
// The private virtual ones near the end occupy slots too. A non-virtual operation takes no slot. A
// field added here would change the object size and move the fields of the implementation behind
// it.
class QV_EXPORT CDataItem : public CZovedizObject {
public:
    using StringArray = LUMCArray<LUMCString, const LUMCString&>;
    using PointerArray = LUMCArray<void*, void*>;

    CDataItem();
    CDataItem(const CDataItem& other); // the root's chain and unique id; no trace
    // Assignment is not virtual: through two CDataItem references this operator runs, not one of
    // the implementation. The fields that the implementation adds are therefore not copied that
    // way.
    CDataItem& operator=(const CDataItem& other);

    // ---- Virtual operations, in slot order ------------------------------------------------------
    ~CDataItem() override;
    void Serialize2(std::fstream* stream, short mode) override;
    virtual bool IsExpDataItem();
    // The std::string is returned by value from an exported class, so its memory may be allocated
    // on one side of the library boundary and freed on the other. Both sides must be built with
    // the same standard library and the same heap. The std::vector and std::string parameters
    // below carry the same condition.
    virtual std::string GetExpression();
    virtual void GetDataItemListForExp(std::vector<std::string>* names, std::vector<std::string>* aliases);
    virtual int SetExpression(const std::string& expression);
    virtual bool GetRequiredCondFlag();
    virtual void SetRequiredCondFlag(bool required);
    virtual bool CanUseRounding();
    virtual int GetRounding();
    virtual void SetRounding(int rounding);
    virtual std::string GetWebData();
    virtual void SetWebData(const std::string& data);
    virtual int GetIsUsedInExpression();
    virtual void GetNamePlus(std::string* name);
    virtual bool IsSetCondition();
    virtual int GetCondTrueFalse();
    virtual void SetCondTrueFalse(int mode);
    virtual unsigned int GetGroupId();
    // Four plain ints in a fixed order: notNull, range, list, null. The compiler cannot notice two
    // of them swapped. GetConditionType returns them in the same order, and the Having pair adds
    // none as a fifth at the end.
    virtual void SetConditionType(int notNull, int range, int list, int null);
    // The texts are non-const references even though this is a setter, so standard C++ accepts
    // only named CString variables here, not temporaries. The implementation is free to write to
    // them, so a caller should not count on their content afterwards.
    virtual void SetDataDetail(unsigned short form, CString& value1, unsigned short op1, CString& value2,
                               unsigned short op2);
    // kind is a non-const reference to unsigned short. An int variable or a literal does not bind
    // to it, so the caller needs a variable of exactly that type.
    virtual void SetDataDetail(unsigned short& kind, CStringArray& values);
    virtual void SetDataDetail(unsigned short form, LUMCString& value1, unsigned short op1, LUMCString& value2,
                               unsigned short op2);
    virtual void SetDataDetail(unsigned short& kind, StringArray& values);
    // The result is a form code, not a KEST_DATAITEM_METHOD number. The interface's own body
    // answers 0, which lies below 257, the code for SUM.
    virtual unsigned short GetForm();
    virtual void GetORForm(int* accumulate, int* ratio, int* abc);
    virtual unsigned short GetDataTypeOriginal();
    virtual unsigned short GetPosition();
    virtual unsigned short GetPlace();
    virtual int GetIsRecordDate();
    virtual void SetRecordDate(int year, int month, int day);
    virtual int GetRecordDate(int* year, int* month, int* day, int useDefault);
    virtual void GetSortInformation(unsigned short* first, unsigned short* second, unsigned short* third);
    virtual unsigned long GetWidth();
    virtual int GetComma();
    virtual void GetAccuracy(unsigned short* type, unsigned short* precision, unsigned short* scale);
    virtual int GetIntoMode();
    virtual int GetDefaultRecordDate(int* year, int* month, int* day);
    virtual void SetSortInformation(unsigned short first, unsigned short second, unsigned short third);
    virtual void SetForm(unsigned short form);
    // Counterpart of GetORForm, with the same three flags in the same order. The two names end
    // differently, so a text search for one does not find the other.
    virtual void SetORFrom(int accumulate, int ratio, int abc);
    virtual void SetComma(int comma);
    // The width is unsigned, while SetDisplayFormat takes an int. A negative int converted to this
    // type becomes a very large width: -1 turns into 4294967295 with the 32-bit long of Windows.
    virtual void SetWidth(unsigned long width);
    virtual void SetIntoMode(int mode);
    // All three values are unsigned short, while SetDataFormat takes ints. An int outside 0 to
    // 65535 does not survive the conversion: -1 becomes 65535 and 65536 becomes 0.
    virtual void SetAccuracy(unsigned short type, unsigned short precision, unsigned short scale);
    virtual LUMCString GetHead();
    virtual void SetHead(CString head);
    virtual void SetHead(LUMCString head);
    virtual int GetConditionType(int* notNull, int* range, int* list, int* null);
    virtual int GetDataDetail(unsigned short& form, CString& value1, unsigned short& op1, CString& value2,
                              unsigned short& op2);
    virtual int GetDataDetail(unsigned short& form, LUMCString& value1, unsigned short& op1, LUMCString& value2,
                              unsigned short& op2);
    virtual unsigned short GetCharDataKind();
    virtual int GetCharDataString(StringArray* values);
    virtual int GetConditionTypeHaving(int* notNull, int* range, int* list, int* null, int* none);
    virtual void SetConditionTypeHaving(int notNull, int range, int list, int null, int none);
    virtual int GetDataDetailHaving(unsigned short& form, LUMCString& value1, unsigned short& op1, LUMCString& value2,
                                    unsigned short& op2);
    // The elements come back as void*, whereas the matching setter takes a StringArray, so the
    // result cannot be passed straight back. The array knows no element type and cannot run a
    // destructor for what the pointers refer to.
    virtual int GetDataDetailHaving(unsigned short* kind, PointerArray* values);
    virtual void SetDataDetailHaving(unsigned short form, LUMCString& value1, unsigned short op1, LUMCString& value2,
                                     unsigned short op2);
    virtual void SetDataDetailHaving(unsigned short& kind, StringArray& values);
    virtual unsigned short GetCharDataKindHaving();
    virtual int GetCharDataStringHaving(StringArray* values);
    virtual void SetIsHaving(int having);
    virtual void SetSession(CZovEdizSession* session);
    virtual CZovEdizSession* GetSession();
    virtual void GetPTID(CString* id);
    virtual void GetPTID(LUMCString* id);
    virtual void GetTID(CString& id);
    virtual void GetTID(LUMCString& id);
    virtual void GetID(CString& id);
    virtual void GetID(LUMCString& id);
    virtual void GetFootStringHaving(LUMCString* text, int maxLength);
    virtual void GetRankInfo(int* rank, int* rankMode, int* divideMode, int* divideNum);
    virtual void GetDiffOption(int* difference);
    virtual void SetRankInfo(int rank, int rankMode, int divideMode, int divideNum);
    virtual void SetDiffOption(int difference);
    virtual unsigned short GetDetailSortType();
    virtual void SetDetailSortType(unsigned short type);
    virtual int GetExistFlag();
    virtual int GetIsCompPrev();
    virtual void SetIsCompPrev(int on);
    virtual void GetPrevAggInfo(int* unit, int* count, int* method, int* unitKind);
    virtual void SetPrevAggInfo(int unit, int count, int method, int unitKind);
    virtual void GetUseReadCondFile(int& mode);
    virtual void SetUseReadCondFile(int mode);
    virtual void CheckImportedCondFileParam(const std::string& path, int startLine, int endLine, int column);
    virtual void GetImportedCondFilePath(LUMCString& path);
    virtual void ReadCondition(const std::string& path, int startLine, int endLine, int column,
                               std::vector<std::string>& values, int kind);
    virtual LUMCString getFullPath(LUMCString folder, LUMCString path);
    virtual LUMCString getRelativePath(LUMCString folder, LUMCString path);
    virtual LUMCString getFileDir(LUMCString path);
    virtual void SetImportedCondFilePath(LUMCString& path);
    virtual void CheckImportedCondFilePath(const std::string& path);
    virtual void SetConditionStringsAtExecutionTime(const StringArray& values);
    virtual void GetConditionStringsAtExecutionTime(StringArray& values);

private:
    // Private virtual operations can still be overridden in a derived class; private only stops
    // outside code, and the derived class itself, from calling them by way of CDataItem. The
    // non-virtual operations of this class may call them and then reach the override.
    virtual void SetImportedCondFile(const std::string& path, int startLine, int endLine, int column);
    virtual void GetImportedCondFile(std::string& path, int& startLine, int& endLine, int& column);
    virtual void GetPrevCondition(const std::string& previous, std::string& result, int kind);
    virtual void MakeCondition(std::vector<std::string>& values, std::string& condition);

public:
    // ---- Aggregation method and analyses --------------------------------------------------------
    void GetAggMethod(int* method);
    // The method must be mapped to a form code case by case. No fixed offset works: adding 257 to
    // the numbers 0 to 19 gives 257 to 276, but the codes run up to 285. With a void result, a
    // refusal can reach the caller only as an exception.
    void SetAggMethod(int method);
    // The answers go to bool variables, unlike the int flags used by the neighbouring operations.
    // An int* does not convert to bool*, so callers need separate variables for these five.
    void CanUsePostAggregation(int method, bool* accumulate, bool* ratio, bool* abc, bool* rank, bool* difference);
    void GetAggMethodDetail(CZovEdizDoc* document, int* accumulate, int* ratio, int* abc, CControlPoint** fixed,
                            int* rank, int* rankMode, int* divideMode, int* divideNum, int* difference);
    // This shorter form has no outputs for rank, its modes or difference. A caller that has to
    // carry those settings over to another item needs the longer form.
    void GetAggMethodDetail(CZovEdizDoc* document, int* accumulate, int* ratio, int* abc, CControlPoint** fixed);
    void SetAggMethodDetail(CZovEdizDoc* document, int accumulate, int ratio, int abc, CControlPoint* fixed, int rank,
                            int rankMode, int divideMode, int divideNum, int difference);
    void SetAggMethodDetail(CZovEdizDoc* document, int accumulate, int ratio, int abc, CControlPoint* fixed);
    void GetSort(CZovEdizDoc* document, int* sortKind, CControlPoint** fixed, int* displayKind, int* items);
    void SetSort(CZovEdizDoc* document, int sortKind, CControlPoint* fixed, int displayKind, int items);
    void CanUseSortOptionForDetail(int* usable);
    void CanUseSortWithABC(int* usable);
    void GetSortOptionForDetail(int* option);
    void SetSortOptionForDetail(int option);

    // ---- Data formats ---------------------------------------------------------------------------
    unsigned long GetDataType();
    void GetDataFormat(int* type, int* precision, int* scale, int* intoMode);
    void SetDataFormat(int type, int precision, int scale, int intoMode);
    void GetOriginalDataFormat(int* type, int* precision, int* scale);
    // The three overloads are told apart by their number of arguments: 12, 9 and 7. The outputs
    // are the last three in each. The settings are passed in, so a caller can ask about a
    // combination without first setting it on the item.
    void GetDefaultDataFormat(int method, int accumulate, int ratio, int abc, int rank, int difference, int compPrev,
                              int prevMethod, int prevUnitKind, int* type, int* precision, int* scale);
    void GetDefaultDataFormat(int method, int accumulate, int ratio, int abc, int rank, int difference, int* type,
                              int* precision, int* scale);
    void GetDefaultDataFormat(int method, int accumulate, int ratio, int abc, int* type, int* precision, int* scale);
    void ChangeDataFormat();
    void GetDisplayFormat(int* widthSet, int* width, int* comma);
    void SetDisplayFormat(int widthSet, int width, int comma);

    // ---- Record dates and comparison with a previous period -------------------------------------
    void SetBaseDate(int year, int month, int day);
    void GetRecordDateInfo(int* year, int* month, int* day);
    void SetRecordDateInfo(int year, int month, int day);
    bool GetIsRecordDateInfo();
    void GetDefaultRecordDateInfo(int* year, int* month, int* day);
    // The four ints stand in the order used by GetPrevAggInfo. The switch is a bool here but an
    // int in GetIsCompPrev and SetIsCompPrev.
    void GetCompPrevInfo(bool* on, int* unit, int* count, int* method, int* unitKind);
    void SetCompPrevInfo(bool on, int unit, int count, int method, int unitKind);

    // ---- Conditions -----------------------------------------------------------------------------
    void ChangeCondition(int kind, LUMCString values, int listOp, int negation, int rangeKind, int op1,
                         LUMCString value1, int op2, LUMCString value2);
    void ChangeCondition(int kind, CString values, int listOp, int negation, int rangeKind, int op1, CString value1,
                         int op2, CString value2);
    // A NUL-terminated text ends at its first NUL, so a std::string with an embedded NUL arrives
    // shortened. The matching GetCondition fills std::string objects, and their c_str() is needed
    // to pass the results back in.
    void ChangeCondition(int kind, const char* values, int listOp, int negation, int rangeKind, int op1,
                         const char* value1, int op2, const char* value2);
    void GetCondition(int* kind, LUMCString* values, int* listOp, int* negation, int* rangeKind, int* op1,
                      LUMCString* value1, int* op2, LUMCString* value2);
    void GetCondition(int* kind, CString* values, int* listOp, int* negation, int* rangeKind, int* op1, CString* value1,
                      int* op2, CString* value2);
    // The results are converted back into the caller's strings without a check of the pointers, so
    // each text pointer must refer to an existing string.
    void GetCondition(int* kind, std::string* values, int* listOp, int* negation, int* rangeKind, int* op1,
                      std::string* value1, int* op2, std::string* value2);
    void ChangeHavingCondition(int kind, const char* values, int listOp, int negation, int rangeKind, int op1,
                               const char* value1, int op2, const char* value2);
    // Same parameter list as ChangeHavingCondition, which is why the two need different names. A
    // parameter added to one has to be considered for the other.
    void ChangeHavingCondition_Internal(int kind, const char* values, int listOp, int negation, int rangeKind, int op1,
                                        const char* value1, int op2, const char* value2);
    void GetHavingCondition(int* kind, std::string* values, int* listOp, int* negation, int* rangeKind, int* op1,
                            std::string* value1, int* op2, std::string* value2);
    void GetHavingCondition_Internal(int* kind, std::string* values, int* listOp, int* negation, int* rangeKind,
                                     int* op1, std::string* value1, int* op2, std::string* value2);
    void GetConditionString(std::string* text);
    void GetHavingConditionString(LUMCString* text);
    void GetHavingConditionString(CString* text);
    // The three overloads differ only in pointer type. A literal nullptr fits them all equally and
    // does not compile; the type of the variable passed selects the form.
    void GetHavingConditionString(std::string* text);
    int PartitionStringByComma(LUMCString text, StringArray& values);
    int ConnectionStringByComma(StringArray& values, LUMCString& text);
    // Path, start line, end line and column keep the order of the private SetImportedCondFile. The
    // last three are all ints, so a swapped pair compiles without complaint.
    void SetImportedChangeCondition(const char* path, int startLine, int endLine, int column);
    void GetImportedChangeCondition(std::string* path, int* startLine, int* endLine, int* column);
    std::string ImportedAgreementKey(std::string condition, std::string path, int startLine, int endLine, int column,
                                     int kind);
    // The spelling is part of the exported symbol. Renaming it breaks the linking of callers that
    // were not rebuilt.
    void SetConditonAtExecutionTime();

    // ---- Names, tables and identity -------------------------------------------------------------
    void GetName(LUMCString* name);
    // C++ cannot overload on the return type alone. This form can stand beside the others because
    // it takes no argument.
    CString GetName();
    void GetName(std::string* name);
    void SetName(LUMCString name);
    void SetName(CString name);
    // A string literal matches this overload exactly, which keeps a call such as SetName("x") from
    // being ambiguous between the two string classes. SetHead has no such form.
    void SetName(const char* name);
    void GetParentTable(LUMCString* table);
    CString GetParentTable();
    void GetParentTable(std::string* table);
    void GetDBInfo(LUMCString* schema, LUMCString* table, LUMCString* itemId);
    void GetDBInfo(std::string* schema, std::string* table, std::string* itemId);
    void GetDBInfo(CString* schema, CString* table, CString* itemId);
    long GetDBType();
    bool CheckExist();
    bool CheckExist_Internal();
    int ValidateExpression(std::string expression);

    // ---- Dictionary information -----------------------------------------------------------------
    void GetDataItemInformation(std::string* text1, std::string* text3, std::string* record, std::string* text2,
                                std::string* dataType, std::string* itemId, std::string* schema, std::string* table,
                                std::string* group);
    void GetDataItemInformation_Internal(std::string* text1, std::string* text3, std::string* record,
                                         std::string* text2, std::string* dataType, std::string* itemId,
                                         std::string* schema, std::string* table, std::string* group);
    // The outputs mix texts and ints, with two complete dates in the middle, each as year, month,
    // day. The six date ints are interchangeable to the compiler, so their order needs care at
    // each call.
    void GetDataItemGroupInformation(std::string* name, int* kind, std::string* third, int* year1, int* month1,
                                     int* day1, int* year2, int* month2, int* day2, std::string* last);
    void GetDataItemGroupInformation_Internal(std::string* name, int* kind, std::string* third, int* year1, int* month1,
                                              int* day1, int* year2, int* month2, int* day2, std::string* last);
    void GetDataItemSchemaInformation(std::string* name, std::string* text3, std::string* text5, std::string* text6);
    void GetDataItemSchemaInformation_Internal(std::string* name, std::string* text3, std::string* text5,
                                               std::string* text6);
    void GetDataItemTableInformation(std::string* name, std::string* description);
    void GetDataItemTableInformation_Internal(std::string* name, std::string* description);

private:
    std::string CreateDataTypeString(int type, long precision, long scale);
    // Only year, month and day have outputs; a time of day in the text has no way back to the
    // caller. Test the bool result before using the three numbers.
    bool DivideTimeString(std::string text, int* year, int* month, int* day);
    void GetSchemaTableName(LUMCString* schema, LUMCString* table);

    // The friendship opens all private members to that class, including the private virtual
    // operations, but it does not extend to classes derived from it. Renaming the class without
    // changing this line takes its access away.
    friend class DataItemTextProbe; // the unit tests: the private text builders
};
