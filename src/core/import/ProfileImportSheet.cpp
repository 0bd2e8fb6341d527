#include "core/import/ProfileImportSheet.h"

#include <algorithm>

#include "core/base/BackgroundQueue.h"
#include "core/base/MainQueue.h"
#include "core/base/Text.h"
#include "core/import/ImportSanitizing.h"

namespace mirl {

namespace {

template <class Field>
std::size_t total(const std::vector<ProfileImportPreview>& previews, Field field) {
    std::size_t sum = 0;
    for (const auto& preview : previews) sum += (preview.*field).size();
    return sum;
}

}  // namespace

template <class Result>
void ProfileImportSheet::inBackground(
    std::function<Result()> work,
    std::function<void(ProfileImportSheet&, std::optional<Result>, std::string)> apply) {
    background_.run(
        [work = std::move(work), apply = lifetime_.guard(std::move(apply)), queue = &mainQueue_]() mutable {
            std::optional<Result> result;
            std::string failure;
            try {
                result = work();
            } catch (const std::exception& e) {
                failure = e.what();
            }
            queue->post(
                [apply = std::move(apply), result = std::move(result),
                 failure = std::move(failure)]() mutable { apply(std::move(result), std::move(failure)); });
        });
}

ProfileImportSheet::ProfileImportSheet(Services services, MainQueue& mainQueue, BackgroundQueue& background,
                                       Uuid destination, std::optional<ProfileImportPreview> ready,
                                       bool prefersNewProfile)
    : destinationID(destination),
      services_(std::move(services)),
      mainQueue_(mainQueue),
      background_(background) {
    newProfile = prefersNewProfile && services_.profiles().size() < profileLimit;
    if (ready) {
        auto cleaned = sanitizeImportPreview(std::move(*ready));
        name = cleaned.name;
        history = !cleaned.history.empty();
        bookmarks = !cleaned.bookmarks.empty();
        previews = {std::move(cleaned)};
        step = 1;
    }
}

// ---- derived ----

const ProfileImportPreview* ProfileImportSheet::preview() const {
    return selected < previews.size() ? &previews[selected] : nullptr;
}

std::vector<ProfileImportPreview> ProfileImportSheet::chosenPreviews() const {
    if (importAll) return previews;
    if (auto* one = preview()) return {*one};
    return {};
}

std::size_t ProfileImportSheet::historyCount() const {
    return total(chosenPreviews(), &ProfileImportPreview::history);
}
std::size_t ProfileImportSheet::bookmarkCount() const {
    return total(chosenPreviews(), &ProfileImportPreview::bookmarks);
}
std::size_t ProfileImportSheet::cookieCount() const {
    return total(chosenPreviews(), &ProfileImportPreview::cookies);
}
std::size_t ProfileImportSheet::tabCount() const {
    return total(chosenPreviews(), &ProfileImportPreview::tabs);
}

std::size_t ProfileImportSheet::pinnedCount() const {
    std::size_t count = 0;
    for (const auto& preview : chosenPreviews())
        count += std::count_if(preview.tabs.begin(), preview.tabs.end(),
                               [](const SavedTab& t) { return t.pinned; });
    return count;
}

std::size_t ProfileImportSheet::room() const {
    auto count = services_.profiles().size();
    return count >= profileLimit ? 0 : profileLimit - count;
}

std::vector<std::string> ProfileImportSheet::warningList() const {
    std::set<std::string> unique;
    for (const auto& preview : chosenPreviews())
        unique.insert(preview.warnings.begin(), preview.warnings.end());
    return {unique.begin(), unique.end()};
}

std::string ProfileImportSheet::destinationName() const {
    for (const auto& profile : services_.profiles())
        if (profile.id == destinationID) return profile.name;
    return {};
}

bool ProfileImportSheet::canImport() const {
    if (!preview()) return false;
    const auto& profiles = services_.profiles();
    auto destination = std::find_if(profiles.begin(), profiles.end(),
                                    [&](const Profile& profile) { return profile.id == destinationID; });
    if (destination == profiles.end() || destination->privateMode) return false;
    if (services_.busyProfileIDs().count(destinationID)) return false;
    if ((importAll || newProfile) && room() < chosenPreviews().size()) return false;
    if (cookies && !importAll && !newProfile) return false;
    if (!importAll && newProfile && trimmedWhitespaceAndNewlines(name).empty()) return false;
    return (history && historyCount() > 0) || (bookmarks && bookmarkCount() > 0) ||
           (cookies && cookieCount() > 0) || (tabs && tabCount() > 0);
}

std::string ProfileImportSheet::importSummary() const {
    std::string destination;
    if (importAll)
        destination = chosenPreviews().size() == 1
                          ? std::string("1 new profile")
                          : std::to_string(chosenPreviews().size()) + " new profiles";
    else if (newProfile)
        destination = "a new profile named " + name;
    else
        destination = destinationName();
    std::string text =
        "Import into " + destination +
        ". Existing bookmarks, history and sign-in cookies are kept. Source files stay untouched.";
    if (cookies) text += " Imported cookies may sign you in to websites.";
    if (tabs)
        text += tabCount() == 1
                    ? std::string(" This opens 1 tab and contacts its website.")
                    : " This opens " + std::to_string(tabCount()) + " tabs and contacts those websites.";
    return text;
}

std::string ProfileImportSheet::title() const {
    if (step == 0) return selectedBrowser ? "import from " + selectedBrowser->name : "import browsing data";
    if (step == 1) return "choose what to import";
    return "import complete";
}

std::string ProfileImportSheet::subtitle() const {
    if (step == 0)
        return selectedBrowser ? "read your browsing data, then choose what to bring over."
                               : "choose a browser, then review what comes over.";
    if (step == 1) return "choose what to bring into mirl. your source data stays where it is.";
    return "your selected data is saved in mirl.";
}

std::string ProfileImportSheet::stepLabel() const {
    return "import step " + std::to_string(step + 1) + " of 3";
}

std::string ProfileImportSheet::progressText() const {
    return step == 0 ? "reading your data…" : "bringing it over…";
}

bool ProfileImportSheet::showsErrorLine() const { return error && (step != 0 || !selectedBrowser); }

std::string ProfileImportSheet::browserPaneMessage() const {
    if (dataAccess == DataAccess::denied && selectedBrowser)
        return "the system denies your user permission to read " + selectedBrowser->name +
               "’s data folder. give your user read access to it, then choose it again.";
    return error.value_or("choose the browser’s profile folder or a bookmarks export.");
}

namespace {

std::string counted(std::size_t count, const char* one, const char* many) {
    return groupedCount(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string ProfileImportSheet::historyDetail() const {
    std::size_t leftOut = 0;
    for (const auto& preview : chosenPreviews()) leftOut += preview.historyLeftOut;
    if (leftOut == 0) return counted(historyCount(), "visit", "visits");
    return "the " + groupedCount(historyCount()) + " most recent of " +
           groupedCount(historyCount() + leftOut) + " visits";
}
std::string ProfileImportSheet::bookmarkDetail() const {
    std::size_t leftOut = 0;
    for (const auto& preview : chosenPreviews()) leftOut += preview.bookmarksLeftOut;
    if (leftOut == 0) return counted(bookmarkCount(), "bookmark", "bookmarks");
    return "the first " + groupedCount(bookmarkCount()) + " of " + groupedCount(bookmarkCount() + leftOut) +
           " bookmarks";
}
std::string ProfileImportSheet::cookieDetail() const {
    std::size_t leftOut = 0;
    for (const auto& preview : chosenPreviews()) leftOut += preview.cookiesLeftOut;
    if (leftOut == 0) return counted(cookieCount(), "readable cookie", "readable cookies");
    return "the first " + groupedCount(cookieCount()) + " of " + groupedCount(cookieCount() + leftOut) +
           " cookies";
}
std::string ProfileImportSheet::tabDetail() const {
    return counted(tabCount(), "tab", "tabs") + " · " + std::to_string(pinnedCount()) + " pinned";
}

bool ProfileImportSheet::offersUnlockCookies() const {
    auto* current = preview();
    if (!selectedBrowser || !current) return false;
    return std::any_of(current->warnings.begin(), current->warnings.end(),
                       [](const std::string& w) { return w.find("protected cookie") != std::string::npos; });
}

bool ProfileImportSheet::offersAnotherDataFolder() const {
    auto* current = preview();
    if (!selectedBrowser || !current) return false;
    return std::any_of(current->warnings.begin(), current->warnings.end(), [](const std::string& w) {
        return w.find("permission") != std::string::npos || w.find("Full Disk Access") != std::string::npos ||
               w.find("blocked") != std::string::npos;
    });
}

bool ProfileImportSheet::offersAccessHelp() const {
    return selectedBrowser && selectedFolder && dataAccess == DataAccess::denied;
}

std::string ProfileImportSheet::accessHelpTitle() const {
    return "access to " + (selectedBrowser ? selectedBrowser->name : std::string("browser data"));
}

std::optional<std::string> ProfileImportSheet::accessStatusLine() const {
    if (!dataAccess) return std::nullopt;
    switch (*dataAccess) {
        case DataAccess::readable:
            return "this browser’s source files are readable";
        case DataAccess::partial:
            return "some source files are readable; other locations are blocked";
        case DataAccess::denied:
            return "the system denied access to this browser’s source files";
        case DataAccess::noData:
            return "no supported source files found in this location";
        case DataAccess::unreadable:
            return "source files couldn’t be read; this does not mean that access is blocked";
    }
    return std::nullopt;
}

bool ProfileImportSheet::offersContinue() const {
    return selectedBrowser && (dataAccess == DataAccess::readable || dataAccess == DataAccess::partial);
}

// ---- lifecycle and sources ----

void ProfileImportSheet::appear() {
    active = true;
    if (services_.profiles().size() >= profileLimit) newProfile = false;
    scan();
    changed.emit();
}

void ProfileImportSheet::disappear() {
    active = false;
    operationID = Uuid::make();
    panelOpen = false;
    requestingAccess = false;
    selectedFolder.reset();
    changed.emit();
}

void ProfileImportSheet::applicationDidBecomeActive() {
    if (step == 0) scan();
    if (requestingAccess) recheckAccess();
}

void ProfileImportSheet::scan() {
    if (scanning) return;
    scanning = true;
    changed.emit();
    inBackground<std::vector<ImportBrowser>>(services_.installedBrowsers,
                                             [](ProfileImportSheet& sheet, auto found, const std::string&) {
                                                 // A dropped result still ends the scan, or a reopened sheet
                                                 // would never scan again.
                                                 sheet.scanning = false;
                                                 if (sheet.active && found)
                                                     sheet.browsers = std::move(*found);
                                                 sheet.changed.emit();
                                             });
}

void ProfileImportSheet::load(const ImportBrowser& browser, const std::optional<std::string>& cookieKey,
                              const std::optional<std::filesystem::path>& folder) {
    if (!active || busy) return;
    selectedFolder = folder;
    selectedBrowser = browser;
    dataAccess.reset();
    busy = true;
    error.reset();
    step = 0;
    auto operation = operationID = Uuid::make();
    changed.emit();
    auto read = services_.readBrowser;
    auto check = services_.checkAccess;
    inBackground<std::vector<ProfileImportPreview>>(
        [read, browser, cookieKey] { return read(browser, cookieKey); },
        [operation, browser, check](ProfileImportSheet& sheet, auto result, std::string failure) {
            if (sheet.operationID != operation) return;
            if (result) {
                sheet.applyPreviews(std::move(*result));
                sheet.busy = false;
                sheet.changed.emit();
                return;
            }
            sheet.inBackground<DataAccess>(
                [check, browser] { return check(browser); },
                [operation, failure](ProfileImportSheet& sheet, auto access, const std::string&) {
                    if (sheet.operationID != operation) return;
                    sheet.dataAccess = access.value_or(DataAccess::unreadable);
                    sheet.error = failure;
                    sheet.busy = false;
                    sheet.changed.emit();
                });
        });
}

void ProfileImportSheet::applyPreviews(std::vector<ProfileImportPreview> read) {
    std::vector<ProfileImportPreview> kept;
    for (auto& preview : read) {
        auto cleaned = sanitizeImportPreview(std::move(preview));
        if (cleaned.holdsData()) kept.push_back(std::move(cleaned));
    }
    if (kept.empty()) {
        error = nothingReadableText;
        return;
    }
    previews = std::move(kept);
    selected = 0;
    importAll = false;
    name = previews.front().name;
    cookies = false;
    tabs = false;
    history = !previews.front().history.empty();
    bookmarks = !previews.front().bookmarks.empty();
    step = 1;
}

void ProfileImportSheet::openSource(const std::filesystem::path& location) {
    std::error_code failed;
    if (std::filesystem::is_directory(location, failed)) {
        auto folder = location.lexically_normal().string();
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        auto related = [&](const std::filesystem::path& root) {
            auto other = root.lexically_normal().string();
            while (other.size() > 1 && other.back() == '/') other.pop_back();
            return other == folder || other.rfind(folder + "/", 0) == 0 || folder.rfind(other + "/", 0) == 0;
        };
        const ImportBrowser* match = nullptr;
        int matches = 0;
        for (const auto& browser : browsers)
            if (std::any_of(browser.roots.begin(), browser.roots.end(), related)) {
                match = &browser;
                ++matches;
            }
        if (matches == 1) {
            load(usingDataFolder(*match, location), std::nullopt, location);
            return;
        }
    }
    readFileSource(location);
}

void ProfileImportSheet::readFileSource(const std::filesystem::path& location) {
    selectedFolder.reset();
    selectedBrowser.reset();
    dataAccess.reset();
    busy = true;
    error.reset();
    auto operation = operationID = Uuid::make();
    changed.emit();
    auto read = services_.readSource;
    inBackground<std::vector<ProfileImportPreview>>(
        [read, location] {
            auto previews = read(location);
            if (std::none_of(previews.begin(), previews.end(), [](const auto& p) { return p.holdsData(); }))
                throw ProfileImport::Failure(noDataInSourceText);
            return previews;
        },
        [operation](ProfileImportSheet& sheet, auto result, std::string failure) {
            if (sheet.operationID != operation) return;
            if (result)
                sheet.applyPreviews(std::move(*result));
            else
                sheet.error = failure;
            sheet.busy = false;
            sheet.changed.emit();
        });
}

void ProfileImportSheet::useDataFolder(const std::filesystem::path& folder, const ImportBrowser& browser) {
    requestingAccess = false;
    load(usingDataFolder(browser, folder), std::nullopt, folder);
}

void ProfileImportSheet::recheckAccess() {
    if (checkingAccess || !selectedBrowser) return;
    checkingAccess = true;
    auto operation = operationID;
    auto check = services_.checkAccess;
    changed.emit();
    inBackground<DataAccess>([check, browser = *selectedBrowser] { return check(browser); },
                             [operation](ProfileImportSheet& sheet, auto access, const std::string&) {
                                 if (sheet.active && sheet.operationID == operation && access)
                                     sheet.dataAccess = *access;
                                 sheet.checkingAccess = false;
                                 sheet.changed.emit();
                             });
}

void ProfileImportSheet::showAccessHelp() {
    if (!selectedBrowser) return;
    requestingAccess = true;
    changed.emit();
    recheckAccess();
}

void ProfileImportSheet::cancelAccessHelp() {
    requestingAccess = false;
    changed.emit();
}

void ProfileImportSheet::continueAfterAccess() {
    if (!offersContinue() || busy) return;
    requestingAccess = false;
    load(*selectedBrowser, std::nullopt, selectedFolder);
}

void ProfileImportSheet::unlockEncryptedCookies(const ImportBrowser& browser) {
    if (busy) return;
    auto operation = operationID = Uuid::make();
    busy = true;
    error.reset();
    changed.emit();
    auto fetch = services_.cookieKey;
    inBackground<std::string>([fetch, browser] { return fetch(browser); },
                              [operation, browser](ProfileImportSheet& sheet, auto key, std::string failure) {
                                  if (sheet.operationID != operation) return;
                                  sheet.busy = false;
                                  if (key) {
                                      sheet.load(browser, *key, sheet.selectedFolder);
                                      return;
                                  }
                                  sheet.error = failure;
                                  sheet.changed.emit();
                              });
}

// ---- options ----

void ProfileImportSheet::setSelected(std::size_t index) {
    if (index == selected) return;
    selected = index;
    sourceProfileChanged();
    changed.emit();
}

void ProfileImportSheet::sourceProfileChanged() {
    auto* current = preview();
    name = current ? current->name : "imported";
    history = current && !current->history.empty();
    bookmarks = current && !current->bookmarks.empty();
    cookies = false;
    tabs = false;
}

void ProfileImportSheet::setImportAll(bool on) {
    if (on == importAll) return;
    importAll = on;
    history = historyCount() > 0;
    bookmarks = bookmarkCount() > 0;
    cookies = false;
    tabs = false;
    changed.emit();
}

void ProfileImportSheet::setNewProfile(bool on) {
    if (on == newProfile) return;
    newProfile = on;
    if (!on && !importAll) cookies = false;
    changed.emit();
}

// ---- navigation and commit ----

void ProfileImportSheet::goBack() {
    requestingAccess = false;
    selectedFolder.reset();
    selectedBrowser.reset();
    dataAccess.reset();
    error.reset();
    step = 0;
    changed.emit();
}

void ProfileImportSheet::close() {
    if (committing) return;
    operationID = Uuid::make();
    dismissed.emit();
}

void ProfileImportSheet::requestImport() {
    confirmImport = true;
    changed.emit();
}

void ProfileImportSheet::commitImport() {
    confirmImport = false;
    if (busy || !canImport() || !preview()) {
        changed.emit();
        return;
    }
    ImportRequest request;
    request.previews = chosenPreviews();
    if (importAll)
        for (const auto& preview : request.previews) request.names.push_back(preview.name);
    else
        request.names = {name};
    request.newProfiles = importAll || newProfile;
    request.history = history;
    request.bookmarks = bookmarks;
    request.cookies = cookies;
    request.tabs = tabs;
    request.destination = destinationID;
    busy = true;
    committing = true;
    error.reset();
    changed.emit();
    services_.importPreviews(request, lifetime_.guard([](ProfileImportSheet& sheet, std::vector<Uuid> filled,
                                                         std::exception_ptr failure) {
        sheet.busy = false;
        sheet.committing = false;
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                sheet.error = e.what();
            }
        } else {
            sheet.completedNames.clear();
            for (const auto& id : filled)
                for (const auto& profile : sheet.services_.profiles())
                    if (profile.id == id) sheet.completedNames.push_back(profile.name);
            sheet.step = 2;
        }
        sheet.changed.emit();
    }));
}

void ProfileImportSheet::finish() { dismissed.emit(); }

// Counts as the options show them, with a comma every three digits.
std::string groupedCount(std::size_t count) {
    auto digits = std::to_string(count);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace mirl
