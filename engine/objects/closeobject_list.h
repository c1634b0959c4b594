// The closing-date objects a time point owns, as its pointer list holds them (internal to LUM_O_9000).
#pragma once

#include "objects/closeobject.h"
#include "objects/controlpoint.h"

namespace lumo {

inline CQDELCloseObjectNew* CloseObjectAt(const CControlPoint::PtrList& list, int index) {
    return static_cast<CQDELCloseObjectNew*>(list[index]);
}

// Deletes every closing-date object of the list and empties it.
inline void DeleteCloseObjects(CControlPoint::PtrList& list) {
    for (int i = 0; i < list.GetSize(); ++i)
        delete CloseObjectAt(list, i);
    list.RemoveAll();
}

} // namespace lumo
