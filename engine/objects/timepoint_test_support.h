// What the time-point tests share: a probe of a time point or time template that shows its closing-date
// objects, route arrays and set marks, and fills routes and closing-date objects without asking the
// dictionary.
#pragma once

#include <string>

#include "objects/closeobject.h"
#include "objects/timepoint.h"

namespace lumo::testing {

template <class Point> class TimeProbe : public Point {
public:
    using Point::Point;

    // A route entry as the route table holds it.
    void AddRoute(const char* key, const char* route) {
        this->m_arrRouteKey.Add(LUMCString(key));
        this->m_arrRoute.Add(LUMCString(route));
        this->m_arrRouteHeading.Add(LUMCString(std::string(key) + "-head"));
        this->m_arrRouteComment.Add(LUMCString(std::string(key) + "-comment"));
    }
    // The route keys joined by ",".
    std::string RouteKeys() const {
        std::string out;
        for (int i = 0; i < this->m_arrRouteKey.GetSize(); ++i)
            out += (i > 0 ? "," : "") + this->m_arrRouteKey[i].bytes();
        return out;
    }
    // A closing-date object of this point, linked to it, for the route `key`.
    CQDELCloseObjectNew* AddCloseObject(const char* key, int use = 1) {
        auto* object = new CQDELCloseObjectNew(this->GetSession());
        LUMCString k(key), route(std::string(key) + "-rel"), head(std::string(key) + "-head"), comment;
        object->SetCloseInfo(k, route, DICCloseDateInfo{}, head, comment);
        object->SetUse(use);
        object->SetTimeObject(this);
        this->m_arrCloseObject.Add(object);
        return object;
    }
    // An entry without an object, which the readers of the list report with the check result 2.
    void AddEmptyCloseSlot() { this->m_arrCloseObject.Add(nullptr); }
    int CloseCount() const { return this->m_arrCloseObject.GetSize(); }
    CQDELCloseObjectNew* Close(int index) const { return static_cast<CQDELCloseObjectNew*>(this->m_arrCloseObject[index]); }
    // The route keys of the closing-date objects joined by ",".
    std::string CloseKeys() const {
        std::string out;
        for (int i = 0; i < CloseCount(); ++i) {
            LUMCString key;
            Close(i)->GetPtblid(&key);
            out += (i > 0 ? "," : "") + key.bytes();
        }
        return out;
    }
    // 1 when every closing-date object is linked to this point.
    bool AllLinkedHere() const {
        for (int i = 0; i < CloseCount(); ++i) {
            CQDELTimePointObjectNew* owner = nullptr;
            Close(i)->GetTimeObject(&owner);
            if (owner != this)
                return false;
        }
        return true;
    }
    int AggPeriodSet() const { return this->m_iAggPeriodSet; }
    int CondPeriodSet() const { return this->m_iCondPeriodSet; }
    int LoadedVersion() const { return this->m_nLoadedRecordVersion; }
    void SetLoadedVersion(int version) { this->m_nLoadedRecordVersion = version; }
    std::int32_t UpdateTime() const { return this->m_tUpdateTime.GetTime(); }
};

inline DICDateInfo Month(std::uint16_t year, std::uint16_t month, std::uint16_t form = 0) {
    return DICDateInfo{form, 4, year, month, 0, {0, 0, 0}};
}

} // namespace lumo::testing
