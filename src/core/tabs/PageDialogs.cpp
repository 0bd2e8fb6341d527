/*
 * Builds the texts of the dialogs a page raises, tells whether a request for one still holds, and
 * runs sheets one after another. An origin text is split by originParts, and the parts feed the
 * title, origin line and labels in makeSiteJavaScriptDialog, which makeLeavePageDialog reuses and
 * partly overwrites. SheetQueue knows nothing of dialog content: it hands every request it starts
 * a callback, and the next one waits until that callback runs.
 */
#include "core/tabs/PageDialogs.h"

#include <charconv>
#include <utility>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {

constexpr std::size_t longestMessage = 2000;

}  // namespace

OriginParts originParts(std::string_view origin) {
    OriginParts parts;
    auto separator = origin.find("://");
    // An opaque origin such as "null" has no separator, so every part stays empty and the dialog
    // reads "embedded page · unknown origin".
    if (separator == std::string_view::npos) return parts;
    parts.protocol = std::string(origin.substr(0, separator));
    std::string_view rest = origin.substr(separator + 3);
    rest = rest.substr(0, rest.find('/'));
    // An IPv6 host keeps its brackets; the port follows the last ":" after them.
    auto hostEnd = rest.starts_with('[') ? rest.find(']') : std::string_view::npos;
    auto colon = rest.rfind(':');
    // In "[::1]" the last colon lies inside the brackets and is not taken for a port; "[::1]:8080"
    // gives host "[::1]" and port 8080.
    if (colon != std::string_view::npos && (hostEnd == std::string_view::npos || colon > hostEnd)) {
        std::string_view portText = rest.substr(colon + 1);
        int port = 0;
        auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // Port text that is not wholly a number leaves the port at 0 but is still cut from the
        // host: "example.com:80x" gives "example.com" and 0.
        if (error == std::errc() && end == portText.data() + portText.size()) parts.port = port;
        rest = rest.substr(0, colon);
    }
    parts.host = std::string(rest);
    return parts;
}

std::optional<DialogFrame> pageMainFrame(std::string_view address) {
    auto url = Url::parse(address);
    if (!url || !url->scheme()) return std::nullopt;
    std::string scheme = asciiLowercased(*url->scheme());
    // Host and path of a file address are dropped. originParts later reads this as protocol "file"
    // with an empty host, which is what selects the "local file" texts.
    if (scheme == "file") return DialogFrame{"file://", true};
    if (!url->host() || url->host()->empty()) return std::nullopt;
    std::string origin = scheme + "://" + asciiLowercased(*url->host());
    if (url->port()) origin += ":" + std::to_string(*url->port());
    return DialogFrame{origin, true};
}

std::string siteDialogOriginText(const OriginParts& origin) {
    if (origin.host.empty())
        return origin.protocol == "file" ? "local file" : "embedded page · unknown origin";
    if (origin.protocol.empty()) return origin.host;
    std::string text = origin.protocol + "://" + origin.host;
    // The default belongs to the scheme: https with 443 shows no port, while http with 443 shows
    // ":443". Port 0 stands for none given.
    bool defaultPort = (origin.protocol == "https" && origin.port == 443) ||
                       (origin.protocol == "http" && origin.port == 80);
    if (origin.port > 0 && !defaultPort) text += ":" + std::to_string(origin.port);
    return text;
}

std::string siteDialogSiteName(const OriginParts& origin) {
    if (!origin.host.empty()) return origin.host;
    return origin.protocol == "file" ? "local file" : "embedded page";
}

SiteJavaScriptDialog makeSiteJavaScriptDialog(SiteJavaScriptDialog::Kind kind, std::string_view message,
                                              const std::optional<DialogFrame>& frame,
                                              std::optional<std::string> defaultText, bool privateStyle) {
    // A frame the browser could not identify is shown as an embedded page of unknown origin,
    // never as the site of the window.
    OriginParts parts = frame ? originParts(frame->origin) : OriginParts{};
    bool mainFrame = frame && frame->mainFrame;
    SiteJavaScriptDialog dialog;
    dialog.kind = kind;
    dialog.origin = siteDialogOriginText(parts);
    std::string siteName = siteDialogSiteName(parts);
    dialog.title = siteName + (kind == SiteJavaScriptDialog::Kind::alert ? " says" : " asks");
    dialog.message = characterPrefix(message, longestMessage);
    dialog.originLine = std::string(mainFrame ? "website" : "embedded website") + " · " + dialog.origin;
    dialog.originAccessibilityLabel = "requesting website: " + dialog.origin;
    if (kind != SiteJavaScriptDialog::Kind::alert) dialog.secondButton = "cancel";
    if (kind == SiteJavaScriptDialog::Kind::prompt) {
        dialog.defaultText = defaultText.value_or("");
        dialog.fieldAccessibilityLabel = "your response to " + siteName;
    }
    dialog.privateStyle = privateStyle;
    return dialog;
}

SiteJavaScriptDialog makeLeavePageDialog(LeaveReason reason, const std::optional<DialogFrame>& frame,
                                         bool privateStyle) {
    // Starting from a confirm dialog fills the origin line, accessibility label and private style
    // the usual way; the title and both buttons are replaced below.
    auto dialog =
        makeSiteJavaScriptDialog(SiteJavaScriptDialog::Kind::confirm,
                                 "changes on this page may not be saved.", frame, std::nullopt, privateStyle);
    switch (reason) {
        case LeaveReason::close:
            dialog.title = "close this tab?";
            dialog.firstButton = "close tab";
            break;
        case LeaveReason::reload:
            dialog.title = "reload this page?";
            dialog.firstButton = "reload";
            break;
        case LeaveReason::navigate:
            dialog.title = "leave this page?";
            dialog.firstButton = "leave page";
            break;
    }
    dialog.destructive = true;
    dialog.secondButton = "keep page open";
    dialog.secondButtonIsEscape = true;
    return dialog;
}

bool isDialogRequestCurrent(const DialogCurrency& facts, bool comparePage) {
    if (!facts.tabAlive || !facts.windowAlive) return false;
    // With comparePage false, both page facts, requestingPageAlive and samePage, are ignored; all
    // the other facts still have to hold.
    if (comparePage && !facts.requestingPageAlive) return false;
    if (facts.disposed || !facts.sameNavigation) return false;
    if (comparePage && !facts.samePage) return false;
    return facts.profileShown && facts.selected;
}

SheetQueue::~SheetQueue() {
    // The lifetime ends before the cancel callbacks run, so a sheet's `done` called from one of
    // them, or later, no longer reaches this queue.
    lifetime_.end();
    cancelAll();
}

void SheetQueue::enqueue(Start start, std::function<void()> cancel) {
    if (closed_) {
        if (cancel) cancel();
        return;
    }
    // A forwarded request never enters waiting_, so showing() and waiting() don't count it and
    // cancelAll() here doesn't cancel it.
    if (forward_) {
        forward_(std::move(start), std::move(cancel));
        return;
    }
    // Even on an idle queue the request goes through waiting_, which leaves next() as the one
    // place that starts sheets.
    waiting_.push_back({std::move(start), std::move(cancel)});
    if (!showing_) next();
}

void SheetQueue::cancelAll() {
    // Closing first and moving the list out lets a cancel callback call enqueue(): the new request
    // is cancelled at once instead of changing the list being walked.
    closed_ = true;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& request : waiting)
        if (request.cancel) request.cancel();
}

void SheetQueue::next() {
    if (waiting_.empty() || closed_) return;
    auto request = std::move(waiting_.front());
    waiting_.pop_front();
    // The turn is recorded before `start` runs because `start` may call `done` at once; that call
    // then finds its own turn current and starts the following request from inside this one.
    showing_ = true;
    std::uint64_t turn = ++turn_;
    // `done` ends this turn once; a second call, or a call after a later turn began, does nothing.
    request.start([this, turn, alive = lifetime_.weak()] {
        // The turn check stops a late `done` from ending a newer sheet. The showing_ check covers
        // a repeated `done` when nothing was waiting, where turn_ has not moved on.
        if (!Lifetime<SheetQueue>::get(alive) || turn != turn_ || !showing_) return;
        showing_ = false;
        next();
    });
}

}  // namespace mirl
