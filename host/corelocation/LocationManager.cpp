#include "host/corelocation/LocationManager.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace hostcl {

namespace {

struct System {
    bool servicesEnabled = true;
    bool offersStatus = true;
    bool headingAvailable = true;
    int32_t status = kAuthorizationStatusNotDetermined;
    std::vector<LocationManager*> managers;
};

System& system() {
    static System* s = new System;
    return *s;
}

bool alive(LocationManager* manager) {
    const auto& m = system().managers;
    return std::find(m.begin(), m.end(), manager) != m.end();
}

// Each manager alive when the hook runs hears it, unless it goes (or
// loses its delegate) while an earlier one is told.
void forEachManager(const std::function<void(LocationManager*)>& tell) {
    const std::vector<LocationManager*> managers = system().managers;
    for (LocationManager* manager : managers)
        if (alive(manager) && manager->delegate()) tell(manager);
}

} // namespace

LocationManager::LocationManager() {
    system().managers.push_back(this);
}

LocationManager::~LocationManager() {
    auto& m = system().managers;
    m.erase(std::remove(m.begin(), m.end(), this), m.end());
}

bool LocationManager::locationServicesEnabled() {
    return system().servicesEnabled;
}

bool LocationManager::offersAuthorizationStatus() {
    return system().offersStatus;
}

int32_t LocationManager::authorizationStatus() {
    return system().status;
}

bool LocationManager::headingAvailable() {
    return system().headingAvailable;
}

void LocationManager::setLocationServicesEnabled(bool enabled) {
    system().servicesEnabled = enabled;
}

void LocationManager::setOffersAuthorizationStatus(bool offers) {
    system().offersStatus = offers;
}

void LocationManager::changeAuthorizationStatus(int32_t status) {
    system().status = status;
    forEachManager([&](LocationManager* m) { m->delegate()->didChangeAuthorizationStatus(m, status); });
}

void LocationManager::deliverLocation(const Location& location) {
    forEachManager([&](LocationManager* m) {
        if (!m->updatingLocation_) return;
        const bool hadOne = m->hasLastLocation_;
        const Location old = m->lastLocation_;
        m->lastLocation_ = location;
        m->hasLastLocation_ = true;
        m->delegate()->didUpdateToLocation(m, location, hadOne ? &old : nullptr);
    });
}

void LocationManager::deliverHeading(const Heading& heading) {
    forEachManager([&](LocationManager* m) {
        if (m->updatingHeading_) m->delegate()->didUpdateHeading(m, heading);
    });
}

void LocationManager::failWithError(int32_t code) {
    forEachManager([&](LocationManager* m) {
        if (m->updatingLocation_) m->delegate()->didFailWithError(m, code);
    });
}

int32_t LocationManager::liveManagers() {
    return int32_t(system().managers.size());
}

void LocationManager::resetSystem() {
    System& s = system();
    s.servicesEnabled = true;
    s.offersStatus = true;
    s.headingAvailable = true;
    s.status = kAuthorizationStatusNotDetermined;
}

} // namespace hostcl
