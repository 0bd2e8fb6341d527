// A page's pointer lock: whether the tab may hold it, the answer to the page's request (at once
// or through the window's offer), the release when a setting changes, and the Escape keys a page
// that holds the pointer gets in place of the real ones.
#include <cmath>
#include <memory>

#include "core/base/SiteOriginKey.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabPointerLockHost.h"
#include "core/web/PointerLockOffer.h"

namespace mirl {

namespace {

// Per the Pointer Lock standard this call does nothing when the document holds no lock, so it can
// be sent without asking first.
constexpr const char* exitPointerLockScript = "document.exitPointerLock()";

bool finite(const ScreenPoint& point) { return std::isfinite(point.x) && std::isfinite(point.y); }

// The Escape a page that holds the pointer would have seen, sent to the focused element (or the
// locked one when nothing has focus). Only the two event types and flags are written in.
std::string escapeKeyScript(bool keyUp, bool repeat, const ModifierKeys& modifiers) {
    // The script needs the words true and false, since streaming a bool into a string would not
    // spell them. The flags do not pair by name: option becomes altKey, command becomes ctrlKey
    // and control becomes metaKey.
    auto flag = [](bool value) { return value ? std::string("true") : std::string("false"); };
    return std::string("((a) => {"
                       " const locked = document.pointerLockElement;"
                       " if (!locked) return false;"
                       " const focused = document.activeElement;"
                       " const target = focused && focused !== document.body ? focused : locked;"
                       " target.dispatchEvent(new KeyboardEvent(a.type, {key: 'Escape', code: 'Escape',"
                       " keyCode: 27, which: 27, bubbles: true, cancelable: true, composed: true,"
                       " repeat: a.repeatKey, shiftKey: a.shift, altKey: a.alt, ctrlKey: a.ctrl, metaKey: a.meta}));"
                       " return true;"
                       " })({type: '") +
           (keyUp ? "keyup" : "keydown") + "', repeatKey: " + flag(repeat) + ", shift: " + flag(modifiers.shift) +
           ", alt: " + flag(modifiers.option) + ", ctrl: " + flag(modifiers.command) +
           ", meta: " + flag(modifiers.control) + "})";
}

}  // namespace

// A disposed tab holds its page only weakly, so the result can be null in either state. The raw
// pointer does not keep the page alive: use it within the call and fetch it again in a callback.
WebPage* BrowserTab::currentPage() const {
    if (isDisposed) return disposedWebView_.lock().get();
    return existingWebView_.get();
}

// Without a store there are no preferences to consult, so the answer is deny. A site with no entry
// is passed on as null, which leaves pointerLockPolicy to decide from the preferences.
PointerLockPolicy BrowserTab::pointerLockPolicyFor(const std::string& siteKey) const {
    if (!store_) return PointerLockPolicy::deny;
    const auto& settings = store_->profile(profileID).siteSettings;
    const SiteSettings* site = nullptr;
    if (settings)
        if (auto it = settings->find(siteKey); it != settings->end()) site = &it->second;
    return pointerLockPolicy(store_->preferences(), site);
}

// The key comes from the address the page itself reports at this moment, not from the tab's url.
// It is empty when there is no page or its address does not parse.
std::optional<std::string> BrowserTab::pointerLockSiteKey() const {
    WebPage* view = currentPage();
    if (!view) return std::nullopt;
    auto address = Url::parse(view->address());
    if (!address) return std::nullopt;
    return siteOriginKey(*address);
}

bool BrowserTab::canHoldPointerLock() const {
    TabPointerLockHost* host = pointerLockHost();
    if (!host) return false;
    WebPage* view = currentPage();
    if (!view) return false;
    PointerLockContext context = host->pointerLockContext(*this, *view);
    // The host's context comes first and these three fields are then overwritten with what the tab
    // knows itself; set any earlier, they would be lost in the assignment.
    context.viewInElementFullscreen = view->isInElementFullscreen();
    context.showsWebPage = page == BrowserPage::web;
    context.hasSiteKey = pointerLockSiteKey().has_value();
    return mirl::canHoldPointerLock(context);
}

// Each path either answers completion or hands it to the offer, so the page's request is not left
// hanging here.
void BrowserTab::handlePointerLockRequest(std::function<void(bool)> completion) {
    auto siteKey = pointerLockSiteKey();
    WebPage* view = currentPage();
    TabPointerLockHost* host = pointerLockHost();
    if (!canHoldPointerLock() || !host || !siteKey || !view) return completion(false);
    switch (pointerLockPolicyFor(*siteKey)) {
        case PointerLockPolicy::deny:
            return completion(false);
        case PointerLockPolicy::ask: {
            // From here the offer owns completion; it has been moved from and must not be called
            // again in this function.
            auto offer = std::make_shared<PointerLockOffer>(id, std::move(completion));
            auto address = Url::parse(view->address());
            if (address && address->host() && !address->host()->empty()) offer->host = *address->host();
            offer->origin = *siteKey;
            // The navigation and the site are stored as they are now, so that
            // admitsPointerLockOffer can tell whether the tab has moved on by the time the user
            // answers.
            offer->navigationID = currentNavigation.id;
            offer->capturePoint = host->pointerLocation();
            // A weak handle keeps a waiting offer from prolonging the tab's life; if the tab is
            // gone, the offer is not confirmed.
            offer->confirm = [handle = weakHandle()](const PointerLockOffer& offer) {
                auto tab = handle.lock();
                return tab && tab->admitsPointerLockOffer(offer);
            };
            // The window's earlier offer, of whichever tab, is refused first.
            host->replacePointerLockOffer(std::move(offer));
            return;
        }
        case PointerLockPolicy::allow:
            // The origin is stored before the page hears yes, because recordPointerCaptureOrigin
            // ignores points once captured is set.
            recordPointerCaptureOrigin(host->pointerLocation());
            return completion(true);
    }
}

// Everything is checked again, since the page, its site or the setting may have changed while the
// offer was showing. Only deny stops it at this stage: under ask, the confirmation is itself the
// answer.
bool BrowserTab::admitsPointerLockOffer(const PointerLockOffer& offer) {
    if (!store_ || !canHoldPointerLock() || currentNavigation.id != offer.navigationID) return false;
    auto siteKey = pointerLockSiteKey();
    if (!siteKey || *siteKey != offer.origin) return false;
    if (pointerLockPolicyFor(*siteKey) == PointerLockPolicy::deny) return false;
    recordPointerCaptureOrigin(offer.capturePoint);
    return true;
}

// A missing or non-finite point leaves the stored origin untouched.
void BrowserTab::recordPointerCaptureOrigin(const std::optional<ScreenPoint>& point) {
    // A page that already holds the pointer keeps where it first took it.
    if (pointerCapturePosition.captured || !point || !finite(*point)) return;
    pointerCapturePosition.origin = *point;
}

// The source is only compared by address, never dereferenced, so a request from a page the tab has
// since replaced is refused.
void BrowserTab::requestPointerLock(const WebPage* source, std::function<void(bool)> completion) {
    if (isDisposed || !existingWebView_ || existingWebView_.get() != source) return completion(false);
    handlePointerLockRequest(std::move(completion));
}

void BrowserTab::pointerCaptureChanged(bool captured, std::uint64_t frameID) {
    if (captured) {
        // Later scripts must run in the frame that took the pointer, so its id is kept until the
        // capture ends.
        pointerCaptureFrame = frameID;
        pointerCapturePosition.captured = true;
        return;
    }
    endPointerCapture(true);
    if (TabPointerLockHost* host = pointerLockHost()) host->endPointerLockOffer(*this);
}

void BrowserTab::endPointerCapture(bool force) {
    // The origin is copied out before the reset wipes it. Because the state is cleared before the
    // host is called, a second call finds no origin and does not move the pointer again.
    auto origin = pointerCapturePosition.origin;
    pointerCaptureFrame.reset();
    pointerCapturePosition = {};
    if (TabPointerLockHost* host = pointerLockHost(); origin && host) host->restorePointer(*origin, force);
}

void BrowserTab::applyPointerLockSetting() {
    TabPointerLockHost* host = pointerLockHost();
    if (!host) return;
    WebPage* view = currentPage();
    auto siteKey = pointerLockSiteKey();
    if (!view || !siteKey) return;
    // Only allow leaves a held lock in place. A change to ask drops it as deny does, and the
    // page's next request then goes through an offer.
    if (pointerLockPolicyFor(*siteKey) == PointerLockPolicy::allow) return;
    host->endPointerLockOffer(*this);
    view->evaluateScript(exitPointerLockScript, ScriptWorld::client, [](const ScriptResult&) {});
}

// Only asks the page to let go. The capture state stays until pointerCaptureChanged(false) clears
// it through endPointerCapture.
void BrowserTab::releasePointerLock() {
    WebPage* view = existingWebView_.get();
    if (!view) return;
    if (pointerCaptureFrame) {
        view->evaluateScriptInFrame(*pointerCaptureFrame, exitPointerLockScript, [](const FrameScriptResult&) {});
    } else {
        view->evaluateScript(exitPointerLockScript, ScriptWorld::client, [](const ScriptResult&) {});
    }
}

void BrowserTab::forwardKeyToPointerLockedPage(bool keyUp, bool repeat, const ModifierKeys& modifiers) {
    if (isDisposed || !pointerCapturePosition.captured || !existingWebView_) return;
    auto script = escapeKeyScript(keyUp, repeat, modifiers);
    // pointerLockElement is null in documents other than the one holding the lock, so in the wrong
    // frame the script would return without sending the key.
    if (pointerCaptureFrame) {
        existingWebView_->evaluateScriptInFrame(*pointerCaptureFrame, script, [](const FrameScriptResult&) {});
    } else {
        existingWebView_->evaluateScript(script, ScriptWorld::client, [](const ScriptResult&) {});
    }
}

}  // namespace mirl
