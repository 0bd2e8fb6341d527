#pragma once

#include <gio/gio.h>

#include "core/base/GLibHandle.h"
#include "core/base/Lifetime.h"
#include "core/weather/LocationSource.h"

typedef struct _GClueSimple GClueSimple;

namespace mirl {

class MainQueue;
class UserDefaults;
struct LocationLibrary;

// The computer's location from GeoClue, at city accuracy, moves of 1000 m or more. GeoClue
// has no question to ask about access: the desktop's agent asks when a client starts. So the
// answer is kept in the user defaults: none is "not determined", starting a client is the
// question, a client that starts is "granted", refused access "denied", no GeoClue service
// "restricted".
class GeoClueLocationSource final : public LocationSource {
public:
    static constexpr const char* authorizationKey = "mirl.weather.location.authorization";
    static constexpr const char* desktopID = "app.quorvel.mirl";

    GeoClueLocationSource(UserDefaults& defaults, MainQueue& queue);
    ~GeoClueLocationSource() override;

    LocationAuthorization authorizationStatus() const override;
    void requestAuthorization() override;
    void requestLocation() override;
    void startMonitoringSignificantChanges() override;
    void stopMonitoringSignificantChanges() override;

private:
    enum class Purpose { authorization, location };

    void start(Purpose purpose);
    void started(Purpose purpose, GClueSimple* simple, GError* error);
    void report();
    void store(const char* answer);
    static void locationChanged(GObject*, GParamSpec*, gpointer data);

    UserDefaults& defaults_;
    MainQueue& queue_;
    // Loaded at the first start: most users never ask for a location.
    const LocationLibrary* library_ = nullptr;
    GObjectRef<GClueSimple> simple_;
    GObjectRef<GCancellable> cancellable_;
    bool starting_ = false;
    // Counts the starts: the end of one given up on (monitoring stopped meanwhile) is let go.
    unsigned attempt_ = 0;
    bool wantsLocation_ = false;
    bool monitoring_ = false;
    gulong locationHandler_ = 0;
    Lifetime<GeoClueLocationSource> lifetime_{this};
};

}  // namespace mirl
