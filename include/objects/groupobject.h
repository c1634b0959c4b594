// CGroupObject: the public interface of a dictionary group (library LUM_O_9000).
//
// The analysis server's dictionary arranges control points and data items in trees of groups; a
// group object stands for one group on the client and gives its name and the dictionary's
// description of it as an entry. The implementation is CQDELGroupColObject
// (objects/groupcolobject.h). The interface holds no field; its virtual operations stand in the
// implementation's slot order with harmless bodies of its own. Class-name chain element
// "CGroupObject::"; the destructor appends "DELETED::". Groups are not saved in documents.
#pragma once

#include <iosfwd>
#include <string>

#include "engine/fwd.h"
#include "lumcstring.h"
#include "mfc_string.h"
#include "objects/zovedizobject.h"
#include "qv_export.h"

class QV_EXPORT CGroupObject : public CZovedizObject {
public:
    CGroupObject();
    CGroupObject(const CGroupObject& other);

    // ---- Virtual operations, in slot order ------------------------------------------------------
    ~CGroupObject() override;
    void Serialize2(std::fstream* stream, short mode) override;
    virtual unsigned long GetId();
    virtual void GetId(unsigned int* id);
    virtual void GetTablename(std::string* name);
    virtual void GetText(LUMCString& text);
    virtual CZovEdizSession* GetSession();

    // ---- Public methods -------------------------------------------------------------------------
    CString GetName();
    void GetName(std::string* name);
    // The dictionary's description of the group as an entry: name, kind 1 or 2, the fifth text, two
    // dates and the second text; defaults (empty texts, kind 1, zero dates) when the query fails.
    void GetControlPointEntryInformation(std::string* name, int* kind, std::string* third, int* year1, int* month1,
                                         int* day1, int* year2, int* month2, int* day2, std::string* last);
    void GetControlPointEntryInformation_Internal(std::string* name, int* kind, std::string* third, int* year1,
                                                  int* month1, int* day1, int* year2, int* month2, int* day2,
                                                  std::string* last);
    void GetDataItemEntryInformation(std::string* name, int* kind, std::string* third, int* year1, int* month1,
                                     int* day1, int* year2, int* month2, int* day2, std::string* last);
    void GetDataItemEntryInformation_Internal(std::string* name, int* kind, std::string* third, int* year1, int* month1,
                                              int* day1, int* year2, int* month2, int* day2, std::string* last);

private:
    bool DivideTimeString(std::string text, int* first, int* second, int* third);
};
