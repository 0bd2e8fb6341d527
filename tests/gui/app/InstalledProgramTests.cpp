#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/ClaudeAccount.h"
#include "core/base/AtomicFile.h"
#include "core/extensions/CRXVerifier.h"
#include "core/model/BrowserSnapshot.h"
#include "core/model/Profile.h"
#include "core/ui/AboutVersion.h"
#include "core/updates/UpdateSettings.h"
#include "platform/SecretKeychain.h"
#include "support/CrxPackages.h"
#include "support/FakeClaudeServer.h"
#include "support/HeldAnswers.h"
#include "support/HttpsLoopbackServer.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/PdfDocuments.h"
#include "support/RunningProgram.h"
#include "support/StoreFieldInstall.h"
#include "support/TempDir.h"
#include "support/UpdateArchives.h"
#include "support/ZipWriter.h"
#include "support/xinput/XPointer.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

using test::Program;
using test::ProgramBus;
using XKeys = test::XPointer;

// The build installed with `cmake --install` into a folder outside the build tree, as a user
// installs it under a prefix of their own: the program there finds nothing of the build tree.
fs::path installBuildInto(const fs::path& prefix) {
    const std::string command = "'" MIRL_CMAKE "' --install '" MIRL_TESTS_BUILD_DIR "' --prefix '" +
                                prefix.string() + "' --strip 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, read);
        EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << output;
    } else {
        ADD_FAILURE() << "couldn’t run " << command;
    }
    return prefix / "bin" / "mirl";
}

// The files the program maps, from its /proc maps: the libraries and modules it loaded.
std::vector<std::string> mappedFiles(int pid) {
    std::vector<std::string> files;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        auto slash = line.find('/');
        if (slash != std::string::npos) files.push_back(line.substr(slash));
    }
    return files;
}

bool mapsFileUnder(const std::vector<std::string>& files, const fs::path& folder) {
    for (const auto& file : files)
        if (file.rfind(folder.string() + "/", 0) == 0) return true;
    return false;
}

// The program runs from what was installed: the `modules` beside it (in the prefix's modules
// folder) are among the files it maps, and nothing of the build folder is.
void expectRunsFromTheInstall(int pid, const fs::path& prefix, std::initializer_list<const char*> modules) {
    const auto mapped = mappedFiles(pid);
    for (const char* module : modules)
        EXPECT_NE(
            std::find(mapped.begin(), mapped.end(), (prefix / "lib" / "mirl" / "modules" / module).string()),
            mapped.end())
            << module;
    EXPECT_FALSE(mapsFileUnder(mapped, MIRL_TESTS_BUILD_DIR));
}

// The inode of the file a running process executes.
std::optional<ino_t> executedInode(int pid) {
    struct stat info {};
    if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &info) != 0) return std::nullopt;
    return info.st_ino;
}

std::optional<ino_t> fileInode(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return info.st_ino;
}

// The settings file of a test home, written before the program starts.
void writeDefaults(const test::TempDir& home, const std::string& json) {
    makeDirectory(home / "config");
    makeDirectory(home / "config" / "mirl");
    writeFileAtomically(home / "config" / "mirl" / "defaults.json", json);
}

// Presses keys in the window that comes up with `title` until it goes: the window manager gives a
// new window the keyboard once it is shown, and the toolkit takes it in a moment later.
bool pressUntilGone(const std::string& title, unsigned long key) {
    std::optional<XKeys::Point> shown;
    if (!ProgramBus::waitFor([&] { return (shown = XKeys::shownWindow(title)).has_value(); }, 120))
        return false;
    for (int tries = 0; tries < 40; ++tries) {
        XKeys::move(*shown);
        XKeys::typeKey(key);
        if (ProgramBus::waitFor([&] { return !XKeys::shownWindow(title); }, 3)) return true;
        if (auto moved = XKeys::shownWindow(title)) shown = moved;
    }
    return false;
}

// What the screen shows in a rectangle once it holds still (the same on several reads in a row)
// and is as `wanted`, as a person waits for a window to finish drawing; none if it never is.
std::optional<std::vector<unsigned long>> settledPixels(
    XKeys::Point origin, XKeys::Point size,
    const std::function<bool(const std::vector<unsigned long>&)>& wanted) {
    std::vector<unsigned long> last;
    int same = 0;
    if (!ProgramBus::waitFor(
            [&] {
                auto now = XKeys::screenPixels(origin, size);
                same = !now.empty() && now == last ? same + 1 : 0;
                last = std::move(now);
                return same >= 5 && wanted(last);
            },
            60))
        return std::nullopt;
    return last;
}

// The build installed under a prefix of its own, in a folder of the test's.
class InstalledProgramUnderAPrefix : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(program)); }

    test::TempDir root;
    const fs::path prefix = root / "prefix";
    const fs::path program = installBuildInto(prefix);
};

}  // namespace

// A copy installed into a folder of the user's own, marked as self-installed, asks for updates on
// the user's check, installs the signed update from its feed into its folder with the update
// module beside it, and starts again from the new copy.
TEST(InstalledProgram, ASelfInstalledCopyInstallsASignedUpdateAndStartsAgain) {
    test::TempDir root;
    const fs::path folder = root / "mirl";
    const fs::path program = installBuildInto(folder);
    ASSERT_TRUE(fs::exists(program));
    std::ofstream(folder / "mirl-install").flush();
    std::ofstream(folder / "mirl-version") << appShortVersion() << "\n";
    ::chmod(folder.c_str(), 0755);

    // The new version: the same install, naming itself 99.0.
    test::TempDir release;
    fs::copy(folder, release / "mirl", fs::copy_options::recursive);
    std::ofstream(release / "mirl" / "mirl-version", std::ios::trunc) << "99.0\n";
    test::writeTarOfFolder(release / "mirl-99.0.tar.gz", release / "mirl");
    const std::string archive = test::readFile(release / "mirl-99.0.tar.gz");
    test::SigningKey key;

    test::HttpsLoopbackServer server;
    std::atomic<int> downloads{0};
    server.server.Get("/feed.xml", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\" "
            "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>mirl</"
            "title>"
            "<item><title>mirl 99.0</title><sparkle:version>99.0</sparkle:version><enclosure url=\"" +
                server.url("/mirl-99.0.tar.gz") + "\" length=\"" + std::to_string(archive.size()) +
                "\" sparkle:edSignature=\"" + key.sign(archive) +
                "\" type=\"application/gzip\"/></item></channel></rss>",
            "application/rss+xml");
    });
    server.server.Get("/mirl-99.0.tar.gz", [&](const httplib::Request&, httplib::Response& response) {
        ++downloads;
        response.set_content(archive, "application/gzip");
    });
    server.start();

    test::TempDir home;
    test::pastFirstRun(home / "data");
    writeDefaults(home, "{\"" + std::string(updateFeedURLKey) + "\":\"" + server.url("/feed.xml") + "\",\"" +
                            updatePublicKeyKey + "\":\"" + key.publicKey() + "\",\"" +
                            automaticallyChecksForUpdatesKey + "\":false}");

    Program mirl(home, {}, program.string());
    ProgramBus bus;
    ASSERT_TRUE(ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !mirl.running(); }, 120))
        << "no window";
    ASSERT_TRUE(mirl.running()) << mirl.errorOutput();
    const int pid = mirl.pid();
    const auto started = executedInode(pid);
    ASSERT_EQ(started, fileInode(program));

    // The user's check: the offer's alert, then the alert once the update is downloaded.
    ASSERT_TRUE(ProgramBus::waitFor(
        [&] {
            bus.activate("updates");
            return XKeys::shownWindow("").has_value();
        },
        120))
        << "the check showed no alert";
    ASSERT_TRUE(pressUntilGone("", GDK_KEY_Return)) << "install wasn’t pressed";
    ASSERT_TRUE(
        ProgramBus::waitFor([&] { return downloads.load() == 1 && XKeys::shownWindow("").has_value(); }, 120))
        << "the downloaded update wasn’t offered: " << mirl.errorOutput();
    ASSERT_TRUE(pressUntilGone("", GDK_KEY_Return)) << "install and relaunch wasn’t pressed";

    // The folder holds the new copy, and the same process runs it.
    ASSERT_TRUE(ProgramBus::waitFor(
        [&] {
            auto now = executedInode(pid);
            return now && now != started && now == fileInode(program);
        },
        120))
        << "the program didn’t start again from the new copy: " << mirl.errorOutput();
    EXPECT_EQ(test::readFile(folder / "mirl-version"), "99.0\n");
    EXPECT_TRUE(fs::exists(folder / "mirl-install"));
    EXPECT_TRUE(fs::exists(folder / "lib" / "mirl" / "modules" / "libmirl-archive.so"));
    for (const auto& entry : fs::directory_iterator(root.path()))
        EXPECT_EQ(entry.path().filename(), "mirl") << entry.path() << " was left beside the install";
    ASSERT_TRUE(ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !mirl.running(); }, 120))
        << "the new copy showed no window";
    ASSERT_TRUE(mirl.running()) << mirl.errorOutput();
    expectRunsFromTheInstall(pid, folder, {});
    EXPECT_TRUE(mirl.quit());
}

// A copy installed under a prefix of its own runs its pages with the web-process extension from
// beside it: an icon the page declares after it has loaded reaches the browser only as the
// page's message through that extension, and the browser then fetches it.
TEST_F(InstalledProgramUnderAPrefix, AnInstalledCopysPagesTalkToTheBrowserThroughItsWebProcessExtension) {
    test::LoopbackServer server;
    test::HeldAnswers held;
    std::atomic<int> icons{0};
    server.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html><title>page</title><script>fetch('/later').then(() => { const link = "
            "document.createElement('link'); link.rel = 'icon'; link.href = '/late-icon.png'; "
            "document.head.append(link); });</script><p>page</p>",
            "text/html");
    });
    server.server.Get("/later", [hold = held.holder()](const httplib::Request&, httplib::Response& res) {
        hold();
        res.set_content("later", "text/plain");
    });
    const std::string picture = test::readFile(MIRL_TESTS_DIR "/core/sites/fixtures/wide.png");
    server.server.Get("/late-icon.png", [&](const httplib::Request&, httplib::Response& res) {
        ++icons;
        g_main_context_wakeup(nullptr);
        res.set_content(picture, "image/png");
    });
    server.start();

    test::TempDir home;
    test::pastFirstRun(home / "data");
    Program mirl(home, {server.url("/page")}, program.string());
    ASSERT_TRUE(ProgramBus::waitFor(
        [&] { return XKeys::shownWindow("page — mirl").has_value() || !mirl.running(); }, 120))
        << "the page didn’t show";
    ASSERT_TRUE(mirl.running()) << mirl.errorOutput();
    ASSERT_TRUE(ProgramBus::waitFor([&] { return held.arrived() > 0; }, 60));
    // The page has loaded and its icons were looked for: now it declares one.
    held.release();
    ASSERT_TRUE(ProgramBus::waitFor([&] { return icons.load() > 0 || !mirl.running(); }, 120))
        << "the page’s icon never reached the browser: " << mirl.errorOutput();
    expectRunsFromTheInstall(mirl.pid(), prefix, {});
    EXPECT_TRUE(mirl.quit());
}

// A copy installed under a prefix of its own installs an extension from the store: the settings'
// search leads to the store's field, and the browser downloads the CRX3 package, checks it and
// unpacks it with the module beside the installed program.
TEST_F(InstalledProgramUnderAPrefix, AnInstalledCopyUnpacksAnExtensionPackageFromTheStore) {
    const auto& developer = test::rsaTestKey();
    const auto& publisher = test::ecTestKey(3);
    const std::string id = CRXVerifier::extensionID(test::crxIdentity(developer));
    const std::string package = test::crxPackage(
        test::zipOfFiles({{"manifest.json", R"({"manifest_version": 3, "name": "Stored", "version": "3"})"},
                          {"notes.txt", "unpacked from the package"}}),
        {{&developer}, {&publisher}});
    std::string hash;
    for (unsigned char c : test::sha256Bytes(publisher.publicKey)) {
        hash += "0123456789abcdef"[c >> 4];
        hash += "0123456789abcdef"[c & 15];
    }
    test::HttpsLoopbackServer server;
    std::atomic<int> packages{0};
    server.server.Get("/v1/chrome/platforms/linux/channels/stable/versions", [](const httplib::Request&,
                                                                                httplib::Response& res) {
        res.set_content(R"({"versions": [{"version": "140.0.7339.80"}]})", "application/json");
    });
    server.server.Get("/service/update2/crx", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/package.crx");
    });
    server.server.Get("/package.crx", [&](const httplib::Request&, httplib::Response& res) {
        ++packages;
        g_main_context_wakeup(nullptr);
        res.set_content(package, "application/x-chrome-extension");
    });
    server.start();

    test::TempDir home;
    test::pastFirstRun(home / "data");
    writeDefaults(home, "{\"mirl.extensions.versionHistoryHost\":\"" + server.host() +
                            "\",\"mirl.extensions.updateServiceHost\":\"" + server.host() +
                            "\",\"mirl.extensions.publisherKeyHash\":\"" + hash + "\"}");
    test::FolderWatch watch(home / "data" / "mirl");

    Program mirl(home, {}, program.string());
    ProgramBus bus;
    ASSERT_TRUE(ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !mirl.running(); }, 120))
        << "no window";
    ASSERT_TRUE(mirl.running()) << mirl.errorOutput();
    ASSERT_NO_FATAL_FAILURE(test::askTheStoreField(bus, id));
    ASSERT_TRUE(ProgramBus::waitFor([&] { return packages.load() > 0; }, 60))
        << "the package wasn’t asked for";
    // The install question comes up over the browser window, its first button "install" on the
    // left of the two along its bottom.
    const auto sessionFile = home / "data" / "mirl" / "session.json";
    auto installed = [&] {
        auto session = test::readSession(sessionFile);
        if (session)
            for (const auto& profile : session->profiles)
                for (const auto& record : profile.extensions)
                    if (record.storeID == id) return std::optional<InstalledExtension>(record);
        return std::optional<InstalledExtension>();
    };
    // The question is the program's top-most window and neither the settings nor the browser window.
    std::optional<std::pair<XKeys::Point, XKeys::Point>> question;
    auto isQuestion = [](const std::pair<XKeys::Point, XKeys::Point>& window) {
        const XKeys::Point centre{window.first.first + window.second.first / 2,
                                  window.first.second + window.second.second / 2};
        return centre != XKeys::shownWindow("extensions") &&
               centre != XKeys::shownWindow("start page — mirl");
    };
    ASSERT_TRUE(ProgramBus::waitFor(
        [&] { return (question = XKeys::topWindowOf("mirl")).has_value() && isQuestion(*question); }, 60))
        << "no install question";
    bool answered = false;
    for (int tries = 0; tries < 20 && !answered; ++tries) {
        const auto [origin, size] = *question;
        XKeys::move({origin.first + size.first / 4, origin.second + size.second - 20});
        XKeys::click();
        answered = ProgramBus::waitFor([&] { return installed().has_value(); }, 3);
    }
    ASSERT_TRUE(answered) << "the extension wasn’t installed: " << mirl.errorOutput();
    EXPECT_EQ(installed()->name, "Stored");
    // Its files, unpacked from the package's archive.
    bool unpacked = false;
    for (const auto& entry : fs::recursive_directory_iterator(home / "data" / "mirl" / "Extensions"))
        if (entry.path().filename() == "notes.txt" &&
            test::readFile(entry.path()) == "unpacked from the package")
            unpacked = true;
    EXPECT_TRUE(unpacked);
    expectRunsFromTheInstall(mirl.pid(), prefix, {"libmirl-zip.so"});
    EXPECT_TRUE(mirl.quit());
}

// A copy installed under a prefix of its own reads a PDF tab's text with the PDF module beside
// it: summarize from the menu on the PDF, the sharing allowed from the keyboard, and the summary's
// question to Claude carries the document's words. The keyboard left the question field and came
// back to it on that road; the program stays up, and the field takes the next question.
TEST_F(InstalledProgramUnderAPrefix, AnInstalledCopySummarizesAPdfTabWithItsPdfModule) {
    test::LoopbackServer server;
    const std::string pdf = test::pdfDocument({{"Sea otters hold hands while they sleep."}});
    server.server.Get("/report.pdf", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(pdf, "application/pdf");
    });
    server.start();
    test::FakeClaudeServer claude;
    claude.queueModels(test::FakeClaudeServer::modelsPage({"claude-sonnet-test"}));
    for (const char* answer : {"They hold hands.", "So they don't drift apart."})
        claude.queueAnswer({answer});

    // Claude's key in the session's secret service, as the settings keep it, and Claude chosen
    // for side chats and summaries.
    SecretKeychain keyring;
    keyring.save(claudeKeychainService, claudeKeychainAccount, "sk-ant-installed");
    struct KeyRemoval {
        ~KeyRemoval() { SecretKeychain().remove(claudeKeychainService, claudeKeychainAccount); }
    } keyRemoval;
    test::TempDir home;
    test::pastFirstRun(home / "data");
    {
        BrowserSnapshot session;
        session.profiles = makeDefaultProfiles();
        session.preferences.onboardingCompleted = true;
        session.preferences.aiProvider = AIProvider::claude;
        session.preferences.summaryProvider = AIProvider::claude;
        writeFileAtomically(home / "data" / "mirl" / "session.json", encodeSnapshot(session));
    }
    writeDefaults(home, "{\"" + std::string(claudeOriginKey) + "\":\"" + claude.origin() + "\"}");

    Program mirl(home, {server.url("/report.pdf")}, program.string());
    ProgramBus bus;
    // The window is named after the document's address; once the document has loaded, it can be
    // saved.
    const std::string title = server.url("/report.pdf").substr(std::string("http://").size()) + " — mirl";
    std::optional<XKeys::Point> shown;
    ASSERT_TRUE(ProgramBus::waitFor(
        [&] {
            return ((shown = XKeys::shownWindow(title)).has_value() && bus.enabled("save")) ||
                   !mirl.running();
        },
        120))
        << "the PDF didn’t show";
    ASSERT_TRUE(mirl.running()) << mirl.errorOutput();
    // Summarize from the menu: the side chat opens along the window's right edge, with the
    // keyboard in its question field and the sharing's "allow" fourth after it (past "add
    // context", the model, "cancel summary").
    const auto frame = XKeys::topWindowOf("mirl");
    ASSERT_TRUE(frame.has_value());
    const auto [origin, size] = *frame;
    const XKeys::Point column{origin.first + size.first - 40, origin.second + 40};
    const XKeys::Point columnSize{20, size.second - 80};
    const auto page = settledPixels(column, columnSize, [](const auto&) { return true; });
    ASSERT_TRUE(page.has_value()) << "the document never held still";
    ASSERT_TRUE(bus.activate("summarize"));
    ASSERT_TRUE(settledPixels(column, columnSize, [&](const auto& now) { return now != *page; }))
        << "the side chat didn’t show";
    XKeys::move(*shown);
    for (int tab = 0; tab < 4; ++tab) XKeys::typeKey(GDK_KEY_Tab);
    XKeys::typeKey(GDK_KEY_space);
    ASSERT_TRUE(
        ProgramBus::waitFor([&] { return !claude.requests("/v1/messages").empty() || !mirl.running(); }, 60))
        << "no summary was asked: " << mirl.errorOutput();
    const auto request = claude.requests("/v1/messages")[0];
    EXPECT_EQ(request.apiKey, "sk-ant-installed");
    EXPECT_NE(request.body.find("Sea otters hold hands while they sleep."), std::string::npos)
        << request.body;
    expectRunsFromTheInstall(mirl.pid(), prefix, {"libmirl-pdf.so"});

    // Once the summary has come, the page can be summarized again, and the keyboard is back in
    // the question field: a follow-up typed there goes to Claude.
    ASSERT_TRUE(ProgramBus::waitFor([&] { return bus.enabled("summarize") || !mirl.running(); }, 60))
        << "the summary didn’t end: " << mirl.errorOutput();
    ASSERT_TRUE(mirl.running()) << mirl.errorOutput();
    XKeys::typeText("why do they?");
    XKeys::typeKey(GDK_KEY_Return);
    ASSERT_TRUE(ProgramBus::waitFor(
        [&] { return claude.requests("/v1/messages").size() > 1 || !mirl.running(); }, 60))
        << "the follow-up wasn’t asked: " << mirl.errorOutput();
    EXPECT_NE(claude.requests("/v1/messages")[1].body.find("why do they?"), std::string::npos)
        << claude.requests("/v1/messages")[1].body;
    EXPECT_TRUE(mirl.quit());
}
