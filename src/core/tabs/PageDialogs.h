#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"

namespace mirl {

// The answers a sheet ends with: its first button, its second, or dismissed without an answer.
namespace sheetResponse {
inline constexpr int first = 1000;
inline constexpr int second = 1001;
inline constexpr int abort = -1001;
}  // namespace sheetResponse

// The frame that asks, as the browser's part of the web process knows it. None when the
// browser could not learn it: the dialog then says so rather than name the page's site.
struct DialogFrame {
    // The frame document's origin ("https://example.com:8443", "file://", "null").
    std::string origin;
    bool mainFrame = false;
};

// The main frame of the page at `address`, by the address's origin; none for an address without
// a host other than a file's (about:blank, data:).
std::optional<DialogFrame> pageMainFrame(std::string_view address);

// The parts of an origin text.
struct OriginParts {
    std::string protocol;  // without ":"
    std::string host;
    int port = 0;
};
OriginParts originParts(std::string_view origin);

// What the site's dialog shows: a page's alert, confirm or prompt, or the leave-page question.
struct SiteJavaScriptDialog {
    enum class Kind { alert, confirm, prompt };

    Kind kind = Kind::alert;
    // The bold title ("example.com says").
    std::string title;
    // The page's message, cut to 2000 characters.
    std::string message;
    // The requesting frame's origin text, and the line that names it ("website · https://…").
    std::string origin;
    std::string originLine;
    std::string originAccessibilityLabel;
    std::string firstButton = "ok";
    // None for an alert.
    std::optional<std::string> secondButton;
    // Escape chooses the second button.
    bool secondButtonIsEscape = false;
    bool destructive = false;
    // Prompt only: the field's starting text, placeholder and accessible label.
    std::optional<std::string> defaultText;
    std::string fieldPlaceholder = "your response";
    std::string fieldAccessibilityLabel;
    std::string windowTitle = "website prompt";
    // The tab's profile is private: the dialog takes the dark look.
    bool privateStyle = false;
};

// The origin text: "local file", "embedded page · unknown origin", or scheme, host and a port
// that is not the scheme's default.
std::string siteDialogOriginText(const OriginParts& origin);
// The host, "local file" or "embedded page".
std::string siteDialogSiteName(const OriginParts& origin);

SiteJavaScriptDialog makeSiteJavaScriptDialog(SiteJavaScriptDialog::Kind kind, std::string_view message,
                                              const std::optional<DialogFrame>& frame,
                                              std::optional<std::string> defaultText, bool privateStyle);

// Why the page is being left, for the leave-page question.
enum class LeaveReason { close, reload, navigate };
SiteJavaScriptDialog makeLeavePageDialog(LeaveReason reason, const std::optional<DialogFrame>& frame,
                                         bool privateStyle);

// The facts a page request is current by: a dialog is shown and answered only while all hold.
struct DialogCurrency {
    bool tabAlive = false;
    bool windowAlive = false;
    bool requestingPageAlive = false;
    bool disposed = false;
    bool sameNavigation = false;
    // The tab's page is still the one that asked (not part of the sign-in test).
    bool samePage = false;
    bool profileShown = false;
    bool selected = false;
};
bool isDialogRequestCurrent(const DialogCurrency& facts, bool comparePage = true);

// The final response of a sheet: the user's answer while the request stays current, else abort.
inline int finalSheetResponse(int response, bool current) {
    return current ? response : sheetResponse::abort;
}

// A file upload panel's options, from the page's input.
struct OpenPanelOptions {
    bool allowsMultipleSelection = false;
    bool allowsDirectories = false;
};

// One window's sheets, shown one at a time in the order they were asked for. `start` gets the
// function that ends the sheet's turn; `cancel` runs instead when the window goes first.
class SheetQueue {
public:
    using Done = std::function<void()>;
    using Start = std::function<void(Done done)>;

    // Hands a request to another queue (the window's own, which also holds the window's other
    // sheets) instead of keeping it here.
    using Forward = std::function<void(Start start, std::function<void()> cancel)>;

    SheetQueue() = default;
    explicit SheetQueue(Forward forward) : forward_(std::move(forward)) {}
    ~SheetQueue();
    SheetQueue(const SheetQueue&) = delete;
    SheetQueue& operator=(const SheetQueue&) = delete;

    void enqueue(Start start, std::function<void()> cancel);
    // The window closes: every waiting request is cancelled; the showing one ends by itself.
    void cancelAll();
    bool showing() const { return showing_; }
    std::size_t waiting() const { return waiting_.size(); }

private:
    struct Request {
        Start start;
        std::function<void()> cancel;
    };
    void next();

    Forward forward_;
    std::deque<Request> waiting_;
    bool showing_ = false;
    std::uint64_t turn_ = 0;
    bool closed_ = false;
    // Sheets may end after the queue is gone.
    Lifetime<SheetQueue> lifetime_{this};
};

}  // namespace mirl
