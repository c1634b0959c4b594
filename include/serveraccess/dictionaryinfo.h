// CQDEIDictionaryInfo: the lists of the server dictionary and the dictionary status (library
// LUM_I_9000).
//
// The object holds six work lists of its control-point walk (point ids, vias and levels of the walk;
// point ids, next ids and pass-through marks of the join records), which each walk empties and
// refills; no caller reads them. Construction makes them empty; copying copies them element by
// element. Everything else keeps no state between calls. Calls follow the convention of getinfo.h:
// client handle and the session's message buffer first, 1 or 0 with the server's message registered.
#pragma once

#include "lumcarray.h"
#include "qv_export.h"
#include "serveraccess/regmessage.h"

class QV_EXPORT CQDEIDictionaryInfo {
public:
    CQDEIDictionaryInfo();
    CQDEIDictionaryInfo(const CQDEIDictionaryInfo& other);
    CQDEIDictionaryInfo& operator=(const CQDEIDictionaryInfo& other);
    ~CQDEIDictionaryInfo();

    // Tells the server the session's dictionary status (the session sends 1 and 2).
    int SetDictionaryStatus(void* cv, CQDEDRegisterMessage* messages, int status);
    // No request: nothing in the system keeps a status to report, so *status becomes 0. Returns 1.
    int GetDictionaryStatus(void* cv, CQDEDRegisterMessage* messages, int* status);
    // Nothing to free: returns 1 and sends nothing.
    int FreeDictionaryInfo(void* cv, CQDEDRegisterMessage* messages);

private:
    using IdList = LUMCArray<unsigned long, unsigned long>;
    IdList m_walkIds;
    IdList m_walkVias;
    IdList m_walkLevels;
    IdList m_linkIds;
    IdList m_linkNextIds;
    IdList m_linkPassMarks;
};
