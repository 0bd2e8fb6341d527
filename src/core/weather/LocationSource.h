#pragma once

#include <sigc++/signal.h>

#include <vector>

namespace mirl {

// Whether the program may use the computer's location.
enum class LocationAuthorization { notDetermined, restricted, denied, authorizedAlways, authorizedWhenInUse };

// One fix; a negative horizontal accuracy marks an invalid one.
struct LocationFix {
    double latitude = 0;
    double longitude = 0;
    // Metres.
    double horizontalAccuracy = 0;

    bool operator==(const LocationFix&) const = default;
};

// Where the computer is, at about city accuracy. Answers come through the signals, on the
// main thread, after the call that asked.
class LocationSource {
public:
    virtual ~LocationSource() = default;

    virtual LocationAuthorization authorizationStatus() const = 0;
    // Asks the user for access (the desktop's agent asks); the answer comes as
    // authorizationChanged.
    virtual void requestAuthorization() = 0;
    // One location, through locationsUpdated or failed.
    virtual void requestLocation() = 0;
    // Reports moves of about a kilometre or more through locationsUpdated until stopped.
    virtual void startMonitoringSignificantChanges() = 0;
    virtual void stopMonitoringSignificantChanges() = 0;

    sigc::signal<void()> authorizationChanged;
    // Fixes, oldest first.
    sigc::signal<void(const std::vector<LocationFix>&)> locationsUpdated;
    sigc::signal<void()> failed;
};

// Where the desktop offers no location service: access is restricted, nothing is located.
class NoLocationSource final : public LocationSource {
public:
    LocationAuthorization authorizationStatus() const override { return LocationAuthorization::restricted; }
    void requestAuthorization() override {}
    void requestLocation() override {}
    void startMonitoringSignificantChanges() override {}
    void stopMonitoringSignificantChanges() override {}
};

}  // namespace mirl
