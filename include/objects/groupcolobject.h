// CQDELGroupColObject: a dictionary group, the implementation of CGroupObject (library LUM_O_9000).
//
// It knows the group's id, name and kind (0 a group of data items, 1 a group of control points) and
// creates the objects of the group's entries on request (subgroups, control points, data items),
// which then belong to the caller. The document's item lists and the page's drill to details use
// it. It owns nothing; its session and document are not owned.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "mfc_types.h"
#include "objects/groupobject.h"
#include "qv_export.h"

class QV_EXPORT CQDELGroupColObject : public CGroupObject {
public:
    // Arrays of groups are built with both pointers null.
    CQDELGroupColObject(CZovEdizSession* session = nullptr, CZovEdizDoc* document = nullptr);
    CQDELGroupColObject(const CQDELGroupColObject& other);
    // Everything but the document.
    CQDELGroupColObject& operator=(const CQDELGroupColObject& other);
    void DeleteContents();

    // ---- Virtual operations, in slot order ------------------------------------------------------
    ~CQDELGroupColObject() override;
    void Serialize2(std::fstream* stream, short mode) override;
    unsigned long GetId() override;
    void GetId(unsigned int* id) override;
    void GetTablename(std::string* name) override;
    void GetText(LUMCString& text) override;
    CZovEdizSession* GetSession() override;

    // `owner` is accepted and not kept.
    void SetInfo(unsigned long id, LUMCString name, CZovedizObject* owner, unsigned short type, unsigned long dicType);
    void SetInfo(unsigned long id, CString name, CZovedizObject* owner, unsigned short type, unsigned long dicType);
    void GetInfo(unsigned long& id, LUMCString& name);
    void GetInfo(unsigned long& id, CString& name);
    void SetTablename(const char* name);
    // The name's own characters, valid while the group and its name are unchanged.
    void GetText(const char** text);
    void GetText(CString& text);
    unsigned short GetType();
    unsigned long GetDicType();
    void SetOpenFlag(int open);
    int GetOpenFlag();
    void SetSelectedFlag(int selected);
    int GetSelectedFlag();
    void SetSession(CZovEdizSession* session);
    void SetDocument(CZovEdizDoc* document);
    CZovEdizDoc* GetDocument();
    // Create the objects of the group's entries (the caller owns them); 1, or 0 when the dictionary
    // query fails.
    int GetChild(LUMCArray<unsigned int, unsigned int>& kinds, LUMCArray<void*, void*>& objects);
    int GetChild(CUIntArray& kinds, CPtrArray& objects);
    int GetChildforDataItem(LUMCArray<void*, void*>* items, unsigned int mode);
    int GetChildforDataItem(CPtrArray* items, unsigned int mode);

private:
    uint32_t m_dwId;
    LUMCString m_strName;
    uint16_t m_nType;
    uint32_t m_dwDicType;
    uint16_t m_nStateFlag;
    CZovEdizSession* m_pSession; // not owned
    CZovEdizDoc* m_pDocument;    // not owned
    LUMCString m_strTablename;
};
