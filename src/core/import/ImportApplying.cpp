#include "core/import/ImportApplying.h"

#include "core/base/UrlValue.h"
#include "core/web/WebsiteDataStore.h"

namespace mirl {

namespace {

// One import after its session save: the cookies still to write, profile by profile, then the
// tabs and the end.
struct CommittedImport {
    std::shared_ptr<ImportTarget> target;
    ImportRequest request;
    PreparedImport prepared;
    std::vector<Uuid> filled;
    std::set<Uuid> marked;
    double now = 0;
    ImportCompletion done;
    std::size_t profileIndex = 0;
    std::vector<WebsiteCookie> cookies;
    std::size_t cookieIndex = 0;
    // A store that ends a write before setCookie returns is continued by the loop, not from
    // inside the write, so that thousands of cookies never deepen the stack.
    bool insideWrite = false;
    bool wroteInside = false;
};

void unmark(ImportTarget& target, const std::set<Uuid>& marked) {
    auto busy = target.busyProfileIDs();
    for (const auto& id : marked) busy.erase(id);
    target.setBusyProfileIDs(std::move(busy));
    target.setImportInProgress(false);
}

void openTabs(CommittedImport& run, const ProfileImportPreview& preview, const Uuid& profileID) {
    for (const auto& saved : preview.tabs) {
        if (!saved.address) continue;
        auto url = Url::parse(*saved.address);
        if (!url) continue;
        std::optional<std::string> pinnedTitle;
        if (saved.pinned) pinnedTitle = saved.pinnedTitle.value_or(saved.title);
        run.target->openTab(*url, profileID, saved.customTitle.value_or(saved.title), pinnedTitle);
    }
}

void finish(std::shared_ptr<CommittedImport> run) {
    auto& target = *run->target;
    if (run->request.newProfiles && !run->filled.empty()) target.selectProfile(run->filled.front());
    target.saveAll();
    unmark(target, run->marked);
    auto done = std::move(run->done);
    done(run->filled, nullptr);
}

// Cookies are written strictly one after another, each after the last one's write ended.
void continueImport(std::shared_ptr<CommittedImport> run) {
    while (run->profileIndex < run->prepared.previews.size()) {
        const auto& preview = run->prepared.previews[run->profileIndex];
        const auto& profileID = run->filled[run->profileIndex];
        if (run->request.cookies && run->cookieIndex < run->cookies.size()) {
            if (auto* store = run->target->cookieStore(profileID)) {
                const auto& cookie = run->cookies[run->cookieIndex++];
                run->insideWrite = true;
                run->wroteInside = false;
                store->setCookie(cookie, [run] {
                    if (run->insideWrite)
                        run->wroteInside = true;
                    else
                        continueImport(run);
                });
                run->insideWrite = false;
                if (run->wroteInside) continue;
                return;
            }
            run->cookieIndex = run->cookies.size();
        }
        if (run->request.tabs) openTabs(*run, preview, profileID);
        if (++run->profileIndex < run->prepared.previews.size() && run->request.cookies) {
            run->cookies = importCookiesToWrite(run->prepared.previews[run->profileIndex], run->now);
            run->cookieIndex = 0;
        }
    }
    finish(std::move(run));
}

}  // namespace

void importPreviews(const ImportRequest& request, std::shared_ptr<ImportTarget> target, double nowUnixSeconds,
                    ImportCompletion done) {
    PreparedImport prepared;
    try {
        prepared =
            prepareImport(request, target->profiles(), target->busyProfileIDs(), target->importInProgress());
    } catch (...) {
        done({}, std::current_exception());
        return;
    }

    auto run = std::make_shared<CommittedImport>();
    run->target = target;
    run->request = request;
    run->now = nowUnixSeconds;
    run->done = std::move(done);
    for (const auto& profile : prepared.profiles) run->filled.push_back(profile.id);
    run->marked = {request.destination};
    run->marked.insert(run->filled.begin(), run->filled.end());
    target->setImportInProgress(true);
    auto busy = target->busyProfileIDs();
    busy.insert(run->marked.begin(), run->marked.end());
    target->setBusyProfileIDs(std::move(busy));

    auto restore = target->remember();
    if (request.newProfiles)
        target->appendProfiles(prepared.profiles);
    else
        target->replaceLibrary(prepared.profiles.front());
    try {
        target->saveSessionNow();
    } catch (const std::exception&) {
        restore();
        try {
            target->saveSessionNow();
        } catch (const std::exception&) {
            // The restored session stays in memory; the next save tries again.
        }
        unmark(*target, run->marked);
        auto finished = std::move(run->done);
        finished({}, std::make_exception_ptr(ProfileImport::Failure(importSaveFailedText)));
        return;
    }

    run->prepared = std::move(prepared);
    if (request.cookies && !run->prepared.previews.empty())
        run->cookies = importCookiesToWrite(run->prepared.previews.front(), nowUnixSeconds);
    continueImport(std::move(run));
}

}  // namespace mirl
