#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/base/GLibHandle.h"
#include "core/extensions/CRXVerifier.h"
#include "core/model/BrowserSnapshot.h"
#include "support/CrxPackages.h"
#include "support/HostCountingProxy.h"
#include "support/HttpsLoopbackServer.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RunningProgram.h"
#include "support/StoreFieldInstall.h"
#include "support/TempDir.h"
#include "support/ZipWriter.h"
#include "support/xinput/XPointer.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

using test::Program;
using test::ProgramBus;
using XKeys = test::XPointer;

constexpr const char* ublockFolder = "/usr/share/chromium/extensions/ublock-origin";

// Every file of an extension folder, by its path inside it, with Debian's links to shared
// packages followed.
std::vector<std::pair<std::string, std::string>> filesOf(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    const auto root = fs::canonical(folder);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink);
         it != fs::recursive_directory_iterator(); ++it)
        if (fs::is_regular_file(it->path()))
            files.emplace_back(fs::relative(it->path(), root).generic_string(), readFile(it->path()));
    return files;
}

// The program's plain web requests go through `proxy` while it lives, as when the user's session
// names one; its own loopback sites are reached directly.
class HttpProxyEnvironment {
public:
    explicit HttpProxyEnvironment(const std::string& proxy) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved_.emplace(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("http_proxy", proxy.c_str(), 1);
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    }
    ~HttpProxyEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    HttpProxyEnvironment(const HttpProxyEnvironment&) = delete;
    HttpProxyEnvironment& operator=(const HttpProxyEnvironment&) = delete;

private:
    static constexpr const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                            "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    std::map<std::string, std::optional<std::string>> saved_;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Debian's uBlock Origin, installed from the store as its user does, blocks the trackers of the
// page the program is started with on its next start: that page waits until uBlock Origin
// listens to requests.
TEST(ProgramFilterStart, UBlockOriginBlocksTheTrackersOfTheFirstPageOfALaterStart) {
    ASSERT_TRUE(fs::exists(fs::path(ublockFolder) / "manifest.json"))
        << ublockFolder << " is missing: scripts/bootstrap installs it";
    const auto& developer = test::rsaTestKey();
    const auto& publisher = test::ecTestKey(3);
    const std::string id = CRXVerifier::extensionID(test::crxIdentity(developer));
    const std::string package =
        test::crxPackage(test::zipOfFiles(filesOf(ublockFolder)), {{&developer}, {&publisher}});
    std::string hash;
    for (unsigned char c : test::sha256Bytes(publisher.publicKey)) {
        hash += "0123456789abcdef"[c >> 4];
        hash += "0123456789abcdef"[c & 15];
    }
    test::HttpsLoopbackServer store;
    std::atomic<int> packages{0};
    store.server.Get("/v1/chrome/platforms/linux/channels/stable/versions",
                     [](const httplib::Request&, httplib::Response& res) {
                         res.set_content(R"({"versions": [{"version": "140.0.7339.80"}]})", "application/json");
                     });
    store.server.Get("/service/update2/crx", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/package.crx");
    });
    store.server.Get("/package.crx", [&](const httplib::Request&, httplib::Response& res) {
        ++packages;
        g_main_context_wakeup(nullptr);
        res.set_content(package, "application/x-chrome-extension");
    });
    store.start();
    // A page with an image from a host uBlock Origin's default lists block and one from a host
    // they don't; its title tells once both have answered.
    test::LoopbackServer site;
    site.server.Get("/site", [](const httplib::Request& req, httplib::Response& res) {
        const std::string n = req.get_param_value("n");
        res.set_content("<title>site</title><script>let left = 2; function answered() { if (--left === 0) "
                        "document.title = 'done " +
                            n +
                            "'; }</script><img onload=answered() onerror=answered() "
                            "src='http://adnxs.com/ad.svg?n=" +
                            n +
                            "'><img onload=answered() onerror=answered() src='http://mirl-control.test/ok.svg?n=" +
                            n + "'>",
                        "text/html");
    });
    site.start();
    test::HostCountingProxy proxy{test::HostCountingProxy::Answer::refuse};
    HttpProxyEnvironment environment(proxy.address());
    auto proxiedTo = [&](const std::string& host) {
        auto counts = proxy.requestsPerHost();
        auto found = counts.find(host);
        return found == counts.end() ? 0 : found->second;
    };

    test::TempDir home;
    test::pastFirstRun(home / "data");
    const auto sessionFile = home / "data" / "mirl" / "session.json";
    // The browser's own blocker is off, so that what is blocked is uBlock Origin's doing.
    {
        auto session = test::readSession(sessionFile);
        ASSERT_TRUE(session);
        for (auto& profile : session->profiles) profile.blockerEnabled = false;
        writeFileAtomically(sessionFile, encodeSnapshot(*session));
    }
    makeDirectory(home / "config");
    makeDirectory(home / "config" / "mirl");
    writeFileAtomically(home / "config" / "mirl" / "defaults.json",
                        "{\"mirl.extensions.versionHistoryHost\":\"" + store.host() +
                            "\",\"mirl.extensions.updateServiceHost\":\"" + store.host() +
                            "\",\"mirl.extensions.publisherKeyHash\":\"" + hash + "\"}");
    test::FolderWatch watch(home / "data" / "mirl");
    auto titled = [&](const std::string& title) {
        auto session = test::readSession(sessionFile);
        return session && test::savedTabTitled(*session, title).has_value();
    };

    {
        Program mirl(home, {});
        ProgramBus bus;
        ASSERT_TRUE(ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !mirl.running(); }, 120))
            << "no window";
        ASSERT_TRUE(mirl.running()) << mirl.errorOutput();
        ASSERT_NO_FATAL_FAILURE(test::askTheStoreField(bus, id));
        ASSERT_TRUE(ProgramBus::waitFor([&] { return packages.load() > 0; }, 60)) << "the package wasn’t asked for";
        auto installed = [&] {
            auto session = test::readSession(sessionFile);
            if (session)
                for (const auto& profile : session->profiles)
                    for (const auto& record : profile.extensions)
                        if (record.storeID == id) return true;
            return false;
        };
        std::optional<std::pair<XKeys::Point, XKeys::Point>> question;
        auto isQuestion = [](const std::pair<XKeys::Point, XKeys::Point>& window) {
            const XKeys::Point centre{window.first.first + window.second.first / 2,
                                      window.first.second + window.second.second / 2};
            return centre != XKeys::shownWindow("extensions") && centre != XKeys::shownWindow("start page — mirl");
        };
        ASSERT_TRUE(ProgramBus::waitFor(
            [&] { return (question = XKeys::topWindowOf("mirl")).has_value() && isQuestion(*question); }, 60))
            << "no install question";
        bool answered = false;
        for (int tries = 0; tries < 20 && !answered; ++tries) {
            const auto [origin, size] = *question;
            XKeys::move({origin.first + size.first / 4, origin.second + size.second - 20});
            XKeys::click();
            answered = ProgramBus::waitFor(installed, 3);
        }
        ASSERT_TRUE(answered) << "uBlock Origin wasn’t installed: " << mirl.errorOutput();
        const auto installedAt = std::chrono::steady_clock::now();

        // Its first start compiles its lists; once they block, they are in its storage.
        auto open = [&](const std::string& address) {
            GVariantBuilder arguments;
            g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&arguments, "{sv}", "direct", g_variant_new_string(address.c_str()));
            std::string error;
            GVariantHandle opened(bus.callApplication(
                "BrowserCommand", g_variant_new("(s@a{sv})", "open location", g_variant_builder_end(&arguments)),
                &error));
            EXPECT_TRUE(opened) << error;
        };
        bool blocking = false;
        int unblocked = 0;
        for (int n = 1; n <= 60 && !blocking; ++n) {
            const int before = proxiedTo("adnxs.com");
            open(site.url("/site?n=" + std::to_string(n)));
            ASSERT_TRUE(ProgramBus::waitFor([&] { return titled("done " + std::to_string(n)); }, 60)) << n;
            blocking = proxiedTo("adnxs.com") == before;
            if (!blocking) ++unblocked;
        }
        ASSERT_TRUE(blocking) << "uBlock Origin never blocked in its first run";
        std::fprintf(stderr, "uBlock Origin's first start blocked %.2f s after its install, after %d pages it let through\n",
                     secondsSince(installedAt), unblocked);
        ASSERT_TRUE(mirl.quit());
    }

    // The next start, with the page on its command line.
    const int adnxsBefore = proxiedTo("adnxs.com");
    const int controlBefore = proxiedTo("mirl-control.test");
    const auto startedAt = std::chrono::steady_clock::now();
    Program mirl(home, {site.url("/site?n=first")});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return titled("done first"); }, 120)) << mirl.errorOutput();
    std::fprintf(stderr, "the first page answered %.2f s after the start\n", secondsSince(startedAt));
    // The road to the proxy is open (the restored tabs of the last run load too): only the
    // tracker's requests were held back.
    EXPECT_GT(proxiedTo("mirl-control.test"), controlBefore);
    EXPECT_EQ(proxiedTo("adnxs.com"), adnxsBefore) << "the first page's tracker was asked for";
    EXPECT_TRUE(mirl.quit());
}
