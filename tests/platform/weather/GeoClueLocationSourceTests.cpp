/*
 * Drives GeoClueLocationSource against a fake GeoClue service that lives in the same process but
 * answers over a real D-Bus. The fake registers a manager, one client and a new object per
 * location, so the source's calls, property writes and signals all pass through GDBus. The fake's
 * handlers run from the main loop, so a test acts, runs the loop until a condition holds, then
 * checks what the fixture or the fake recorded. The system bus address has to be redirected before
 * the first connection is made.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "core/weather/WeatherLocationMonitor.h"
#include "core/weather/WeatherService.h"
#include "platform/GLibMainQueue.h"
#include "platform/GeoClueLocationSource.h"
#include "support/FakeWeather.h"
#include "support/MainLoop.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/MemoryUserDefaults.h"

namespace mirl {
namespace {

// GeoClue answers on the system bus; these tests put a stand-in service on the test session's
// bus and point the system bus there.
[[maybe_unused]] const bool geoClueOnTheSessionBus = [] {
    // Runs during static initialization, before main, because GIO reads the address when it
    // connects and then shares that connection. Without a session address the variable stays as it
    // was.
    if (const char* session = g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        g_setenv("DBUS_SYSTEM_BUS_ADDRESS", session, TRUE);
    return true;
}();

// GDBus checks property writes against this description before the fake's handler runs: a write to
// a property marked read is refused, and so is a value of the wrong type. So set() sees just the
// four readwrite client properties, with the types declared here.
constexpr const char* introspection = R"xml(<node>
  <interface name="org.freedesktop.GeoClue2.Manager">
    <property name="InUse" type="b" access="read"/>
    <property name="AvailableAccuracyLevel" type="u" access="read"/>
    <method name="GetClient"><arg name="client" type="o" direction="out"/></method>
    <method name="CreateClient"><arg name="client" type="o" direction="out"/></method>
    <method name="DeleteClient"><arg name="client" type="o" direction="in"/></method>
    <method name="AddAgent"><arg name="id" type="s" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Client">
    <property name="Location" type="o" access="read"/>
    <property name="DistanceThreshold" type="u" access="readwrite"/>
    <property name="TimeThreshold" type="u" access="readwrite"/>
    <property name="DesktopId" type="s" access="readwrite"/>
    <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
    <property name="Active" type="b" access="read"/>
    <method name="Start"/>
    <method name="Stop"/>
    <signal name="LocationUpdated"><arg name="old" type="o"/><arg name="new" type="o"/></signal>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Location">
    <property name="Latitude" type="d" access="read"/>
    <property name="Longitude" type="d" access="read"/>
    <property name="Accuracy" type="d" access="read"/>
    <property name="Altitude" type="d" access="read"/>
    <property name="Speed" type="d" access="read"/>
    <property name="Heading" type="d" access="read"/>
    <property name="Description" type="s" access="read"/>
    <property name="Timestamp" type="(tt)" access="read"/>
  </interface>
</node>)xml";

// A GeoClue service with one client and the locations the test moves it to.
class FakeGeoClue {
public:
    // The objects are registered before the name is requested, so a client that sees the name
    // owned also finds the objects. The name is granted asynchronously, so the constructor runs
    // the main loop until acquired() has set owned_.
    explicit FakeGeoClue(bool denies = false) : denies_(denies) {
        GError* error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        EXPECT_TRUE(bus_) << (error ? error->message : "");
        info_ = g_dbus_node_info_new_for_xml(introspection, &error);
        EXPECT_TRUE(info_) << (error ? error->message : "");
        registrations_.push_back(
            add("/org/freedesktop/GeoClue2/Manager", "org.freedesktop.GeoClue2.Manager"));
        registrations_.push_back(
            add("/org/freedesktop/GeoClue2/Client/1", "org.freedesktop.GeoClue2.Client"));
        owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.GeoClue2", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              &FakeGeoClue::acquired, nullptr, this, nullptr);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return owned_; }, 30));
    }
    // The session connection is shared within the process and can outlive this object.
    // Unregistering stops GDBus from calling handlers with a dangling pointer and frees the fixed
    // manager and client paths for the next test's fake.
    ~FakeGeoClue() {
        g_bus_unown_name(owner_);
        for (auto id : registrations_) g_dbus_connection_unregister_object(bus_, id);
        g_dbus_node_info_unref(info_);
        g_object_unref(bus_);
        for (auto& [name, value] : clientProperties) g_variant_unref(value);
    }

    // A new location object, announced to a started client.
    void moveTo(double latitude, double longitude, double accuracy) {
        std::string path = "/org/freedesktop/GeoClue2/Client/1/Location/" + std::to_string(++locations_);
        fixes_[path] = {latitude, longitude, accuracy};
        registrations_.push_back(add(path, "org.freedesktop.GeoClue2.Location"));
        std::string old = location_.empty() ? "/" : location_;
        location_ = path;
        // Before Start a move is only remembered; call() announces the latest one when the client
        // starts. No distance threshold is applied here, so even a tiny move is signalled.
        if (started_)
            g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/GeoClue2/Client/1",
                                          "org.freedesktop.GeoClue2.Client", "LocationUpdated",
                                          g_variant_new("(oo)", old.c_str(), path.c_str()), nullptr);
    }

    std::map<std::string, GVariant*> clientProperties;
    bool started_ = false;
    // The clients asked for.
    int clientRequests = 0;

    // None means the client never wrote the property, which differs from the default that get()
    // would report.
    std::optional<std::string> string(const char* name) const {
        auto it = clientProperties.find(name);
        if (it == clientProperties.end()) return std::nullopt;
        return g_variant_get_string(it->second, nullptr);
    }
    std::optional<guint> number(const char* name) const {
        auto it = clientProperties.find(name);
        if (it == clientProperties.end()) return std::nullopt;
        return g_variant_get_uint32(it->second);
    }

private:
    struct Fix {
        double latitude, longitude, accuracy;
    };

    // Passes this as user data, which is how the static handlers find their fake. GDBus returns 0
    // on failure, for instance when the path already has an object with that interface.
    guint add(const std::string& path, const char* interface) {
        static const GDBusInterfaceVTable vtable = {
            &FakeGeoClue::call, &FakeGeoClue::get, &FakeGeoClue::set, {}};
        GError* error = nullptr;
        guint id = g_dbus_connection_register_object(bus_, path.c_str(),
                                                     g_dbus_node_info_lookup_interface(info_, interface),
                                                     &vtable, this, nullptr, &error);
        EXPECT_NE(id, 0u) << (error ? error->message : "");
        return id;
    }

    static void acquired(GDBusConnection*, const char*, gpointer data) {
        static_cast<FakeGeoClue*>(data)->owned_ = true;
    }

    static void call(GDBusConnection* bus, const char*, const char* path, const char*, const char* method,
                     GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
        auto& self = *static_cast<FakeGeoClue*>(data);
        std::string name = method;
        // Both methods hand out the same client path, so the count rather than the path shows how
        // often the source asked.
        if (name == "GetClient" || name == "CreateClient") ++self.clientRequests;
        if (name == "GetClient" || name == "CreateClient")
            return g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(o)", "/org/freedesktop/GeoClue2/Client/1"));
        if (name == "Start") {
            if (self.denies_)
                return g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.DBus.Error.AccessDenied", "the agent refused");
            self.started_ = true;
            // The reply goes out before the signal, and D-Bus keeps that order on one connection,
            // so the client learns that Start succeeded before its first location arrives.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            // Covers moves made before Start. With no move yet nothing is signalled, which keeps a
            // starting client waiting.
            if (!self.location_.empty())
                g_dbus_connection_emit_signal(bus, nullptr, path, "org.freedesktop.GeoClue2.Client",
                                              "LocationUpdated",
                                              g_variant_new("(oo)", "/", self.location_.c_str()), nullptr);
            return;
        }
        // Stop, DeleteClient and AddAgent all get an empty reply. Stop keeps location_, so a later
        // Start announces the same location again.
        if (name == "Stop") self.started_ = false;
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // One handler serves all three interfaces. It tells location objects apart by their path, then
    // answers manager and client properties by name alone, which works because those two
    // interfaces share no property name.
    static GVariant* get(GDBusConnection*, const char*, const char* path, const char*, const char* property,
                         GError**, gpointer data) {
        auto& self = *static_cast<FakeGeoClue*>(data);
        std::string name = property;
        auto fix = self.fixes_.find(path);
        if (fix != self.fixes_.end()) {
            if (name == "Latitude") return g_variant_new_double(fix->second.latitude);
            if (name == "Longitude") return g_variant_new_double(fix->second.longitude);
            if (name == "Accuracy") return g_variant_new_double(fix->second.accuracy);
            if (name == "Description") return g_variant_new_string("");
            if (name == "Timestamp") return g_variant_new("(tt)", guint64(0), guint64(0));
            return g_variant_new_double(0);
        }
        if (name == "InUse" || name == "Active") return g_variant_new_boolean(self.started_);
        if (name == "AvailableAccuracyLevel") return g_variant_new_uint32(8);
        if (name == "Location")
            return g_variant_new_object_path(self.started_ && !self.location_.empty() ? self.location_.c_str()
                                                                                      : "/");
        auto stored = self.clientProperties.find(name);
        // GDBus takes over one reference to the returned value. The extra one keeps the map's own
        // reference intact; without it the destructor would release a freed value.
        if (stored != self.clientProperties.end()) return g_variant_ref(stored->second);
        // A client property never written reads as a default of its declared type: a string for
        // DesktopId, type u for the other three.
        if (name == "DesktopId") return g_variant_new_string("");
        return g_variant_new_uint32(0);
    }

    static gboolean set(GDBusConnection*, const char*, const char*, const char*, const char* property,
                        GVariant* value, GError**, gpointer data) {
        auto& self = *static_cast<FakeGeoClue*>(data);
        // Indexing creates a null slot on the first write. A later write first drops the old
        // value's reference. The new value is only borrowed from GDBus, so it needs a reference to
        // outlive the call.
        auto& slot = self.clientProperties[property];
        if (slot) g_variant_unref(slot);
        slot = g_variant_ref(value);
        return TRUE;
    }

    bool denies_;
    bool owned_ = false;
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    guint owner_ = 0;
    std::vector<guint> registrations_;
    std::map<std::string, Fix> fixes_;
    std::string location_;
    int locations_ = 0;
};

// GoogleTest builds a new fixture for each test, so the counters start from zero. The sources are
// locals of the test bodies and are destroyed before these members, which the handlers connected
// in watch() write to.
class GeoClueTest : public ::testing::Test {
protected:
    GLibMainQueue queue;
    test::MemoryUserDefaults defaults;
    int authorizationChanges = 0;
    std::vector<LocationFix> fixes;
    bool failed = false;

    // Call it before the source is put to work, since earlier signals are not counted. Fixes are
    // appended over all updates, so their number shows duplicates as well as losses.
    void watch(GeoClueLocationSource& source) {
        source.authorizationChanged.connect([this] { ++authorizationChanges; });
        source.locationsUpdated.connect([this](const std::vector<LocationFix>& update) {
            fixes.insert(fixes.end(), update.begin(), update.end());
        });
        source.failed.connect([this] { failed = true; });
    }
};

TEST_F(GeoClueTest, StartingAClientIsTheQuestionAndItsStartTheGrant) {
    FakeGeoClue geoClue;
    geoClue.moveTo(38.72, -9.14, 5000);
    GeoClueLocationSource source(defaults, queue);
    watch(source);
    EXPECT_EQ(source.authorizationStatus(), LocationAuthorization::notDetermined);
    source.requestAuthorization();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return authorizationChanges > 0; }, 60));
    EXPECT_EQ(source.authorizationStatus(), LocationAuthorization::authorizedAlways);
    EXPECT_EQ(defaults.string(GeoClueLocationSource::authorizationKey), "granted");
    EXPECT_EQ(geoClue.string("DesktopId"), "app.quorvel.mirl");
    EXPECT_EQ(geoClue.number("RequestedAccuracyLevel"), 4u);
    EXPECT_EQ(geoClue.number("DistanceThreshold"), 1000u);
    EXPECT_TRUE(geoClue.started_);
}

TEST_F(GeoClueTest, LocationsAndMovesReachTheWeatherAsCurrentLocation) {
    FakeGeoClue geoClue;
    geoClue.moveTo(38.72, -9.14, 5000);
    defaults.setString(GeoClueLocationSource::authorizationKey, "granted");
    GeoClueLocationSource source(defaults, queue);
    watch(source);

    test::ManualClock clock;
    test::FakeWeather fake;
    // Without a cache file nothing is written.
    test::ManualBackgroundQueue background;
    WeatherService weather(std::nullopt, clock, fake.providers(), background);
    WeatherLocationMonitor monitor(
        weather, source, defaults,
        [] {
            return WeatherLocationSettings{true, false, "automatic"};
        },
        [&] { return clock.now(); }, localDayStart);
    monitor.startUp();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !fake.openForecasts.empty(); }, 60));
    EXPECT_EQ(fake.openForecasts.front().place.latitude, 38.72);
    EXPECT_EQ(fake.openForecasts.front().place.longitude, -9.14);
    // Answering has to leave no open forecast, or the next wait would end at once on this old
    // request.
    fake.answerOpen(test::snapshotAt(21.4));
    EXPECT_EQ(weather.city.get(), "current location");
    EXPECT_EQ(weather.temperature.get(), 21);

    // Porto is far enough to count as a move.
    geoClue.moveTo(41.15, -8.61, 5000);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !fake.openForecasts.empty(); }, 60));
    EXPECT_EQ(fake.openForecasts.front().place.latitude, 41.15);
    // One fix comes from the announcement after Start and one from the move; a location delivered
    // twice would make this 3.
    EXPECT_EQ(fixes.size(), 2u);
}

// A start waits for the service's first location, which GeoClue may never end once cancelled.
// Monitoring stopped meanwhile gives that start up, so the next start asks the service again
// rather than wait for the one given up.
TEST_F(GeoClueTest, MonitoringStoppedWhileTheClientStartsAsksAgainAtTheNextStart) {
    // There is no moveTo() yet, so Start succeeds without a location signal and the source is left
    // in the middle of its start.
    FakeGeoClue geoClue;
    defaults.setString(GeoClueLocationSource::authorizationKey, "granted");
    GeoClueLocationSource source(defaults, queue);
    watch(source);
    source.startMonitoringSignificantChanges();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return geoClue.started_; }, 60));
    source.stopMonitoringSignificantChanges();
    EXPECT_EQ(geoClue.clientRequests, 1);

    source.startMonitoringSignificantChanges();
    // Whether this move comes before or after the second Start reaches the fake, the location is
    // announced, because Start repeats the latest one.
    geoClue.moveTo(38.72, -9.14, 5000);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !fixes.empty(); }, 60));
    EXPECT_EQ(geoClue.clientRequests, 2);
    EXPECT_EQ(fixes.back().latitude, 38.72);
}

TEST_F(GeoClueTest, RefusedAccessIsDenied) {
    FakeGeoClue geoClue(true);
    geoClue.moveTo(38.72, -9.14, 5000);
    // With a grant already stored, the test shows that the service's refusal overrides what was
    // remembered.
    defaults.setString(GeoClueLocationSource::authorizationKey, "granted");
    GeoClueLocationSource source(defaults, queue);
    watch(source);
    source.requestLocation();
    // Either signal ends the wait, so a source that reports only a failure is caught by the status
    // check below instead of by a timeout.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return authorizationChanges > 0 || failed; }, 60));
    EXPECT_EQ(source.authorizationStatus(), LocationAuthorization::denied);
    EXPECT_TRUE(fixes.empty());
}

// No fake is created here, and earlier fakes gave up the name in their destructors, so the
// source's calls find no service. That has to read as restricted, apart from the denied of a
// refusal.
TEST_F(GeoClueTest, NoServiceIsRestricted) {
    GeoClueLocationSource source(defaults, queue);
    watch(source);
    source.requestAuthorization();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return authorizationChanges > 0; }, 60));
    EXPECT_EQ(source.authorizationStatus(), LocationAuthorization::restricted);
}

}  // namespace
}  // namespace mirl
