#pragma once

#include <sigc++/signal.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"
#include "core/import/BrowserDiscovery.h"
#include "core/import/ImportApplying.h"
#include "core/import/ImportPreview.h"
#include "core/model/Profile.h"

namespace mirl {

class BackgroundQueue;
class MainQueue;

// The import sheet's state and operations: choosing a source (step 0), what to import and
// where (step 1), and the completion (step 2). Reads run on the background queue; each carries
// the operation id current when it started and counts only while that id is unchanged, so a
// superseded read is ignored, never cancelled. The commit is the exception: the sheet refuses
// to close while it runs. Lives on the main thread.
class ProfileImportSheet {
public:
    // What the sheet reads with (on the background queue) and what it applies to (on the main
    // thread); tests hand in fakes.
    struct Services {
        std::function<std::vector<ImportBrowser>()> installedBrowsers;
        std::function<std::vector<ProfileImportPreview>(const ImportBrowser&,
                                                        const std::optional<std::string>& key)>
            readBrowser;
        std::function<DataAccess(const ImportBrowser&)> checkAccess;
        // A chosen file or folder of no single found browser.
        std::function<std::vector<ProfileImportPreview>(const std::filesystem::path&)> readSource;
        // The browser's cookie password; throws ProfileImport::Failure with its text.
        std::function<std::string(const ImportBrowser&)> cookieKey;
        std::function<const std::vector<Profile>&()> profiles;
        std::function<const std::set<Uuid>&()> busyProfileIDs;
        std::function<void(const ImportRequest&, ImportCompletion)> importPreviews;
    };

    static constexpr std::size_t profileLimit = 8;
    static constexpr const char* nothingReadableText =
        "No readable browsing data found. Choose another source.";
    static constexpr const char* noDataInSourceText = "No browsing data found in this source.";

    // `destination` is the window's selected profile; with `preview` (a bookmarks export read
    // elsewhere) the sheet starts on its options.
    ProfileImportSheet(Services services, MainQueue& mainQueue, BackgroundQueue& background, Uuid destination,
                       std::optional<ProfileImportPreview> preview, bool prefersNewProfile);
    ProfileImportSheet(const ProfileImportSheet&) = delete;
    ProfileImportSheet& operator=(const ProfileImportSheet&) = delete;

    // Fires after any field changed.
    sigc::signal<void()> changed;
    // The sheet asks to be closed.
    sigc::signal<void()> dismissed;

    std::vector<ImportBrowser> browsers;
    std::optional<ImportBrowser> selectedBrowser;
    bool scanning = false;
    bool active = false;
    bool importAll = false;
    std::vector<ProfileImportPreview> previews;
    std::size_t selected = 0;
    std::string name;
    int step = 0;
    bool busy = false;
    bool committing = false;
    bool confirmImport = false;
    Uuid operationID = Uuid::make();
    Uuid destinationID;
    std::vector<std::string> completedNames;
    std::optional<std::string> error;
    bool newProfile = false;
    bool history = true;
    bool bookmarks = true;
    bool cookies = false;
    bool tabs = false;
    bool checkingAccess = false;
    // The access help is shown over the sheet.
    bool requestingAccess = false;
    // The data folder the user chose for the selected browser.
    std::optional<std::filesystem::path> selectedFolder;
    std::optional<DataAccess> dataAccess;
    // A file chooser is up; the sheet shows one at a time.
    bool panelOpen = false;

    // ---- derived ----

    const ProfileImportPreview* preview() const;
    std::vector<ProfileImportPreview> chosenPreviews() const;
    std::size_t historyCount() const;
    std::size_t bookmarkCount() const;
    std::size_t cookieCount() const;
    std::size_t tabCount() const;
    std::size_t pinnedCount() const;
    // Profiles that may still be made: 8 less those there are, never below 0.
    std::size_t room() const;
    // The warnings of the chosen previews, each once, in text order.
    std::vector<std::string> warningList() const;
    std::string destinationName() const;
    bool canImport() const;
    std::string importSummary() const;
    // The step's title and subtitle.
    std::string title() const;
    std::string subtitle() const;
    // "import step N of 3".
    std::string stepLabel() const;
    // The footer's progress text while busy.
    std::string progressText() const;
    // Whether the sheet's own error line shows (the browser pane shows a browser's failure).
    bool showsErrorLine() const;
    // The browser pane's message while not reading.
    std::string browserPaneMessage() const;
    // The details of the options' data rows: "1,234 visits", "1 readable cookie", "3 tabs · 1 pinned";
    // a history cut at the limit says so: "the 20,000 most recent of 100,104 visits".
    std::string historyDetail() const;
    std::string bookmarkDetail() const;
    std::string cookieDetail() const;
    std::string tabDetail() const;
    bool offersUnlockCookies() const;
    bool offersAnotherDataFolder() const;
    bool mayClose() const { return !committing && !panelOpen; }
    // The access help: whether the browser pane offers it, its title, its status line and
    // whether it offers to continue.
    bool offersAccessHelp() const;
    std::string accessHelpTitle() const;
    std::optional<std::string> accessStatusLine() const;
    bool offersContinue() const;

    // ---- lifecycle and sources ----

    void appear();
    void disappear();
    void applicationDidBecomeActive();
    void scan();
    void load(const ImportBrowser& browser, const std::optional<std::string>& cookieKey,
              const std::optional<std::filesystem::path>& folder);
    // A file or folder chosen in "choose file or folder…".
    void openSource(const std::filesystem::path& location);
    // A data folder chosen for a browser.
    void useDataFolder(const std::filesystem::path& folder, const ImportBrowser& browser);
    void recheckAccess();
    void showAccessHelp();
    void cancelAccessHelp();
    // Reads the selected browser again from the chosen folder, once the help found it readable.
    void continueAfterAccess();
    void unlockEncryptedCookies(const ImportBrowser& browser);

    // ---- options ----

    void setSelected(std::size_t index);
    void setImportAll(bool on);
    void setNewProfile(bool on);

    // ---- navigation and commit ----

    void goBack();
    void close();
    void requestImport();
    void commitImport();
    void finish();

private:
    void applyPreviews(std::vector<ProfileImportPreview> read);
    void sourceProfileChanged();
    void readFileSource(const std::filesystem::path& location);
    // Runs `work` on the background queue and `apply` with its result (or failure text) on the
    // main thread while the sheet exists.
    template <class Result>
    void inBackground(std::function<Result()> work,
                      std::function<void(ProfileImportSheet&, std::optional<Result>, std::string)> apply);

    Services services_;
    MainQueue& mainQueue_;
    BackgroundQueue& background_;
    Lifetime<ProfileImportSheet> lifetime_{this};
};

// A count with a comma every three digits.
std::string groupedCount(std::size_t count);

}  // namespace mirl
