#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/base/HexDigest.h"
#include "core/privacy/ContentBlocker.h"
#include "core/privacy/ContentRules.h"
#include "platform/GLibMainQueue.h"
#include "platform/ThreadBackgroundQueue.h"
#include "support/WebWindowFixture.h"
#include "web/WebKitContentRuleStore.h"

namespace mirl::test {
namespace {

// Pages of one loopback server that show an image from another port of the same host, and say
// in their title whether it came.
class ContentBlockerWebTest : public WebWindowTest {
protected:
    using WebWindowTest::WebWindowTest;

    void serve() override {
        images.server.Get("/pixel.svg", [this](const httplib::Request&, httplib::Response& res) {
            ++imageRequests;
            res.set_content("<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>",
                            "image/svg+xml");
        });
        images.start();
        server.server.Get("/page", [this](const httplib::Request& request, httplib::Response& res) {
            std::string image = images.url("/pixel.svg?" + request.get_param_value("n"));
            res.set_content("<html><head><title>page</title></head><body><img src='" + image +
                                "' onload='document.title=\"loaded\"' onerror='document.title=\"blocked\"'>"
                                "</body></html>",
                            "text/html");
        });
    }

    // Loads the page afresh (its image address is new each time) and waits for its verdict. A
    // load that fails ends the wait, where its title would never come: on a loaded machine WebKit
    // now and then fails one internally or loses its web process, and the load is made again on
    // a new web process, as waitForPage does, saying why.
    std::string load(BrowserTab& tab) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ++loads;
            tab.load(*Url::parse(server.url("/page?n=" + std::to_string(loads))));
            bool failed = false;
            runMainLoopUntil(
                [&] {
                    if (tab.title.get() == "loaded" || tab.title.get() == "blocked") return true;
                    failed = !tab.loading.get() && tab.navigationError.get().has_value();
                    return failed;
                },
                180);
            if (!failed) break;
            std::fprintf(stderr, "the load of page %d failed (%s); loading it again\n", loads,
                         tab.navigationError.get()->c_str());
            restartWebProcess(tab);
        }
        return tab.title.get();
    }

    LoopbackServer images;
    std::atomic<int> imageRequests{0};
    int loads = 0;
};

TEST_F(ContentBlockerWebTest, AListedHostLoadsItsDocumentsButNoneOfItsImagesUnlessAllowedOrOff) {
    // The blocker's shipped list names the loopback host, compiled into a real store.
    WebKitContentRuleStore store(folder / "cache" / "mirl" / "ContentRules");
    ContentBlocker::Services services;
    services.store = &store;
    services.builtInList = [] { return std::optional<std::string>("127.0.0.1\n"); };
    ContentBlocker blocker(std::move(services));
    bool ready = false;
    blocker.start([&] { ready = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return ready && !blocker.ruleLists->empty(); }, 120))
        << blocker.error->value_or("");
    auto identifier = contentRuleListIdentifier(std::vector<std::string>{"127.0.0.1"});
    EXPECT_TRUE(std::filesystem::exists(store.folder() / ("ContentRuleList-" + identifier)));
    EXPECT_EQ(std::filesystem::status(store.folder()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    app.updateProfile(profileID, [](Profile& p) { p.blockerEnabled = true; });
    app.blocker().ruleLists = blocker.ruleLists.get();
    auto tab = window->openTab(Url::parse(server.url("/page?n=0")), std::nullopt, false, nullptr, true);
    ASSERT_TRUE(tab);
    showSelected();
    EXPECT_EQ(load(*tab), "blocked");
    EXPECT_EQ(imageRequests.load(), 0);

    // The site allowed: its pages load everything.
    app.updateProfile(profileID, [](Profile& p) { p.allowedSites = {"127.0.0.1"}; });
    window->reloadContentRules();
    EXPECT_EQ(load(*tab), "loaded");
    EXPECT_EQ(imageRequests.load(), 1);

    // The blocker off for the profile.
    app.updateProfile(profileID, [](Profile& p) {
        p.allowedSites.clear();
        p.blockerEnabled = false;
    });
    window->reloadContentRules();
    EXPECT_EQ(load(*tab), "loaded");
    EXPECT_EQ(imageRequests.load(), 2);

    // And on again.
    app.updateProfile(profileID, [](Profile& p) { p.blockerEnabled = true; });
    window->reloadContentRules();
    EXPECT_EQ(load(*tab), "blocked");
    EXPECT_EQ(imageRequests.load(), 2);

    // A second start finds the compiled list instead of compiling it again.
    ContentBlocker::Services again;
    again.store = &store;
    again.builtInList = [] { return std::optional<std::string>("127.0.0.1\n"); };
    ContentBlocker later(std::move(again));
    bool laterReady = false;
    later.start([&] { laterReady = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return laterReady; }, 60));
    EXPECT_EQ(later.ruleLists->size(), 1u) << "published by the time it is ready";
}

// The application's own blocker, of the one list 127.0.0.1, compiling into `rules`' store; the
// window's first frame is drawn when the test says so.
template <class Rules>
BrowserApplication::Options ownBlockerOptions(Rules& rules) {
    ContentBlocker::Services services;
    services.store = &rules.store;
    services.builtInList = [] { return std::optional<std::string>("127.0.0.1\n"); };
    BrowserApplication::Options options;
    options.blocker = std::make_unique<ContentBlocker>(std::move(services));
    options.afterFirstFrame = [&rules](std::function<void()> next) {
        rules.firstFrameDrawn = std::move(next);
    };
    return options;
}

// A real rule store in a folder of its own, made before the application that compiles into it.
struct FirstStartRuleStore {
    TempDir cache;
    WebKitContentRuleStore store{cache.path() / "ContentRules"};
    std::function<void()> firstFrameDrawn;
};

// The application's own blocker on a first start: nothing compiled yet, and the compile waits
// for the window's first frame.
class FirstStartBlockerWebTest : protected FirstStartRuleStore, public ContentBlockerWebTest {
protected:
    FirstStartBlockerWebTest() : ContentBlockerWebTest(ownBlockerOptions<FirstStartRuleStore>(*this)) {}
};

TEST_F(FirstStartBlockerWebTest, APageOpenedBeforeTheListsAreCompiledLoadsFiltered) {
    app.updateProfile(profileID, [](Profile& p) { p.blockerEnabled = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return app.ready.get() && firstFrameDrawn; }, 60));
    auto tab = window->openTab(Url::parse(server.url("/page?n=0")), std::nullopt, false, nullptr, true);
    ASSERT_TRUE(tab);
    showSelected();
    // Until the compile starts and ends the address stays with the tab: the engine has nothing.
    EXPECT_TRUE(app.blocker().ruleLists->empty());
    ASSERT_TRUE(tab->existingWebView());
    EXPECT_EQ(tab->existingWebView()->address(), "");
    firstFrameDrawn();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return tab->title.get() == "loaded" || tab->title.get() == "blocked"; }, 180));
    EXPECT_EQ(tab->title.get(), "blocked");
    EXPECT_EQ(imageRequests.load(), 0);
    EXPECT_EQ(app.blocker().ruleLists->size(), 1u);
}

// A real store that counts the compiles asked of it.
class CountingRuleStore final : public ContentRuleStore {
public:
    explicit CountingRuleStore(ContentRuleStore& store) : store_(store) {}

    void lookUp(const std::string& identifier, std::function<void(ContentRuleListRef)> done) override {
        store_.lookUp(identifier, std::move(done));
    }
    void compile(const std::string& identifier, std::string json,
                 std::function<void(ContentRuleListRef, std::exception_ptr)> done) override {
        ++compiles;
        store_.compile(identifier, std::move(json), std::move(done));
    }
    void identifiers(std::function<void(std::vector<std::string>)> done) override {
        store_.identifiers(std::move(done));
    }
    void remove(const std::string& identifier, std::function<void()> done) override {
        store_.remove(identifier, std::move(done));
    }
    void seed(const std::string& identifier, std::function<void(bool)> done) override {
        store_.seed(identifier, std::move(done));
    }

    int compiles = 0;

private:
    ContentRuleStore& store_;
};

// Runs the build's tool on a list of domains, one a line, into `folder`.
void compileShippedLists(const std::filesystem::path& folder, const std::string& domains) {
    auto list = folder.parent_path() / "domains.txt";
    makeDirectory(folder.parent_path());
    writeFileAtomically(list, domains);
    std::string tool = MIRL_CONTENT_RULES_TOOL, out = folder.string(), in = list.string();
    char* argv[] = {tool.data(), out.data(), in.data(), nullptr};
    gint status = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                             nullptr, &status, &error))
        << error->message;
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
}

// What may have happened to the compiled list that came with the program.
enum class ShippedList { asBuilt, ofAnotherEngine, damaged, cutShort };

// The loopback host's list compiled by the build's tool, perhaps spoilt, and a new profile's
// store that seeds from it.
struct ShippedRuleStore {
    explicit ShippedRuleStore(ShippedList shippedList) {
        compileShippedLists(shipped, "127.0.0.1\n");
        auto name = std::string(compiledListFilePrefix) +
                    contentRuleListIdentifier(std::vector<std::string>{"127.0.0.1"});
        auto bytes = readFile(shipped / name);
        auto digest = shipped / (name + std::string(compiledListDigestSuffix));
        switch (shippedList) {
            case ShippedList::asBuilt:
                break;
            case ShippedList::ofAnotherEngine:
                // Bytes this engine reads as another version's list, shipped with their own digest.
                bytes.assign(4096, '\xA5');
                writeFileAtomically(digest, hexDigest(bytes) + "\n");
                break;
            case ShippedList::damaged:
                // The engine itself would take this list and run its rules.
                bytes[bytes.size() / 2] ^= 0x5A;
                break;
            case ShippedList::cutShort:
                bytes.resize(bytes.size() / 2);
                break;
        }
        writeFileAtomically(shipped / name, bytes);
    }

    TempDir cache;
    std::filesystem::path shipped = cache.path() / "shipped" / "content-rules";
    GLibMainQueue mainQueue;
    ThreadBackgroundQueue background;
    WebKitContentRuleStore real{cache.path() / "ContentRules", {shipped, &background, &mainQueue}};
    CountingRuleStore store{real};
    std::function<void()> firstFrameDrawn;
};

// A first start of the application's own blocker with the shipped list compiled by the build.
// The window's first frame is never drawn: only a missing list waits for it.
class ShippedListBlockerWebTest : protected ShippedRuleStore,
                                  public ContentBlockerWebTest,
                                  public ::testing::WithParamInterface<ShippedList> {
protected:
    ShippedListBlockerWebTest()
        : ShippedRuleStore(GetParam()), ContentBlockerWebTest(ownBlockerOptions<ShippedRuleStore>(*this)) {}

    // Opens the page at once and waits for its verdict, letting a compile start once the
    // blocker asks for one.
    std::string openAtOnce() {
        auto tab = window->openTab(Url::parse(server.url("/page?n=0")), std::nullopt, false, nullptr, true);
        if (!tab) return "no tab";
        showSelected();
        runMainLoopUntil(
            [&] {
                if (firstFrameDrawn) std::exchange(firstFrameDrawn, nullptr)();
                return tab->title.get() == "loaded" || tab->title.get() == "blocked";
            },
            180);
        return tab->title.get();
    }
};

TEST_P(ShippedListBlockerWebTest, APageOpenedAtOnceLoadsFilteredAndOnlyAListThatCantBeUsedCompiles) {
    app.updateProfile(profileID, [](Profile& p) { p.blockerEnabled = true; });
    EXPECT_EQ(openAtOnce(), "blocked");
    EXPECT_EQ(imageRequests.load(), 0);
    EXPECT_EQ(app.blocker().ruleLists->size(), 1u);
    EXPECT_FALSE(app.blocker().error->has_value());
    EXPECT_EQ(store.compiles, GetParam() == ShippedList::asBuilt ? 0 : 1);
}

std::string shippedListName(const ::testing::TestParamInfo<ShippedList>& info) {
    static const char* names[] = {"AsBuilt", "OfAnotherEngine", "Damaged", "CutShort"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(ShippedLists, ShippedListBlockerWebTest,
                         ::testing::Values(ShippedList::asBuilt, ShippedList::ofAnotherEngine,
                                           ShippedList::damaged, ShippedList::cutShort),
                         shippedListName);

// A seeded list is cached in small blocks, so a process that maps it and reads a few bytes here and
// there holds little of it; a list written whole (as the shipped one is here) sits in blocks as
// large as the file system allows, each touched one held whole.
TEST(ShippedContentRules, ASeededListIsHeldInSmallPiecesByAProcessThatReadsAFewBytesOfIt) {
    TempDir folder;
    auto shipped = folder / "shipped", store = folder / "store";
    makeDirectory(shipped);
    makeDirectory(store);
    std::string bytes(6 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    writeFileAtomically(shipped / "ContentRuleList-big", bytes);
    writeFileAtomically(shipped / "ContentRuleList-big.sha256", hexDigest(bytes) + "\n");
    ASSERT_TRUE(seedCompiledContentRuleList(shipped, store, "big"));
    EXPECT_EQ(readFile(store / "ContentRuleList-big"), bytes);

    // What this process holds of the file once it has read a byte at its head and one in its
    // middle, in KiB.
    auto heldAfterTwoReads = [](const std::filesystem::path& path) {
        int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(file, 0) << path;
        const std::size_t size = std::filesystem::file_size(path);
        auto* mapped =
            static_cast<const volatile char*>(::mmap(nullptr, size, PROT_READ, MAP_SHARED, file, 0));
        ::close(file);
        EXPECT_NE(mapped, MAP_FAILED);
        const char head = mapped[0];
        const char middle = mapped[size / 2];
        EXPECT_EQ(head, 'a');
        EXPECT_NE(middle, '\0');
        // What of the mapping is the process's, as /proc tells it.
        std::ifstream smaps("/proc/self/smaps");
        std::string line;
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        bool inMapping = false;
        long held = -1;
        while (std::getline(smaps, line)) {
            if (auto dash = line.find('-');
                dash != std::string::npos && dash < 17 && line.find(' ') > dash && !line.ends_with(" kB")) {
                inMapping = std::stoull(line.substr(0, dash), nullptr, 16) == start;
            } else if (inMapping && line.rfind("Rss:", 0) == 0) {
                held = std::stol(line.substr(4));
                break;
            }
        }
        ::munmap(const_cast<char*>(mapped), size);
        return held;
    };
    const long seeded = heldAfterTwoReads(store / "ContentRuleList-big");
    const long whole = heldAfterTwoReads(shipped / "ContentRuleList-big");
    ASSERT_GE(seeded, 0);
    // The system maps a few pages around each one read (64 KiB unless told otherwise).
    EXPECT_LE(seeded, 512) << "a list written whole is held at " << whole << " KiB";
}

// Only a whole list, of an identifier that names a file in the folder, goes into the store.
TEST(ShippedContentRules, OnlyAWholeListOfAPlainIdentifierIsSeeded) {
    TempDir folder;
    auto shipped = folder / "shipped", store = folder / "store";
    makeDirectory(shipped / "ContentRuleList-sub");
    makeDirectory(store);
    auto ship = [&](const std::string& name, const std::string& bytes, const std::string& digested) {
        writeFileAtomically(shipped / name, bytes);
        writeFileAtomically(shipped / (name + ".sha256"), hexDigest(digested) + "\n");
    };
    ship("ContentRuleList-plain", "list", "list");
    ship("ContentRuleList-stale", "list", "another list");
    writeFileAtomically(shipped / "ContentRuleList-undigested", "list");
    ship("ContentRuleList-sub/plain", "list", "list");
    struct Case {
        const char* identifier;
        bool seeded;
    };
    const Case cases[] = {{"plain", true},
                          {"stale", false},
                          {"undigested", false},
                          {"missing", false},
                          {"", false},
                          {"sub/plain", false},
                          {"../shipped/ContentRuleList-plain", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(seedCompiledContentRuleList(shipped, store, c.identifier), c.seeded) << c.identifier;
        EXPECT_EQ(std::filesystem::exists(store / (std::string("ContentRuleList-") + c.identifier)), c.seeded)
            << c.identifier;
    }
    EXPECT_EQ(readFile(store / "ContentRuleList-plain"), "list");
    EXPECT_EQ(
        std::filesystem::status(store / "ContentRuleList-plain").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Nothing but the list is left in the store's folder.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(store), std::filesystem::directory_iterator()), 1);
}

// A first start stopped in the middle of a copy leaves its hidden temporary file in the store's
// folder; the next start removes it before it copies again, and only that: the engine's lists,
// a copy another launch may be making, and anything not named as a copy stay.
TEST(ShippedContentRules, AStartRemovesWhatACopyCutShortLeftAndNothingElse) {
    std::vector<std::string> identifiers;
    for (const auto& entry : std::filesystem::directory_iterator(MIRL_BUILD_CONTENT_RULES_DIR)) {
        auto name = entry.path().filename().string();
        if (name.rfind(compiledListFilePrefix, 0) == 0 &&
            entry.path().extension() != compiledListDigestSuffix)
            identifiers.push_back(name.substr(compiledListFilePrefix.size()));
    }
    ASSERT_GE(identifiers.size(), 2u);
    const std::string kept = identifiers[0], seeded = identifiers[1];

    TempDir cache;
    auto folder = cache / "ContentRules";
    makeDirectory(folder);
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    // The engine's list of an earlier start, in the folder as the engine keeps it.
    std::filesystem::copy_file(
        std::filesystem::path(MIRL_BUILD_CONTENT_RULES_DIR) / ("ContentRuleList-" + kept),
        folder / ("ContentRuleList-" + kept));
    std::filesystem::last_write_time(folder / ("ContentRuleList-" + kept), old);
    struct Case {
        std::string name;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        {".ContentRuleList-" + kept + ".Xy12Ab", true, true},
        {".ContentRuleList-" + seeded + ".000000", true, true},
        {".ContentRuleList-" + seeded + ".Qw34Er", false, false},  // another launch's copy
        {".ContentRuleList-.abcdef", true, false},
        {".ContentRuleList-a.b.abcdef", true, false},
        {".ContentRuleList-" + kept + ".abcdefg", true, false},
        {"ContentRuleList-" + kept + ".abcdef", true, false},
        {".session.json.abcdef", true, false},
        {"notes.txt", true, false},
    };
    for (const auto& c : cases) {
        writeFileAtomically(folder / c.name, "part of a list");
        if (c.old) std::filesystem::last_write_time(folder / c.name, old);
    }
    // A link or a folder of a copy's name is not one, and what a link points at is never touched.
    writeFileAtomically(cache / "elsewhere", "the user’s");
    std::filesystem::last_write_time(cache / "elsewhere", old);
    std::filesystem::create_symlink(cache / "elsewhere", folder / ".ContentRuleList-linked.abcdef");
    std::filesystem::create_directory(folder / ".ContentRuleList-folder.abcdef");
    std::filesystem::last_write_time(folder / ".ContentRuleList-folder.abcdef", old);

    GLibMainQueue mainQueue;
    ThreadBackgroundQueue background;
    WebKitContentRuleStore store(folder, {MIRL_BUILD_CONTENT_RULES_DIR, &background, &mainQueue});
    std::optional<bool> copied;
    store.seed(seeded, [&](bool done) { copied = done; });
    ASSERT_TRUE(runMainLoopUntil([&] { return copied.has_value(); }, 60));
    EXPECT_TRUE(*copied);

    for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(folder / c.name), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(folder / ".ContentRuleList-linked.abcdef"));
    EXPECT_EQ(readFile(cache / "elsewhere"), "the user’s");
    EXPECT_TRUE(std::filesystem::is_directory(folder / ".ContentRuleList-folder.abcdef"));
    // Both lists are the engine's to use.
    for (const auto& identifier : {kept, seeded}) {
        std::optional<ContentRuleListRef> found;
        store.lookUp(identifier, [&](ContentRuleListRef list) { found = list; });
        ASSERT_TRUE(runMainLoopUntil([&] { return found.has_value(); }, 60));
        EXPECT_NE(*found, nullptr) << identifier;
    }
}

// The lists the build compiled are the ones the program asks for: a first start with the real
// shipped list publishes every chunk of it without compiling one.
TEST(ShippedContentRules, TheBuildsListsAreTheShippedListsChunks) {
    TempDir cache;
    GLibMainQueue mainQueue;
    ThreadBackgroundQueue background;
    WebKitContentRuleStore real(cache.path() / "ContentRules",
                                {MIRL_BUILD_CONTENT_RULES_DIR, &background, &mainQueue});
    CountingRuleStore store(real);
    ContentBlocker::Services services;
    services.mainQueue = &mainQueue;
    services.background = &background;
    services.store = &store;
    ContentBlocker blocker(std::move(services));
    bool ready = false, asked = false;
    blocker.start([&] { ready = true; },
                  [&](std::function<void()> next) {
                      asked = true;
                      next();
                  });
    ASSERT_TRUE(runMainLoopUntil([&] { return ready; }, 120));
    EXPECT_FALSE(blocker.error->has_value()) << blocker.error->value_or("");
    EXPECT_FALSE(asked);
    EXPECT_EQ(store.compiles, 0);
    EXPECT_EQ(blocker.ruleLists->size(),
              (blocker.domainCount.get() + ContentBlocker::chunkSize - 1) / ContentBlocker::chunkSize);
    EXPECT_GT(blocker.domainCount.get(), ContentBlocker::chunkSize);
}

}  // namespace
}  // namespace mirl::test
