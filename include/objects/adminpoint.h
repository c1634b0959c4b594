// CQDELAdminPointObjectNew: the control point object behind CControlPoint (library LUM_O_9000).
//
// One dimension of a report bound to one view point of the server dictionary: its categories with
// their display places and condition flags, the display columns that carry labels and headings (owned),
// the routes by which data items reach it, its sort keys, its record dates, display and command
// options, and the description cache record (owned). It is saved as the record "LAPO". Time points and
// time templates derive from it.
//
// Category places are 0, 1, 2 ... for shown categories and ZOV_HIDDEN_PLACE / ZOV_HIDDEN_PLACE2 for
// the two kinds of hidden one; "none" of the unique ids and loaded sort values is ZOV_NONE_ID.
//
// A member-wise copy would share the display columns and the description record with its source,
// and each control point destroys its own: the copy constructor makes its own columns.
#pragma once

#include <cstdint>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "lumctime.h"
#include "lumvw.h"
#include "mfc_string.h"
#include "objects/controlpoint.h"
#include "qv_export.h"

// Results of the category fetches (GetCategoryInfo, GetCondInfo); 1 is success.
inline constexpr int QDEL_RC_ERR = 0;       // the dictionary request failed, or no route to ask through
inline constexpr int QDEL_RC_MAXOVER = 3;   // more categories than the limit
inline constexpr int QDEL_RC_ZERO = 4;      // no category for the request
inline constexpr int QDEL_RC_ERR_PARAM = 5; // the limit is not positive

class QV_EXPORT CQDELAdminPointObjectNew : public CControlPoint {
    friend class OldFormatAccess;

public:
    // Bound to the session and the document (both may be null); dictionary id 0, empty heading and lists.
    explicit CQDELAdminPointObjectNew(CZovEdizSession* session = nullptr, CZovEdizDoc* document = nullptr);
    CQDELAdminPointObjectNew(const CQDELAdminPointObjectNew& other);

    // ---- Virtual operations of CControlPoint, in slot order ----------------------------------------
    ~CQDELAdminPointObjectNew() override;
    void Serialize2(std::fstream* stream, short mode) override;
    void GetCategory2(int master, int locate, int order, LUMCString* out) override;
    void GetRouteHeading(TextList* headings) override;
    void GetAvailableTimeInfo(std::vector<std::string>* data, std::vector<std::string>* groups) override;
    void GetOldestTime(int index, int* year, int* month, int* day) override;
    void GetLatestTime(int index, int* year, int* month, int* day) override;
    bool CanUseDisplayTotalLabelOption(int master) override;
    bool GetDisplayTotalLabelOption(int master) override;
    void SetDisplayTotalLabelOption(int master, bool display) override;
    bool IsNumType(int master) override;
    bool GetRequiredCondFlag() override;
    void SetRequiredCondFlag(bool required) override;
    bool CanUseOriginalDataTypeOption() override;
    bool GetOriginalDataTypeOption() override;
    void SetOriginalDataTypeOption(bool original) override;
    std::string GetWebData(int master) override;
    void SetWebData(int master, const std::string& data) override;
    bool IsSetCondition() override;
    LUMCString GetHead() override { return m_strHead; }
    void InitializeCategory(int target) override;
    void ChangeCategory2Inside(const LUMCString& label, int master, int disp, int order, bool move) override;
    void ChangeCondition2Inside(const LUMCString& label, int master, int target) override;
    unsigned short GetType() override;
    std::uint32_t GetDicType() override { return m_dwDicType; }
    void GetCondPos(WordList* flags) override { *flags = m_arrCondPos; }
    void GetCatePos(IdList* places) override { *places = m_arrCatePos; }
    int GetDispray(PtrList* columns, int create) override;
    int CreateDisplayObject() override;
    int CheckDispColOb(CQDELDisprayColObjectNew* column) override;
    void ResetCateID() override { m_arrCateID.RemoveAll(); }
    int GetCategoryInfo(long limit, IdList* order, PtrList* labels, int reload, int mode, LUMCString& key,
                        unsigned long option) override;
    int GetCategoryInfo(IdList* order, PtrList* labels, int reload, int mode, LUMCString& key,
                        unsigned long option) override;
    int GetCondInfo(long limit, IdList* ids, WordList* flags, PtrList* labels, int reload, int mode, LUMCString& key,
                    unsigned long option) override;
    int GetCondInfo(IdList* ids, WordList* flags, PtrList* labels, int reload, int mode, LUMCString& key,
                    unsigned long option) override;
    std::uint32_t GetCateIDNum() override { return static_cast<std::uint32_t>(m_arrCateID.size()); }
    void CopyToCond() override;
    int SetCategoryInfo(CDWordArray& places) override;
    int SetCategoryInfo(IdList& places) override;
    void SetCondInfo(CWordArray& flags) override;
    void SetCondInfo(WordList& flags) override;
    int GetUseIndex() override { return -1; }
    void SetUseIndex(int) override {}
    std::uint32_t GetDataType() override { return m_dwDataType; }
    int GetDefaultRecordDate(int* year, int* month, int* day) override;
    void SetRecordDate(int year, int month, int day) override;
    int GetSortAuto() override;
    void SetSortAuto(int sortAuto) override { m_iSortAuto = sortAuto; }
    void SetSession(CZovEdizSession* session) override { m_pSession = session; }
    CZovEdizSession* GetSession() override { return m_pSession; }
    void SetDocument(CZovEdizDoc* document) override { m_pDocument = document; }
    CZovEdizDoc* GetDocument() override { return m_pDocument; }
    int GetRecordDate(int* year, int* month, int* day, int useDefault) override;
    int GetIsRecordDate() override;
    void SetFixedItem(int fixed) override { m_iFixedItem = fixed; }
    std::uint32_t GetViewPointId() override { return m_dwViewPointId; }
    int GetRouteArray(CStringArray* keys, CStringArray* routes) override;
    int GetRouteArray(TextList* keys, TextList* routes) override;
    int SetRoute(CString& key, CString& route, CString& heading, CString& comment) override;
    int SetRoute(LUMCString& key, LUMCString& route, LUMCString& heading, LUMCString& comment) override;
    int GetRoute(CString& key, CString* route, CString* heading, CString* comment) override;
    int GetRoute(LUMCString& key, LUMCString* route, LUMCString* heading, LUMCString* comment) override;
    int GetIsDispTotal() override { return m_iIsDispTotal; }
    void SetIsDispTotal(int display) override { m_iIsDispTotal = display; }
    int GetExistFlag() override { return m_iExistFlag; }
    QDEO_ControlPointInfo* GetControlPointInfoPtr() override { return m_pControlPointInfo; }
    void CreateControlPointInfo() override;
    int GetCondTrueFalse() override;
    void SetCondTrueFalse(int value) override;

    // ---- Virtual operations of this class, in slot order -------------------------------------------
    virtual int GetCondInfo(CDWordArray* ids, CWordArray* flags, CPtrArray* labels, int reload, int mode, CString& key,
                            unsigned long option);
    virtual int DeleteRoute(CString& key);
    virtual int DeleteRoute(LUMCString& key);
    virtual int CountCloseInfo() { return 0; }
    virtual void RemoveRoute(LUMCString& key);
    // Binds a control point read from a document and restores its sort state; 0 when the sort keys
    // cannot be read.
    virtual int Initialize(CZovEdizSession* session, CZovEdizDoc* document);
    virtual int CheckDispColArray(PtrList* columns);
    virtual CQDELAdminPointObjectNew& operator=(CQDELAdminPointObjectNew& source);
    // Returns the object to its dictionary-free state; destroys the display columns and the description.
    virtual void DeleteContents();
    virtual int GetDispray(CPtrArray* columns, int create);

    // The overloads of the base stay visible beside the ones overridden here.
    using CControlPoint::GetCategory;
    using CControlPoint::GetCategory2;
    using CControlPoint::GetCategoryInfo;
    using CControlPoint::GetCondInfo;
    using CControlPoint::GetHead;
    using CControlPoint::GetRouteHeading;

    // ---- Identity and save catalog version ---------------------------------------------------------
    void SetData(unsigned long id, LUMCString head, unsigned long dataType, unsigned short type, unsigned long dicType);
    void SetData(unsigned long id, const CString& head, unsigned long dataType, unsigned short type,
                 unsigned long dicType);
    void GetData(unsigned long* id, LUMCString& head, unsigned long* dataType);
    void GetData(unsigned long* id, CString& head, unsigned long* dataType);
    unsigned short GetSaveCatalogVersion();
    // Passes the version on to every display column.
    void SetSaveCatalogVersion(unsigned short version);
    void SetViewPointId(std::uint32_t id) { m_dwViewPointId = id; }
    CString mfc_GetHead();
    void GetText(const char** text);

    // ---- Whole object ------------------------------------------------------------------------------
    // Copies the settings of a control point of the same view point, keeping this one's identity.
    void CopyDetailInfo(CQDELAdminPointObjectNew& source);
    // 1 when both have the same non-zero number of routes and equal first grouping ids.
    int IsEqualTo(CQDELAdminPointObjectNew& other);

    // ---- Categories and sort keys ------------------------------------------------------------------
    int GetCategoryInfo(IdList* ids, IdList* order, int reload, int mode, LUMCString& key, unsigned long option);
    int GetCategoryInfo(long limit, IdList* ids, IdList* order, int reload, int mode, LUMCString& key,
                        unsigned long option);
    int GetCategoryInfo(long limit, CDWordArray* ids, CPtrArray* labels, int reload, int mode, CString& key,
                        unsigned long option);
    int GetCondInfo(long limit, CDWordArray* ids, CWordArray* flags, CPtrArray* labels, int reload, int mode,
                    CString& key, unsigned long option);
    int GetCategory(WordList* flags, IdList* order, IdList* ids, WordList* kinds, unsigned short* master);
    int GetCategory(CWordArray* flags, CDWordArray* order, CDWordArray* ids, CWordArray* kinds, unsigned short* master);
    int SetCategory(WordList& flags, IdList& order, IdList& ids, WordList& kinds, unsigned short& master);
    int SetCategory(CWordArray& flags, CDWordArray& order, CDWordArray& ids, CWordArray& kinds, unsigned short& master);
    int GetOrder(IdList* order);
    int GetOrder(CDWordArray* order);
    void CopyToCate();
    void SetCategoryForDrilling(unsigned long id, LUMCString text1, LUMCString text2);
    void SetCategoryForDrilling(unsigned long id, CString text1, CString text2);
    void GetSortKey(TextList* names, IdList* orders);
    void GetSortKey(CStringArray* names, CDWordArray* orders);
    int GetSortIndex(unsigned short* index);
    void SetSortIndexInfo(unsigned short& index, unsigned short& order);
    int GetSortInfo(unsigned long* keyId, unsigned long* direction);
    int GetMaskMode(CZovEdizSession* session);
    void SetMaskMode(int mode) { m_iMaskMode = mode; }

    // ---- Routes ------------------------------------------------------------------------------------
    int GetGroupingCount();
    void GetGroupingId(unsigned int index, QDEO_GroupingId* out);
    void GetGroupingId(LUMCString& key, QDEO_GroupingId* out);
    void GetGroupingId(CString& key, QDEO_GroupingId* out);
    void SetPathInDimension(LUMCString& path) { m_strPathInDimension = path; }
    void SetPathInDimension(CString& path);
    void GetPathInDimension(LUMCString* path) { *path = m_strPathInDimension; }

    // ---- Display columns ---------------------------------------------------------------------------
    // Appends a display column read from a document (the control point takes it over); the new count.
    int AddDispray(CZovedizObject* column);
    // Empties the list without destroying the columns.
    void RemoveDisplayAll() { m_arrDispray.RemoveAll(); }
    void MakeHeadingList(TextList* headings);

    // ---- Record dates ------------------------------------------------------------------------------
    void SetIsRecordDate(int flag);
    int IsMostRecentInRecordDate();

    // ---- Links within the dimension ----------------------------------------------------------------
    void SetParentViewPoint(CQDELAdminPointObjectNew* point) { m_pParentViewPoint = point; }
    CQDELAdminPointObjectNew* GetParentViewPoint() { return m_pParentViewPoint; }
    void SetChildViewPoint(CQDELAdminPointObjectNew* point) { m_pChildViewPoint = point; }
    CQDELAdminPointObjectNew* GetChildViewPoint() { return m_pChildViewPoint; }
    unsigned int GetParentAdimnUID() { return m_uParentAdminUID; }
    unsigned int GetChildAdimnUID() { return m_uChildAdminUID; }
    // 1 for a null pointer or a control point of exactly this class, 4 otherwise.
    int CheckParentViewPoint(CQDELAdminPointObjectNew* point);
    int CheckChildViewPoint(CQDELAdminPointObjectNew* point);

    // ---- Flags and options -------------------------------------------------------------------------
    void SetIconType(unsigned short type) { m_nIconType = type; }
    unsigned short GetIconType() { return m_nIconType; }
    void SetExistFlag(int exists) { m_iExistFlag = exists; }
    int IsFixedItem() { return m_iFixedItem; }
    void SetIsDispAsData(int flag) { m_iIsDispAsData = flag; }
    int GetIsDispAsData() { return m_iIsDispAsData; }
    void SetIsRequiredCond(int flag) { m_iIsRequiredCond = flag; }
    int GetIsRequiredCond() { return m_iIsRequiredCond; }
    void SetOpenFlag(int open);
    int GetOpenFlag();
    void SetSelectedFlag(int selected);
    int GetSelectedFlag();
    unsigned short GetBaseCaseType();
    void SetBaseCaseType(unsigned short type);
    unsigned short GetWhereInCondType();
    void SetWhereInCondType(unsigned short type);

    // ---- Description cache -------------------------------------------------------------------------
    // Deletes the two related control points, then the record; nothing without a record.
    void DeleteControlPointInfo();

protected:
    CZovEdizSession* m_pSession;                  // not owned
    CZovEdizDoc* m_pDocument;                     // not owned
    std::uint16_t m_nLoadedSortFlag;              // as read: 1 no sort key chosen, 0 chosen
    std::uint32_t m_dwLoadedSortKey;              // as read; ZOV_NONE_ID for none
    std::uint32_t m_dwLoadedSortOrder;            // as read; ZOV_NONE_ID for none
    std::uint16_t m_nSaveCatalogVersion;          // ZOV_NONE_WORD when not set
    int m_iCond_TrueFalse;                        // condition true/false mode 0, 1 or 2
    int m_iCond_TrueFalseSaved;                   // a stored copy of it
    std::uint32_t m_dwViewPointId;                // the key of every dictionary request
    LUMCString m_strHead;                         // heading
    std::uint16_t m_nType;                        // dictionary type (GetType)
    std::uint32_t m_dwDataType;                   // data type
    std::uint16_t m_nMaster;                      // index in m_arrDispray of the current master column
    WordList m_arrCondPos;                        // per category: 1 in the condition, 0 not
    WordList m_arrCateKind;                       // per category: the dictionary's kind value
    IdList m_arrCatePos;                          // per category: display place or a hidden place
    IdList m_arrCateID;                           // category ids in dictionary order
    PtrList m_arrDispray;                         // CQDELDisprayColObjectNew*, owned
    UIntList m_arrDisprayUID;                     // unique ids of the display columns in the record
    std::uint16_t m_nSortIndex;                   // chosen sort key; ZOV_NONE_WORD for none
    TextList m_arrSortKeyName;                    // names of the sort keys offered
    IdList m_arrSortKeyId;                        // their ids
    IdList m_arrSortKeyOrder;                     // per sort key: 0 ascending, 1 descending
    int m_iSortAuto;                              // 1 automatic order, 0 the user's places
    std::uint32_t m_dwDicType;                    // dictionary type of the view point
    std::uint16_t m_nIconType;                    // icon type
    std::uint16_t m_nStateFlag;                   // 1 open, 0x10 selected
    int m_iExistFlag;                             // 1 while the view point exists
    TextList m_arrRouteKey;                       // route keys
    TextList m_arrRoute;                          // route texts
    std::uint16_t m_nGetInfoFlag;                 // fetched: 1 categories, 2 display columns, 4 sort keys
    TextList m_arrRouteHeading;                   // route headings
    TextList m_arrRouteComment;                   // route comments
    CQDELAdminPointObjectNew* m_pParentViewPoint; // not owned
    CQDELAdminPointObjectNew* m_pChildViewPoint;  // not owned
    unsigned int m_uParentAdminUID;               // as written or read; ZOV_NONE_ID for none
    unsigned int m_uChildAdminUID;                // as written or read; ZOV_NONE_ID for none
    LUMCString m_strPathInDimension;              // path in the dimension
    int m_iIsRecordDate;                          // a record date applies
    DICDateInfo m_DefaultRecordDate;              // cached from the dictionary
    DICDateInfo m_RecordDate;                     // set on the control point
    LUMCTime m_tRecordDateSet;                    // when it was set
    int m_iFixedItem;                             // 1 fixed
    int m_iMaskMode;                              // 1 not decided, 2 no masking, 3 masking
    int m_iIsDispTotal;                           // the total line is shown
    std::uint16_t m_nBaseCaseType;                // the CASE switch
    std::uint16_t m_nWhereInCondType;             // the IN switch
    QDEO_ControlPointInfo* m_pControlPointInfo;   // owned; null when none was made
    int m_iIsDispAsData;                          // original-data-type option
    int m_iIsRequiredCond;                        // condition required
    LUMCString m_strExtra1;                       // kept, copied and written back
    LUMCString m_strExtra2;
    int m_iExtra1;
    int m_iExtra2;

private:
    // The record dates and options that both the assignment and the detail copy take over.
    void CopyDetailOptions(const CQDELAdminPointObjectNew& source);
};
