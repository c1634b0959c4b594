// CControlPoint: the public interface of one dimension of a report (library LUM_O_9000).
//
// A control point is a time axis, a master-table axis or another view point of the server dictionary,
// placed in the rows, the columns or the condition of a page layout. Clients (the document and its
// pages, the converter, the summary-report command, the scripting API) handle every control point
// through this class; objects are only ever made as one of the implementation classes
// (CQDELAdminPointObjectNew, CQDELTimePointObjectNew, CQDELTimeTemplateObjectNew), which override most
// of the virtual operations. The base answers them with nothing, 0, false or an empty text
// (GetUseIndex -1, GetIsUseCase 1) and converts the MFC forms of its array operations to the engine
// forms.
//
// The virtual operations stand in their slot order. Public methods throw CZovEdizException; methods
// taking text have LUMCString or standard-string native forms and MFC and NUL-terminated forms that
// convert and call them. The destructor marks the object "DELETED::" and drops it from the object
// model's registry of live objects, so that a later traced call on it is refused (code 1) without its
// freed memory being read. Only non-virtual methods can be guarded so: a virtual call on a freed
// object fails before any check (the scripting API guards its handles with a table of its own).
#pragma once

#include <string>
#include <vector>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "mfc_string.h"
#include "objects/zovedizobject.h"
#include "qv_export.h"

// The MFC arrays of the MFC overloads, by pointer or reference only.
class CStringArray;
// MFC array classes are incomplete here, which is enough for the pointers and references in the
// overloads below. Source that creates one or reads its elements needs the MFC header that defines
// it.
class CDWordArray;
class CWordArray;
class CUIntArray;
class CPtrArray;

// Inserting, removing or reordering a virtual operation moves the slots after it. A client or
// implementation class still built against the old order would then call the wrong function, so
// every module using this header has to be rebuilt together.
class QV_EXPORT CControlPoint : public CZovedizObject {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;
    using IdList = LUMCArray<unsigned long, unsigned long>; // values are 32-bit
    using WordList = LUMCArray<unsigned short, unsigned short>;
    using UIntList = LUMCArray<unsigned int, unsigned int>;
    using PtrList = LUMCArray<void*, void*>;

    // No operation declared here is pure, so a bare CControlPoint can still be constructed by
    // mistake. It would answer with the base defaults instead of failing.
    CControlPoint();
    // Copies the root and the four fields; writes no trace.
    CControlPoint(const CControlPoint& other);
    // Not virtual: the static type of the left side selects the operator. Assigning through a
    // CControlPoint reference runs this one, which knows nothing of the fields an implementation
    // class adds. For whole objects use the editing-copy pair below, which works with the object's
    // own class.
    CControlPoint& operator=(const CControlPoint& other);

    // ---- Virtual operations, in slot order -------------------------------------------------------
    ~CControlPoint() override;
    void Serialize2(std::fstream* stream, short mode) override;
    // An implementation class that overrides this form hides the std::string overload of the same
    // name for calls made through the derived type. Call through a CControlPoint pointer, or add a
    // using declaration, to reach both.
    virtual void GetCategory2(int master, int locate, int order, LUMCString* out);
    virtual void GetRouteHeading(TextList* headings);
    virtual void GetAvailableTimeInfo(std::vector<std::string>* data, std::vector<std::string>* groups);
    virtual void GetOldestTime(int index, int* year, int* month, int* day);
    virtual void GetLatestTime(int index, int* year, int* month, int* day);
    // The next three operations belong together. The base answers false to both questions and its
    // setter has no effect, so a class that does not override them drops the setting without
    // telling the caller; ask this one before setting.
    virtual bool CanUseDisplayTotalLabelOption(int master);
    virtual bool GetDisplayTotalLabelOption(int master);
    virtual void SetDisplayTotalLabelOption(int master, bool display);
    virtual bool IsNumType(int master);
    virtual bool GetRequiredCondFlag();
    virtual void SetRequiredCondFlag(bool required);
    virtual bool CanUseOriginalDataTypeOption();
    virtual bool GetOriginalDataTypeOption();
    virtual void SetOriginalDataTypeOption(bool original);
    // The text is returned as a standard string from an exported class, so the library and its
    // clients must share the same runtime and string layout; otherwise the buffer is read or freed
    // wrongly.
    virtual std::string GetWebData(int master);
    virtual void SetWebData(int master, const std::string& data);
    virtual void SetCondition(const char* condition, int kind);
    virtual bool IsSetCondition();
    virtual LUMCString GetHead();
    virtual void InitializeCategory(int target);
    // Takes what ChangeCategory2 takes plus the move flag, and is virtual where the
    // ChangeCategory2 forms are not. An implementation class can therefore vary the behaviour
    // here, but not by redeclaring those forms.
    virtual void ChangeCategory2Inside(const LUMCString& label, int master, int disp, int order, bool move);
    virtual void ChangeCondition2Inside(const LUMCString& label, int master, int target);
    // This is the dictionary's numbering, not the public one, and the two overlap: dictionary type
    // 1 is public type 3, while public type 1 is dictionary type 3. Pass the value through
    // GetControlPointType before comparing it with public numbers. The base's 0 is in no listed
    // pair and so becomes 7.
    virtual unsigned short GetType();
    virtual std::uint32_t GetDicType();
    virtual void GetCondPos(WordList* flags);
    virtual void GetCatePos(IdList* places);
    // PtrList holds plain void pointers, so the compiler cannot check what goes in or comes out.
    // Cast an element back to exactly the pointer type that was stored; a cast to a different base
    // or derived type may give a wrong address.
    virtual int GetDispray(PtrList* columns, int create);
    virtual int CreateDisplayObject();
    virtual int CheckDispColOb(CQDELDisprayColObjectNew* column);
    virtual void ResetCateID();
    // Because the base turns this MFC form into the engine form, the engine forms are where an
    // implementation class supplies the result. The key is a non-const reference: pass a named
    // string and expect that it may be changed.
    virtual int GetCategoryInfo(CDWordArray* ids, PtrList* labels, int reload, int mode, CString& key,
                                unsigned long option);
    // The leading limit is what separates this overload from the next one, which has the same
    // remaining parameters.
    virtual int GetCategoryInfo(long limit, IdList* order, PtrList* labels, int reload, int mode, LUMCString& key,
                                unsigned long option);
    virtual int GetCategoryInfo(IdList* order, PtrList* labels, int reload, int mode, LUMCString& key,
                                unsigned long option);
    virtual int GetCondInfo(CDWordArray* ids, CWordArray* flags, PtrList* labels, int reload, int mode, CString& key,
                            unsigned long option);
    virtual int GetCondInfo(long limit, IdList* ids, WordList* flags, PtrList* labels, int reload, int mode,
                            LUMCString& key, unsigned long option);
    virtual int GetCondInfo(IdList* ids, WordList* flags, PtrList* labels, int reload, int mode, LUMCString& key,
                            unsigned long option);
    virtual std::uint32_t GetCateIDNum();
    virtual void CopyToCond();
    virtual int SetCategoryInfo(CDWordArray& places);
    virtual int SetCategoryInfo(IdList& places);
    // Only flags are passed, without the ids that GetCondInfo delivers beside them. A flag can be
    // matched to its category by position alone, so keep the length and order of the list that was
    // read.
    virtual void SetCondInfo(CWordArray& flags);
    virtual void SetCondInfo(WordList& flags);
    virtual void SetAllFlagAgg(int flag);
    virtual void SetAllFlagCond(int flag);
    // The dates are passed by value, so the caller's variables stay as they are. The Agg and Cond
    // settings have separate setters and getters; changing the period on one side does not ask for
    // a change on the other.
    virtual void SetDateAgg(DICDateInfo from, DICDateInfo to);
    virtual void SetDateCond(DICDateInfo from, DICDateInfo to);
    // The base answers -1 because 0 is a possible index. Test for a negative value, not for zero,
    // to find that no index is set.
    virtual int GetUseIndex();
    virtual void SetUseIndex(int index);
    // The elements are untyped pointers. Closing-date objects are created, owned and deleted by
    // their time point, so a caller must not delete them or keep them beyond the life of that
    // point.
    virtual void GetCanUseCloseObject(int* status, PtrList* objects);
    virtual std::uint32_t GetDataType();
    virtual int GetDefaultRecordDate(int* year, int* month, int* day);
    virtual void SetRecordDate(int year, int month, int day);
    virtual int GetSortAuto();
    virtual void SetSortAuto(int sortAuto);
    virtual int GetAllFlagAgg();
    virtual int GetAllFlagCond();
    // This form delivers the period, its relative counterpart and the all flag in one call; the
    // two-argument form delivers the period alone. Use this one when the caller has to tell a
    // relative period from a fixed one.
    virtual void GetDateAgg(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom, DICDateInfo* relativeTo,
                            int* allFlag, int mode);
    virtual void GetDateAgg(DICDateInfo* from, DICDateInfo* to);
    virtual void GetDateCond(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom, DICDateInfo* relativeTo,
                             int* allFlag, int mode);
    virtual void GetDateCond(DICDateInfo* from, DICDateInfo* to);
    // The base has no field for a session or a document. Its setters keep nothing and its getters
    // answer null; remembering the pointers is left to the implementation class.
    virtual void SetSession(CZovEdizSession* session);
    virtual CZovEdizSession* GetSession();
    virtual void SetDocument(CZovEdizDoc* document);
    virtual CZovEdizDoc* GetDocument();
    virtual int GetRecordDate(int* year, int* month, int* day, int useDefault);
    virtual int GetIsRecordDate();
    virtual int GetCloseDate(int* status, DICCloseDateInfo* settings);
    virtual void SetFixedItem(int fixed);
    virtual std::uint32_t GetViewPointId();
    virtual int GetRouteArray(CStringArray* keys, CStringArray* routes);
    virtual int GetRouteArray(TextList* keys, TextList* routes);
    // All four arguments have the same type, so exchanging two of them still compiles. Keep the
    // order key, route, heading, comment. Each is a non-const reference and needs a named string.
    virtual int SetRoute(CString& key, CString& route, CString& heading, CString& comment);
    virtual int SetRoute(LUMCString& key, LUMCString& route, LUMCString& heading, LUMCString& comment);
    virtual int GetRoute(CString& key, CString* route, CString* heading, CString* comment);
    virtual int GetRoute(LUMCString& key, LUMCString* route, LUMCString* heading, LUMCString* comment);
    virtual int GetIsDispTotal();
    virtual void SetIsDispTotal(int display);
    virtual void SetSoutaiDateAgg(DICDateInfo from, DICDateInfo to);
    virtual void GetSoutaiDateAgg(DICDateInfo* from, DICDateInfo* to);
    virtual void SetSoutaiDateCond(DICDateInfo from, DICDateInfo to);
    virtual void GetSoutaiDateCond(DICDateInfo* from, DICDateInfo* to);
    virtual int GetExistFlag();
    // The record stays the property of the control point, which deletes the two related points and
    // then the record. Do not delete the result or hold it past the control point's life, and
    // check for null, which is the base's answer.
    virtual QDEO_ControlPointInfo* GetControlPointInfoPtr();
    virtual void CreateControlPointInfo();
    virtual int GetCondTrueFalse();
    virtual void SetCondTrueFalse(int value);
    virtual bool GetIsStartTimeSpecified();
    virtual void SetIsStartTimeSpecified(bool specified);
    virtual void GetDefaultCloseTime(DICCloseTimeInfo* closeTime);
    virtual void SetDefaultCloseTime(DICCloseTimeInfo closeTime);
    virtual void GetCloseTime(DICCloseTimeInfo* closeTime);
    virtual void SetCloseTime(DICCloseTimeInfo closeTime);
    // The base answers 1 here, unlike its usual 0, so a class that does not override this reports
    // the option as on.
    virtual int GetIsUseCase();
    virtual void SetIsUseCase(int useCase);

    // ---- Type, existence and editing copies ------------------------------------------------------
    // The public type 1 to 8 of the dictionary type (GetType): 1->3, 3->1, 4->2, 5->4, 6->5, 11->6,
    // 12->8, any other value 7.
    unsigned long GetControlPointType();
    bool CheckExist();
    bool CheckExist_Internal();
    // A new copy of the same implementation class, owned by the caller until it is handed back below.
    CControlPoint* StartEditSpecification();
    // Assigns the copy back when commit is true; deletes the copy in every case.
    void EndEditSpecification(CControlPoint* copy, bool commit);

    // ---- Periods, dates and start times ----------------------------------------------------------
    void SetBaseDate(int year, int month, int day);
    // Leaves out the direction, months and days that GetPeriodEx gives for each end. A caller that
    // means to write a period back with SetPeriodEx should read it with GetPeriodEx, or it has no
    // values for those six arguments.
    void GetPeriod(int period, int* kind, int* fromYear, int* fromMonth, int* fromDay, int* toYear, int* toMonth,
                   int* toDay);
    void GetPeriodEx(int period, int* kind, int* fromYear, int* fromMonth, int* fromDay, int* toYear, int* toMonth,
                     int* toDay, int* fromDirection, int* fromMonths, int* fromDays, int* toDirection, int* toMonths,
                     int* toDays);
    void GetPeriodEx_Internal(int period, int* kind, int* fromYear, int* fromMonth, int* fromDay, int* toYear,
                              int* toMonth, int* toDay, int* fromDirection, int* fromMonths, int* fromDays,
                              int* toDirection, int* toMonths, int* toDays);
    // Every argument is an int, so a wrong order is not caught at compile time. Both dates come
    // first, from before to; then direction, months and days for the from end, and the same three
    // for the to end.
    void SetPeriodEx(int period, int kind, int fromYear, int fromMonth, int fromDay, int toYear, int toMonth, int toDay,
                     int fromDirection, int fromMonths, int fromDays, int toDirection, int toMonths, int toDays);
    void SetPeriodEx_Internal(int period, int kind, int fromYear, int fromMonth, int fromDay, int toYear, int toMonth,
                              int toDay, int fromDirection, int fromMonths, int fromDays, int toDirection, int toMonths,
                              int toDays);
    // Has no period selector and no relative arguments, unlike SetPeriodEx, so the caller cannot
    // choose here which period is changed.
    void ChangePeriod(int kind, int fromYear, int fromMonth, int fromDay, int toYear, int toMonth, int toDay);
    void GetRecordDateInfo(int* year, int* month, int* day);
    bool GetIsRecordDateInfo();
    void GetDefaultRecordDateInfo(int* year, int* month, int* day);
    void SetRecordDateInfo(int year, int month, int day);
    // The type of the output pointer alone selects among the three forms. A bare nullptr fits them
    // all and does not compile.
    void GetRelativeString(int period, LUMCString* text);
    void GetRelativeString(int period, CString* text);
    void GetRelativeString(int period, std::string* text);
    void GetDefaultStartTime(int* day, int* hour, int* minute, int* second, int* reserved);
    void GetSpecifiedStartTime(bool* specified, int* day, int* hour, int* minute, int* second, int* reserved);
    void ChangeStartTime(bool specified, int day, int hour, int minute, int second, int reserved);
    // The three lists are output only: SetFiscalYearStartDateInfo accepts just the single month,
    // day and flag.
    void GetFiscalYearStartDateInfo(UIntList* months, UIntList* days, UIntList* flags, int* month, int* day, int* flag);
    void GetFiscalYearStartDateInfo(CUIntArray* months, CUIntArray* days, CUIntArray* flags, int* month, int* day,
                                    int* flag);
    void GetFiscalYearStartDateInfo(std::vector<unsigned int>* months, std::vector<unsigned int>* days,
                                    std::vector<unsigned int>* flags, int* month, int* day, int* flag);
    void SetFiscalYearStartDateInfo(int month, int day, int flag);

    // ---- Categories and conditions ---------------------------------------------------------------
    int GetCategoryNumber(int locate);
    void GetCategory(int master, int locate, int order, std::string* out);
    CString GetCategory(int master, int locate, int order);
    void GetCategory2(int master, int locate, int order, std::string* out);
    void ReloadCategory(int master, const char* key, int search, int nonmatch);
    void ReloadCategory(int master, const CString& key, int search, int nonmatch);
    // Of the reload forms, this is the one that accepts a limit. The CString form below has no
    // such argument, so its caller cannot choose one.
    void ReloadCategory_Internal(int master, const char* key, int search, int nonmatch, long limit);
    void ReloadCategory_Internal(int master, const CString& key, int search, int nonmatch);
    void ChangeCategory(const LUMCString& categories, int master, int disp, int order);
    void ChangeCategory(const CString& categories, int master, int disp, int order);
    void ChangeCategory(const char* categories, int master, int disp, int order);
    void ChangeCategory2(const LUMCString& category, int master, int disp, int order);
    void ChangeCategory2(const CString& category, int master, int disp, int order);
    void ChangeCategory2(const char* category, int master, int disp, int order);
    // No count is passed with the five vectors. Give them equal lengths, for example three entries
    // in each for three names. The pointers are not const, so do not rely on the contents staying
    // unchanged.
    void SetChangedCategory(int master, std::vector<std::string>* names, std::vector<int>* first,
                            std::vector<int>* second, std::vector<int>* disps, std::vector<int>* orders);
    void ChangeCondition(const LUMCString& categories, int master, int target);
    void ChangeCondition(const CString& categories, int master, int target);
    void ChangeCondition(const char* categories, int master, int target);
    void ChangeCondition2(const LUMCString& category, int master, int target);
    void ChangeCondition2(const CString& category, int master, int target);
    void ChangeCondition2(const char* category, int master, int target);
    int GetLoadedCategoryNumber();
    void GetCategoryOrderKind(int* kind);
    void SetCategoryOrderKind(int kind);
    // The argument is const and the trimmed text comes back as a new string; ignoring the result
    // has no effect on the original.
    LUMCString TrimWbyteBlank(const LUMCString& text);
    void GetFreeCond(TextList* out);
    void GetConditionString(int master, std::string* out);

    // ---- Names, display and routes ---------------------------------------------------------------
    LUMCString GetName();
    void GetName(int master, std::string* out);
    CString GetName(int master);
    void SetName(const char* name, int master);
    void SetName(const CString& name, int master);
    void GetDisplayType(int master, TextList* headings, LUMCString* current);
    void GetDisplayType(int master, CStringArray* headings, CString* current);
    void GetDisplayType(int master, std::vector<std::string>* headings, std::string* current);
    void SetDisplayType(CZovEdizDoc* document, int master, LUMCString heading);
    void SetDisplayType(CZovEdizDoc* document, int master, const CString& heading);
    void SetDisplayType(CZovEdizDoc* document, int master, const char* heading);
    void GetDisplayFormat(int master, int* kind, int* width);
    void SetDisplayFormat(CZovEdizDoc* document, int master, int kind, int width);
    void GetDisplayTotal(int* value);
    void SetDisplayTotal(int value);
    void SetDisplayTotal_Internal(int value);
    void GetHead(std::string* out);
    // Delivers a single text, whereas the virtual operation of the same name fills a list of
    // headings.
    void GetRouteHeading(std::string* out);
    void InitializeDisplayObject();
    int EnableRoute(const LUMCString& route);
    int EnableRoute(CString route);
    // Returns bool while the other two forms return int. Any nonzero number converts to true, so a
    // caller that compares exact result codes cannot switch to this form unchanged.
    bool EnableRoute(const char* route);
    // This query and the getter report through a pointer and the setter returns nothing, so a
    // refusal can reach the caller only as an exception. Ask here before calling SetInOption.
    void CanUseInOption(int* value);
    void GetInOption(int* value);
    void SetInOption(int value);
    void CanUseCaseOption(int* value);
    void GetCaseOption(int* value);
    void SetCaseOption(int value);

    // ---- Dictionary information --------------------------------------------------------------------
    void GetControlPointGroupInformation(std::string* name, int* kind, std::string* text, int* firstYear,
                                         int* firstMonth, int* firstDay, int* secondYear, int* secondMonth,
                                         int* secondDay, std::string* comment);
    // The dates leave as separate numbers, while the stored description holds them as text:
    // "2004/04/01" corresponds to 2004, 4 and 1. That text is empty when the dictionary has no
    // date, so a caller must allow for a missing one.
    void GetControlPointGroupInformation_Internal(std::string* name, int* kind, std::string* text, int* firstYear,
                                                  int* firstMonth, int* firstDay, int* secondYear, int* secondMonth,
                                                  int* secondDay, std::string* comment);
    void GetControlPointInformation(std::string* name, int* kind, std::string* text, int* firstYear, int* firstMonth,
                                    int* firstDay, int* secondYear, int* secondMonth, int* secondDay, int* type,
                                    std::string* groupName, std::string* codeHeading, std::string* labelHeading,
                                    std::string* sortKeyHeading, std::string* relatedName, CControlPoint** related,
                                    std::string* comment);
    // The stored description has a null related point when the related name is empty, so check the
    // pointer before use. Related points held there are deleted by the control point that owns the
    // description, not by the caller.
    void GetControlPointInformation_Internal(std::string* name, int* kind, std::string* text, int* firstYear,
                                             int* firstMonth, int* firstDay, int* secondYear, int* secondMonth,
                                             int* secondDay, int* type, std::string* groupName,
                                             std::string* codeHeading, std::string* labelHeading,
                                             std::string* sortKeyHeading, std::string* relatedName,
                                             CControlPoint** related, std::string* comment);
    // The stored description has one schema and one table for the code, label and sort-key columns
    // together; the column is what differs among these three queries.
    void GetControlPointCodeInformation(std::string* heading, std::string* schema, std::string* table,
                                        std::string* comment, std::string* column);
    void GetControlPointCodeInformation_Internal(std::string* heading, std::string* schema, std::string* table,
                                                 std::string* comment, std::string* column);
    void GetControlPointLabelInformation(std::string* heading, std::string* schema, std::string* table,
                                         std::string* comment, std::string* column);
    void GetControlPointLabelInformation_Internal(std::string* heading, std::string* schema, std::string* table,
                                                  std::string* comment, std::string* column);
    // Beyond what the code and label queries give, this one has an order number. The stored
    // description keeps 1 or 2 and turns any other dictionary value into 0, so treat 0 as a
    // possible answer.
    void GetControlPointSortKeyInformation(std::string* heading, std::string* schema, std::string* table, int* order,
                                           std::string* comment, std::string* column);
    void GetControlPointSortKeyInformation_Internal(std::string* heading, std::string* schema, std::string* table,
                                                    int* order, std::string* comment, std::string* column);
    void GetControlPointSchemaInformation(std::string* schema, std::string* comment, std::string* text,
                                          std::string* path);
    void GetControlPointSchemaInformation_Internal(std::string* schema, std::string* comment, std::string* text,
                                                   std::string* path);
    void GetControlPointTableInformation(std::string* table, std::string* comment);
    void GetControlPointTableInformation_Internal(std::string* table, std::string* comment);
    long GetDBType();

protected:
    // Entry i here and entry i of the next list describe the same route. Add, remove and clear in
    // both together, or headings will be shown with another route's comment.
    TextList m_arrAvailableTimeData;  // route headings of the usable closing-date objects
    TextList m_arrAvailableTimeGroup; // their route comments, same order
    // Setting "a" and then "b" leaves "a,b" here and two entries in the list below. A condition
    // may contain a comma itself, so count or separate conditions from the list, not by splitting
    // this text. Update both together.
    LUMCString m_strSetCondition;     // the free conditions set so far, joined by ","
    TextList m_arrSetCondition;       // one entry per free condition set

private:
    // Splits "YYYY/MM/DD" at "/" into three decimal numbers.
    bool DivideTimeString(std::string text, int* first, int* second, int* third);
};
