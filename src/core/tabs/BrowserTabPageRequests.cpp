// What passes between the tab's page and the user: the page scripts' messages, JavaScript
// dialogs and the leave-page question, device permissions and file uploads.
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/addresses/AddressRules.h"
#include "core/base/SiteOriginKey.h"
#include "core/base/Text.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabPointerLockHost.h"
#include "core/tabs/WebNotifications.h"

namespace mirl {

namespace {

// How long one wheel claim from the page lasts. Each new report counts the second afresh from its
// own arrival.
constexpr std::chrono::seconds wheelClaim{1};

// Joins several lambdas into one callable for std::visit. An action type that none of them accepts
// fails to compile, so a new kind of message cannot be forgotten below.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// ---- page messages ----

void BrowserTab::handleScriptMessage(std::string_view name, const JsonValue& body,
                                     const ScriptMessageSender& sender, const WebPage* source) {
    // Messages from a view the tab no longer uses are dropped before they are read.
    if (!existingWebView_ || existingWebView_.get() != source) return;
    if (page != BrowserPage::web) return;
    for (const auto& action : readScriptMessage(name, body, sender)) {
        std::visit(
            Overloaded{
                [&](const BlockedPopupReport& report) {
                    blockedPopupReported.emit(report.token, sender.frameID);
                    handleBlockedPopupMessage(report.token, sender);
                },
                [&](const WheelClaimReport&) { claimedWheelUntil = clock_.monotonic() + wheelClaim; },
                [&](const PageEditReport&) { pageRevision = Uuid::make(); },
                [&](const LinkPreviewReport& report) { updateHoveredLink(report.address, report.frame); },
                [&](const FaviconReport& report) {
                    // The icon report is handed to the tab's helpers and not acted on here.
                    tellHelpers([&](TabHelper& helper) {
                        helper.pageMessage(scriptMessageName::favicon, report.body, sender);
                    });
                },
                [&](const ShortcutAnswer& answer) { siteShortcutAnswered.emit(answer.key, answer.claimed); },
                [&](const StoreMessage& message) {
                    webStoreMessage.emit(message.action, message.id);
                    if (store_) store_->webStoreMessage(*this, message, sender);
                },
                [&](const PointerReport& report) {
                    pointerCaptureChanged(report.pointer, sender.frameID);
                    if (TabPointerLockHost* host = pointerLockHost(); host && store_->isSelectedTab(*this))
                        host->showPointerNotice(report.pointer
                                                      ? "your cursor is hidden. press escape twice to show it"
                                                      : "cursor released");
                },
                [&](const MediaReport& report) {
                    mediaSources.apply(report.frame, report.sources, sender.frameID);
                },
                [&](const PasswordMessage& message) {
                    passwordMessage.emit(message.body, sender);
                    tellHelpers([&](TabHelper& helper) {
                        helper.pageMessage(scriptMessageName::password, message.body, sender);
                    });
                },
            },
            action);
    }
}

// Sends a command for one media element into the frame that holds it. The arguments are written as
// JSON, so quotes in an id or action stay inside their string, and "?.(" makes the call do nothing
// where the page has no such function.
void BrowserTab::controlMedia(const MediaSource& source, const std::string& action, double value) {
    // JSON has no form for NaN or infinity, so such a value could not be written into the script.
    if (!std::isfinite(value) || !existingWebView_) return;
    const auto& listed = mediaSources.media.get();
    // The caller's source may be an old copy. It is found again by id, and the frame and element
    // are taken from the present entry; if it is no longer listed, nothing is sent.
    auto current = std::find_if(listed.begin(), listed.end(), [&](const MediaSource& s) { return s.id == source.id; });
    if (current == listed.end()) return;
    // The page's media script carries the command out; its next report brings the new state.
    existingWebView_->evaluateScriptInFrame(current->frame,
                                            "globalThis.mirlMediaControl?.(" + writeJson(JsonValue(current->elementID)) +
                                                ", " + writeJson(JsonValue(action)) + ", " + writeJson(JsonValue(value)) +
                                                ")",
                                            [](const FrameScriptResult&) {});
}

void BrowserTab::updateHoveredLink(const std::string& address, const std::string& frame) {
    if (isDisposed || page != BrowserPage::web) return clearHoveredLink();
    if (store_ && !store_->preferences().effectiveShowLinkPreview()) return clearHoveredLink();
    if (!address.empty()) {
        // An address that linkPreviewAddress refuses clears the preview, so the previous link does
        // not linger.
        auto shown = linkPreviewAddress(address);
        if (!shown) return clearHoveredLink();
        // Remembers who set the link, for the test on empty reports below.
        hoveredLinkFrame = frame;
        hoveredLink.setIfChanged(*shown);
        return;
    }
    // An empty report clears only the link its own frame set.
    if (hoveredLinkFrame == frame) clearHoveredLink();
}

// ---- sheets ----

DialogCurrency BrowserTab::dialogCurrency(const WebPage* source, const Uuid& navigation) const {
    // Collects the facts by which isDialogRequestCurrent judges a request. The source pointer is
    // only compared with the tab's view and not followed, and navigation is the id noted when the
    // request was made.
    DialogCurrency facts;
    // Being called on the tab at all means it is alive; requestCurrency handles a tab that is gone
    // before it gets here.
    facts.tabAlive = true;
    facts.windowAlive = store_ != nullptr;
    facts.requestingPageAlive = source != nullptr;
    facts.disposed = isDisposed;
    facts.sameNavigation = currentNavigation.id == navigation;
    facts.samePage = source && existingWebView_.get() == source;
    facts.profileShown = store_ && store_->selectedProfileID() == profileID;
    facts.selected = store_ && store_->isSelectedTab(*this);
    return facts;
}

// The common path for the sheets in this class. The request waits in its window's queue, is
// checked with current() when its turn comes, is shown, and is watched until it is answered.
// respond runs at most once, whichever way the request ends, so callers can put their completion
// in it without counting calls.
void BrowserTab::presentGuardedSheet(SheetShower show, std::function<bool()> current,
                                     std::function<void(const SheetAnswer&)> respond) {
    PageSheetPresenter* presenter = store_ ? store_->sheetPresenter() : nullptr;
    // With nobody to show a sheet, the caller gets a default answer at once, before this call
    // returns.
    if (!presenter) return respond(SheetAnswer{});
    // Shared by the queue's two ways out and the sheet's answer, so `respond` runs once.
    struct Pending {
        std::function<void(const SheetAnswer&)> respond;
        std::unique_ptr<PresentedSheet> sheet;
        std::vector<sigc::connection> watches;
        void answer(const SheetAnswer& answer) {
            // The watches go first, so that changes respond makes to the tab do not set off more
            // checks of this request.
            for (auto& watch : watches) watch.disconnect();
            watches.clear();
            // Emptied before it is called, so an answer that arrives during the call finds nothing
            // left to run. An empty respond is also the mark by which the code below knows the
            // request was answered.
            if (auto once = std::exchange(respond, nullptr)) once(answer);
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->respond = std::move(respond);
    MainQueue& queue = queue_;
    presenter->sheetQueue(windowID).enqueue(
        [this, handle = weakHandle(), pending, show = std::move(show), current, presenter,
         &queue](SheetQueue::Done done) {
            auto tab = handle.lock();
            // The request may have waited behind other sheets, and its page may have gone
            // meanwhile. Each way out of this turn must call done, here as well as after an answer
            // or when no sheet could be made.
            if (!tab || !current()) {
                pending->answer(SheetAnswer{});
                return done();
            }
            auto sheet =
                show(*presenter, [pending, current, handle, done, &queue](const SheetAnswer& answer) {
                    SheetAnswer final = answer;
                    // The response is judged again at the moment of the answer, with whether the
                    // tab lives and the request is still current. Text, files and credentials in
                    // the copy pass through unchanged.
                    final.response = finalSheetResponse(answer.response, !handle.expired() && current());
                    pending->answer(final);
                    // The sheet may still be on the stack that answered: it goes in a later turn.
                    if (pending->sheet)
                        queue.post([sheet = std::shared_ptr<PresentedSheet>(std::move(pending->sheet))] {});
                    done();
                });
            if (!pending->respond) return;  // answered while it was being shown
            if (!sheet) {
                pending->answer(SheetAnswer{});
                return done();
            }
            pending->sheet = std::move(sheet);
            // The sheet goes as soon as its request stops being current.
            auto check = [&queue, handle, pending, current] {
                // Checked in a later turn, so that current() sees the state after the code that
                // raised the signal has finished.
                queue.post([handle, pending, current] {
                    // Several signals can post several checks. Those that run after the answer
                    // find the sheet or respond gone and do nothing.
                    if (!pending->sheet || !pending->respond) return;
                    if (handle.expired() || !current()) pending->sheet->end(sheetResponse::abort);
                });
            };
            pending->watches.push_back(objectWillChange.connect(check));
            pending->watches.push_back(going_.connect(check));
            if (store_)
                if (auto* windowChanges = store_->windowWillChange())
                    pending->watches.push_back(windowChanges->connect(check));
        },
        [pending] { pending->answer(SheetAnswer{}); });
}

// The returned check is bound to the navigation under way now, so a sheet for the present page
// goes out of date once the tab's navigation id changes. It holds the tab weakly, and a waiting
// request therefore does not keep a closed tab alive.
std::function<bool()> BrowserTab::requestCurrency(const WebPage* source) const {
    return [handle = weakHandle(), source, navigation = currentNavigation.id] {
        auto tab = handle.lock();
        return tab && isDialogRequestCurrent(tab->dialogCurrency(source, navigation));
    };
}

void BrowserTab::presentDialog(const SiteJavaScriptDialog& dialog, std::function<bool()> current,
                               std::function<void(const SheetAnswer&)> respond) {
    presentGuardedSheet(
        [dialog, window = windowID](PageSheetPresenter& presenter, PageSheetPresenter::Answered answered) {
            return presenter.showDialog(window, dialog, std::move(answered));
        },
        std::move(current), std::move(respond));
}

void BrowserTab::presentSiteDialog(const SiteJavaScriptDialog& dialog, const WebPage* source,
                                   std::function<void(const SheetAnswer&)> respond) {
    presentDialog(dialog, requestCurrency(source), std::move(respond));
}

// ---- JavaScript dialogs and the leave-page question ----

void BrowserTab::runJavaScriptDialog(const WebPage* source, SiteJavaScriptDialog::Kind kind,
                                     const std::string& message, const std::optional<DialogFrame>& frame,
                                     std::optional<std::string> defaultText,
                                     std::function<void(int, std::optional<std::string>)> completion) {
    bool privateStyle = store_ && store_->profile(profileID).privateMode;
    auto dialog = makeSiteJavaScriptDialog(kind, message, frame, std::move(defaultText), privateStyle);
    presentSiteDialog(dialog, source, [completion = std::move(completion)](const SheetAnswer& answer) {
        // An accepted dialog always carries a text, empty if none was given, while any other
        // response carries none. That lets the receiver tell an accepted empty prompt from a
        // dismissed one.
        if (answer.response == sheetResponse::first)
            return completion(answer.response, answer.text.value_or(""));
        completion(answer.response, std::nullopt);
    });
}

void BrowserTab::askToLeavePage(const WebPage* source, const std::optional<DialogFrame>& frame,
                                std::function<void(bool)> completion) {
    // A question from a view the tab no longer uses, or from a closed tab, is answered with
    // staying and shows nothing.
    if (!source || existingWebView_.get() != source || isDisposed) return completion(false);
    // An approval holds a navigation id and a deadline on the monotonic clock. With a deadline of
    // 105 s, a question from the same navigation at 104 s passes without a dialog, and one at 106
    // s is asked.
    bool approved = currentNavigation.approvedOpenerRestore &&
                    currentNavigation.approvedOpenerRestore->first == currentNavigation.id &&
                    currentNavigation.approvedOpenerRestore->second >= clock_.monotonic();
    // Used up by the first question whether or not it matched, so one approval cannot cover two
    // departures.
    currentNavigation.approvedOpenerRestore.reset();
    if (approved) return completion(true);
    // A close can concern a tab in the background. It is brought forward first, as whether the tab
    // is selected is one of the facts its sheet is judged by.
    if (closeRequested && store_) store_->selectTab(*this);

    // Closing outranks a reload, and a reload outranks plain navigation, when more than one is
    // marked.
    LeaveReason reason = closeRequested                      ? LeaveReason::close
                         : currentNavigation.reloadRequested ? LeaveReason::reload
                                                             : LeaveReason::navigate;
    bool privateStyle = store_ && store_->profile(profileID).privateMode;
    // The engine does not say which frame's handler asks; the question is about leaving the whole
    // page, so without a frame it names the page's own site. Its text is the browser's own, so
    // nothing a frame writes shows under that name.
    auto asking = frame ? frame : pageMainFrame(source->address());
    auto dialog = makeLeavePageDialog(reason, asking, privateStyle);
    const Uuid navigation = currentNavigation.id;
    // The tab's own load or reload, which the engine leaves pending when the user stays.
    const bool tabLoad =
        reason != LeaveReason::close && (currentNavigation.requestedURL || currentNavigation.reloadRequested);
    if (!store_ || !store_->sheetPresenter()) {
        // Nobody to ask: the page stays.
        return stayOnPage(navigation, tabLoad, completion);
    }
    presentSiteDialog(
        dialog, source,
        [handle = weakHandle(), navigation, tabLoad, completion = std::move(completion)](const SheetAnswer& answer) {
            bool leave = answer.response == sheetResponse::first;
            if (auto tab = handle.lock()) {
                // stayOnPage calls completion itself, so this returns at once to keep it from
                // running twice.
                if (!leave) return tab->stayOnPage(navigation, tabLoad, completion);
                tab->currentNavigation.reloadRequested = false;
                // The confirmation is recorded only for the navigation the question was about, and
                // only while the tab is closing with a return to its opener pending.
                if (tab->currentNavigation.id == navigation && tab->closeRequested &&
                    tab->pendingOpenerReturn)
                    tab->currentNavigation.confirmedOpenerCloseID = navigation;
            }
            completion(leave);
            // completion may have closed the tab, so it is looked up again instead of reusing the
            // earlier pointer.
            auto tab = handle.lock();
            if (tab && leave && tab->closeRequested) {
                // The user chose to close. The engine says so through its close signal, but not
                // after a close the user stayed from before; the tab goes either way.
                tab->queue_.post([handle, source = tab->existingWebView_.get()] {
                    auto tab = handle.lock();
                    // If the engine's own close signal came first and the tab was disposed of or
                    // changed its view, this does nothing.
                    if (tab && tab->closeRequested && !tab->isDisposed && tab->existingWebView_.get() == source)
                        tab->pageDidClose(source);
                });
            }
        });
}

// Undoes the marks of a close or reload the user declined and answers the engine. For a load the
// tab had started itself, it then restores the address and title of the page still shown.
void BrowserTab::stayOnPage(const Uuid& navigation, bool tabLoad, const std::function<void(bool)>& completion) {
    // These marks are reset before completion runs, so code it calls no longer sees a close or
    // reload in progress.
    currentNavigation.reloadRequested = false;
    closeRequested = false;
    pendingOpenerReturn.reset();
    currentNavigation.confirmedOpenerCloseID.reset();
    auto handle = weakHandle();
    completion(false);
    auto tab = handle.lock();
    // completion can end the tab or begin another navigation, whose state must not be overwritten
    // with that of the old page.
    if (!tab || !tabLoad || currentNavigation.id != navigation || !existingWebView_ ||
        page != BrowserPage::web)
        return;
    // The engine drops the load without a word but goes on reporting it as pending, loading; the
    // view reports the page it shows instead, and the tab goes back to that page.
    existingWebView_->keepShownPage();
    currentNavigation.requestedURL.reset();
    currentNavigation.authenticationURL.reset();
    currentNavigation.handle = 0;
    loading = false;
    auto shown = existingWebView_->backForwardList().current;
    auto address = shown ? Url::parse(shown->address()) : std::nullopt;
    // Without a readable history entry the tab keeps its address and title, though loading has
    // already been ended above.
    if (!address) return;
    setURL(address);
    tellHelpers([&address](TabHelper& helper) { helper.pageShown(*address); });
    std::string pageTitle(trimmedWhitespaceAndNewlines(existingWebView_->title()));
    // A title of nothing but spaces or line breaks is trimmed to empty, and the address stands in
    // for it.
    title = pageTitle.empty() ? displayAddress(url.get()) : pageTitle;
    updateSavedTab();
}

// ---- devices ----

namespace {

// Gives a copy of the site's settings, or nothing if the origin has no key, the profile keeps no
// settings or none are stored for that site.
std::optional<SiteSettings> siteRecord(const Profile& profile, const OriginParts& origin) {
    auto key = siteKeyOfOrigin(origin);
    if (!key || !profile.siteSettings) return std::nullopt;
    auto found = profile.siteSettings->find(*key);
    if (found == profile.siteSettings->end()) return std::nullopt;
    return found->second;
}

}  // namespace

// Only gathers the facts; mediaCaptureDecision makes the choice. Without a store there is no
// window and no site record, and both stay unset in the context.
PermissionDecision BrowserTab::decideMediaCapture(const WebPage* source, const OriginParts& origin,
                                                  MediaCaptureKind kind) {
    PermissionContext context;
    context.hasWindow = store_ != nullptr;
    context.samePage = source && existingWebView_.get() == source;
    if (store_) context.site = siteRecord(store_->profile(profileID), origin);
    return mediaCaptureDecision(kind, context);
}

PermissionDecision BrowserTab::decideLocation(const WebPage* source, const OriginParts& origin) {
    PermissionContext context;
    context.hasWindow = store_ != nullptr;
    context.samePage = source && existingWebView_.get() == source;
    if (store_) {
        const Profile& profile = store_->profile(profileID);
        // Unlike media capture, the location decision also weighs whether the profile is private.
        context.privateProfile = profile.privateMode;
        context.site = siteRecord(profile, origin);
    }
    return locationDecision(origin, context);
}

void BrowserTab::askPermission(const WebPage* source, const OriginParts& origin,
                               std::optional<MediaCaptureKind> media, std::function<void(bool)> completion) {
    auto question = permissionQuestion(origin, media);
    auto current = requestCurrency(source);
    presentGuardedSheet(
        [question, window = windowID](PageSheetPresenter& presenter, PageSheetPresenter::Answered answered) {
            return presenter.showPermission(window, question, std::move(answered));
        },
        current,
        [completion = std::move(completion)](const SheetAnswer& answer) {
            // Only the first response grants the permission; any other counts as a refusal.
            completion(answer.response == sheetResponse::first);
        });
}

// ---- HTTP sign-in ----

void BrowserTab::handleAuthenticationChallenge(const WebPage* source,
                                               const AuthenticationChallenge& challenge,
                                               std::function<void(const SignInResult&)> completion) {
    SignInContext context;
    context.disposed = isDisposed;
    context.samePage = source && existingWebView_.get() == source;
    context.showsWebPage = page == BrowserPage::web;
    context.selected = store_ && store_->isSelectedTab(*this);
    context.profileShown = store_ && store_->selectedProfileID() == profileID;
    context.awaitedURL = currentNavigation.authenticationURL;
    // Attempts count within one navigation. The first sheet sees 0 and stores 1, a second
    // challenge in the same navigation sees 1 and stores 2, and a new navigation starts again from
    // 0.
    context.previousFailures = signInAttempts.first == currentNavigation.id ? signInAttempts.second : 0;
    SignInResult answer;
    answer.answer = decideAuthenticationChallenge(challenge, context);
    // Only this answer needs the user. Any other goes straight back and leaves the count as it
    // was.
    if (answer.answer != ChallengeAnswer::showSignInSheet) return completion(answer);
    if (!store_ || !store_->sheetPresenter()) {
        // The answer still says showSignInSheet; cancel tells the receiver that no credential will
        // follow.
        answer.cancel = true;
        return completion(answer);
    }
    // Counted when the sheet is requested and not when it is answered, so a dismissed sheet counts
    // as well.
    signInAttempts = {currentNavigation.id, context.previousFailures + 1};
    const Uuid navigation = currentNavigation.id;
    // This check is tied to the awaited sign-in address instead of a view: it passes no source,
    // which leaves the facts about the requesting page false. Once authenticationURL is cleared,
    // as stayOnPage does, the sheet is out of date.
    auto current = [handle = weakHandle(), navigation] {
        auto tab = handle.lock();
        if (!tab || !tab->currentNavigation.authenticationURL) return false;
        return isDialogRequestCurrent(tab->dialogCurrency(nullptr, navigation), false);
    };
    presentGuardedSheet(
        [title = signInTitle(challenge), window = windowID](PageSheetPresenter& presenter,
                                                            PageSheetPresenter::Answered answered) {
            return presenter.showSignIn(window, title, std::move(answered));
        },
        current,
        [handle = weakHandle(), navigation, completion = std::move(completion)](const SheetAnswer& sheet) {
            SignInResult answer;
            answer.answer = ChallengeAnswer::showSignInSheet;
            auto tab = handle.lock();
            // The name and password are handed over only if the tab is still on the navigation
            // that asked. Otherwise they are dropped and the sign-in is cancelled.
            if (sheet.response == sheetResponse::first && tab && tab->currentNavigation.id == navigation) {
                answer.credential = std::make_pair(sheet.user, sheet.password);
            } else {
                answer.cancel = true;
            }
            completion(answer);
        });
}

// ---- uploads ----

void BrowserTab::runOpenPanel(const OpenPanelOptions& options,
                              std::function<void(std::optional<std::vector<std::string>>)> completion) {
    // The panel waits for its turn but is not tied to the tab staying selected; a tab that was
    // closed has no page to take the files.
    presentGuardedSheet(
        [options, window = windowID](PageSheetPresenter& presenter, PageSheetPresenter::Answered answered) {
            return presenter.showOpenPanel(window, options, std::move(answered));
        },
        [handle = weakHandle()] {
            auto tab = handle.lock();
            return tab && tab->store() != nullptr && !tab->isDisposed;
        },
        [completion = std::move(completion)](const SheetAnswer& answer) {
            // An accepted panel that brings no file list is treated like a cancelled one.
            if (answer.response == sheetResponse::first && answer.files) return completion(answer.files);
            completion(std::nullopt);
        });
}

}  // namespace mirl

namespace mirl {

// ---- notifications ----

namespace {

// Pages of this computer count as secure, as the web engine counts them.
bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

}  // namespace

// The gate for asking, reading the state and showing. The origin comes from the address the view
// shows now, not from anything the page states, and an empty result means the page may not use
// notifications.
std::optional<std::string> BrowserTab::notificationOrigin(const WebPage* source) const {
    if (isDisposed || !existingWebView_ || existingWebView_.get() != source || page != BrowserPage::web)
        return std::nullopt;
    auto address = Url::parse(existingWebView_->address());
    if (!address || !address->host()) return std::nullopt;
    bool secure = address->scheme() == "https" || (address->scheme() == "http" && isLoopbackHost(*address->host()));
    if (!secure) return std::nullopt;
    return siteOriginKey(*address);
}

// Null without a store, a host or a service, so callers must test it.
WebNotifications* BrowserTab::notificationService() const {
    TabNotificationsHost* host = store_ ? store_->notificationHost() : nullptr;
    return host ? host->notifications() : nullptr;
}

void BrowserTab::requestNotificationPermission(const WebPage* source, std::function<void(bool)> completion) {
    auto origin = notificationOrigin(source);
    WebNotifications* service = notificationService();
    if (!origin || !service) return completion(false);
    // Any state other than "granted" is reported to the page as a refusal.
    service->request(*this, *origin, [completion](const std::string& state) { completion(state == "granted"); });
}

std::string BrowserTab::notificationPermissionState(const WebPage* source) {
    auto origin = notificationOrigin(source);
    WebNotifications* service = notificationService();
    // A page that may not use notifications gets the same word as one that was refused.
    if (!origin || !service) return "denied";
    return service->permissionState(*this, *origin);
}

bool BrowserTab::showNotification(const WebPage* source, const std::string& pageID, const std::string& title,
                                  const std::string& body, bool silent) {
    auto origin = notificationOrigin(source);
    WebNotifications* service = notificationService();
    if (!origin || !service) return false;
    try {
        service->show(*this, *origin, pageID, title, body, silent);
        // True means that show() returned without throwing. A std::runtime_error becomes false,
        // while exceptions of other kinds pass on to the caller.
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// Does not ask for an origin: the view only has to be the tab's own, so a notification can still
// be closed while the tab shows something other than a web page.
void BrowserTab::closeNotification(const WebPage* source, const std::string& pageID) {
    WebNotifications* service = notificationService();
    if (service && existingWebView_ && existingWebView_.get() == source) service->close(*this, pageID);
}

}  // namespace mirl
