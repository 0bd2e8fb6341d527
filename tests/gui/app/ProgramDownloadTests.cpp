#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/downloads/DownloadRecord.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RunningProgram.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

// What the program told the launcher on the session bus, in order.
class LauncherUpdates {
public:
    struct Update {
        std::string application;
        double progress = 0;
        bool progressVisible = false;
        std::int64_t count = 0;
        bool countVisible = false;
    };

    LauncherUpdates() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        subscription_ = g_dbus_connection_signal_subscribe(
            bus_, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
               gpointer data) {
                auto* self = static_cast<LauncherUpdates*>(data);
                const char* application = nullptr;
                GVariantIter* properties = nullptr;
                g_variant_get(parameters, "(&sa{sv})", &application, &properties);
                Update update;
                update.application = application;
                const char* key = nullptr;
                GVariant* value = nullptr;
                while (g_variant_iter_next(properties, "{&sv}", &key, &value)) {
                    std::string name = key;
                    if (name == "progress") update.progress = g_variant_get_double(value);
                    if (name == "progress-visible") update.progressVisible = g_variant_get_boolean(value);
                    if (name == "count") update.count = g_variant_get_int64(value);
                    if (name == "count-visible") update.countVisible = g_variant_get_boolean(value);
                    g_variant_unref(value);
                }
                g_variant_iter_free(properties);
                self->updates.push_back(update);
            },
            this, nullptr);
    }
    ~LauncherUpdates() {
        g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }

    std::vector<Update> updates;

private:
    GDBusConnection* bus_;
    guint subscription_ = 0;
};

std::vector<DownloadRecord> records(const std::filesystem::path& file) {
    try {
        return decodeDownloadRecords(readFile(file));
    } catch (const std::exception&) {
        return {};  // not written yet, or being replaced
    }
}

}  // namespace

// Two downloads wait on their question when the desktop ends the program: both are paused and
// kept, and the launcher's progress goes from one download to two and off.
TEST(ProgramDownloads, ASignalPausesDownloadsWaitingOnTheirQuestionAndKeepsTheirRecords) {
    test::TempDir home;
    test::acceptShippedTerms(home / "data");
    test::LoopbackServer server;
    for (const char* name : {"a", "b"}) {
        std::string file = name;
        server.server.Get("/" + file, [file](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Disposition", "attachment; filename=\"" + file + ".bin\"");
            res.set_content(std::string(100'000, 'x'), "application/octet-stream");
            g_main_context_wakeup(nullptr);
        });
    }
    // One page whose two frames are attachments: two downloads from the one tab the program opens.
    server.server.Get("/both", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>both</title></head><body><iframe src=\"/a\"></iframe>"
                        "<iframe src=\"/b\"></iframe></body></html>",
                        "text/html");
    });
    server.start();
    const auto folder = home / "data" / "mirl";
    test::FolderWatch watch(folder);
    LauncherUpdates launcher;

    test::Program mirl(home, {server.url("/both")});
    ASSERT_TRUE(test::ProgramBus::waitFor([&] { return records(folder / "downloads.json").size() == 2; }, 120))
        << "the two downloads were not recorded";
    ASSERT_TRUE(test::ProgramBus::waitFor(
        [&] { return !launcher.updates.empty() && launcher.updates.back().count == 2; }, 60));
    ASSERT_TRUE(mirl.quit()) << "mirl did not quit cleanly on SIGTERM";

    auto kept = records(folder / "downloads.json");
    ASSERT_EQ(kept.size(), 2u);
    for (const auto& record : kept) {
        EXPECT_FALSE(record.finished);
        EXPECT_EQ(record.error, std::optional<std::string>("paused"));
    }
    struct stat info {};
    ASSERT_EQ(::stat((folder / "downloads.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder / "Transfers").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The launcher: a bar for the first download, then a count of two, then nothing.
    test::runMainLoopUntil([&] { return !launcher.updates.back().progressVisible; }, 10);
    ASSERT_GE(launcher.updates.size(), 3u);
    const auto& first = launcher.updates.front();
    EXPECT_EQ(first.application, "application://app.quorvel.mirl.desktop");
    EXPECT_TRUE(first.progressVisible);
    EXPECT_EQ(first.count, 1);
    EXPECT_FALSE(first.countVisible);
    bool two = false;
    for (const auto& update : launcher.updates) two = two || (update.count == 2 && update.countVisible);
    EXPECT_TRUE(two);
    const auto& last = launcher.updates.back();
    EXPECT_FALSE(last.progressVisible);
    EXPECT_FALSE(last.countVisible);
    EXPECT_EQ(last.count, 0);
}
