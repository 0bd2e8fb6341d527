/*
 * Starts a GeoClue client on demand and passes on its locations and the outcome of the access
 * question as signals. A request made without a running client goes through start, whose
 * asynchronous end arrives in started; there the answer is stored and the client kept in simple_.
 * From then on report reads the client's location, for a request or when locationChanged hears of
 * a new one. Stopping gives up the client as well as a start still pending, so the next request
 * begins again.
 */
#include "platform/GeoClueLocationSource.h"

#include <iostream>

#include "core/base/MainQueue.h"
#include "core/base/UserDefaults.h"
#include "platform/AsyncCall.h"
#include "platform/GLibHandle.h"
#include "platform/LocationLibrary.h"

namespace mirl {

namespace {

constexpr guint distanceThreshold = 1000;

bool isAccessDenied(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED);
}

// Errors that mean there is no usable service to ask, as opposed to one that refused; started
// stores "restricted" for them.
bool isMissingService(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_FILE_NOT_FOUND);
}

}  // namespace

GeoClueLocationSource::GeoClueLocationSource(UserDefaults& defaults, MainQueue& queue)
    : defaults_(defaults), queue_(queue) {}

GeoClueLocationSource::~GeoClueLocationSource() {
    // Ended first, so that queued tasks and the end of a pending start no longer reach this
    // object.
    lifetime_.end();
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
    // The handler carries a bare this pointer, so it must go even if something else still holds
    // the client.
    if (simple_ && locationHandler_) g_signal_handler_disconnect(simple_.get(), locationHandler_);
}

LocationAuthorization GeoClueLocationSource::authorizationStatus() const {
    auto answer = defaults_.string(authorizationKey);
    if (!answer) return LocationAuthorization::notDetermined;
    if (*answer == "granted") return LocationAuthorization::authorizedAlways;
    if (*answer == "restricted") return LocationAuthorization::restricted;
    // Any stored text other than the two above reads as denied, not just "denied" itself.
    return LocationAuthorization::denied;
}

void GeoClueLocationSource::requestAuthorization() {
    if (simple_) {
        // Already running: the answer is known.
        queue_.post(lifetime_.guard([](GeoClueLocationSource& self) { self.authorizationChanged.emit(); }));
        return;
    }
    start(Purpose::authorization);
}

void GeoClueLocationSource::requestLocation() {
    // Set before anything else, because the client may have no location yet: the wish then stays
    // open until locationChanged can meet it.
    wantsLocation_ = true;
    if (simple_) {
        // Goes through the queue, so the caller gets its location after this call has returned and
        // not from inside it.
        queue_.post(lifetime_.guard([](GeoClueLocationSource& self) { self.report(); }));
        return;
    }
    start(Purpose::location);
}

void GeoClueLocationSource::startMonitoringSignificantChanges() {
    monitoring_ = true;
    // With a client running the flag is enough, since locationChanged looks at it on every change.
    if (!simple_) start(Purpose::location);
}

void GeoClueLocationSource::stopMonitoringSignificantChanges() {
    monitoring_ = false;
    wantsLocation_ = false;
    // A client that runs keeps the location service busy: give it back. GeoClue may never end a
    // start that waits for its first location, cancelled or not: the next start starts afresh.
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
    starting_ = false;
    // Makes a pending start stale: one that captured 0 finds 1 here and its result is dropped,
    // while a start made after this captures 1 and counts.
    ++attempt_;
    if (simple_ && locationHandler_) g_signal_handler_disconnect(simple_.get(), locationHandler_);
    locationHandler_ = 0;
    simple_.reset();
}

void GeoClueLocationSource::start(Purpose purpose) {
    if (starting_) return;
    if (!library_) {
        try {
            library_ = &featureModule<LocationLibrary>("location", "the location service");
        } catch (const FeatureUnavailable& missing) {
            // As without a GeoClue service: there is no location to ask for.
            std::cerr << "mirl: " << missing.what() << "\n";
            store("restricted");
            queue_.post(
                lifetime_.guard([](GeoClueLocationSource& self) { self.authorizationChanged.emit(); }));
            return;
        }
    }
    // Cleared by started, or by stopping when the pending start is given up.
    starting_ = true;
    cancellable_ = GObjectRef<GCancellable>::adopt(g_cancellable_new());
    // The call is always finished, even once nobody waits for it: the library lets go of what
    // it holds for the start only when its result is read.
    startAsyncCall(
        [this](GAsyncReadyCallback ready, gpointer data) {
            // The 0 sets no minimum time between updates, so the distance alone holds them back.
            library_->gclue_simple_new_with_thresholds(desktopID, GCLUE_ACCURACY_LEVEL_CITY, 0,
                                                       distanceThreshold, cancellable_.get(), ready, data);
        },
        [purpose, attempt = attempt_, library = library_, weak = lifetime_.weak()](GObject*,
                                                                                   GAsyncResult* result) {
            // The library pointer is captured separately, because the result must be read even
            // when the source object is gone.
            GError* error = nullptr;
            GObjectRef<GClueSimple> simple = GObjectRef<GClueSimple>::adopt(
                library->gclue_simple_new_with_thresholds_finish(result, &error));
            GErrorHandle failure(error);
            auto* self = Lifetime<GeoClueLocationSource>::get(weak);
            if (!self || attempt != self->attempt_) return;
            self->started(purpose, simple.release(), failure.release());
        });
}

// Takes ownership of both pointers. Without a client the error decides between a stored answer, an
// open question and a plain failure.
void GeoClueLocationSource::started(Purpose purpose, GClueSimple* simple, GError* rawError) {
    GErrorHandle error(rawError);
    starting_ = false;
    if (!simple) {
        // A cancelled start says nothing about access, so nothing is stored or signalled.
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        bool wasGranted = authorizationStatus() == LocationAuthorization::authorizedAlways;
        if (isAccessDenied(error.get())) {
            store("denied");
            return authorizationChanged.emit();
        }
        if (isMissingService(error.get())) {
            store("restricted");
            return authorizationChanged.emit();
        }
        // With "granted" stored, a location start that ends in some other error, such as a
        // timeout, emits failed. With nothing stored the same error emits authorizationChanged,
        // and the status stays not determined.
        if (purpose == Purpose::authorization || !wasGranted) {
            // The question could not be put: nothing is decided.
            return authorizationChanged.emit();
        }
        return failed.emit();
    }
    simple_ = GObjectRef<GClueSimple>::adopt(simple);
    locationHandler_ = g_signal_connect(simple_.get(), "notify::location", G_CALLBACK(locationChanged), this);
    // Must be read before "granted" is stored, or it would be false every time and a first grant
    // would go unannounced.
    bool askedNow = authorizationStatus() != LocationAuthorization::authorizedAlways;
    store("granted");
    if (askedNow || purpose == Purpose::authorization) authorizationChanged.emit();
    if (purpose == Purpose::location) report();
}

void GeoClueLocationSource::report() {
    // A report waiting in the queue can run after monitoring was stopped and the client released.
    if (!simple_) return;
    GClueLocation* location = library_->gclue_simple_get_location(simple_.get());
    // No location yet: wantsLocation_ stays set, so the next change is reported.
    if (!location) return;
    wantsLocation_ = false;
    locationsUpdated.emit(std::vector<LocationFix>{{library_->gclue_location_get_latitude(location),
                                                    library_->gclue_location_get_longitude(location),
                                                    library_->gclue_location_get_accuracy(location)}});
}

void GeoClueLocationSource::locationChanged(GObject*, GParamSpec*, gpointer data) {
    auto& self = *static_cast<GeoClueLocationSource*>(data);
    // Changes that arrive while nobody monitors or waits are passed over.
    if (self.monitoring_ || self.wantsLocation_) self.report();
}

void GeoClueLocationSource::store(const char* answer) { defaults_.setString(authorizationKey, answer); }

}  // namespace mirl
