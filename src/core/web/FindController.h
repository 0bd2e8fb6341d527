#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/web/PageFind.h"

namespace mirl {

// Find in page for one tab. It keeps one search outstanding at a time, queues the rest, and
// drops answers that belong to a superseded search. The current match's number is the page's
// own count; a page that gives none has the controller keep it: 1 for new criteria, one on or
// back (wrapping) for each step. A search that gets no answer in 3 seconds is sent again
// without counting, once per page; when that one stays unanswered too, find is unavailable.
class FindController {
public:
    struct Request {
        Uuid id;
        std::string text;
        bool caseSensitive = false;
        bool backwards = false;
        Uuid generation;
        bool step = false;
    };

    explicit FindController(MainQueue& queue);
    ~FindController();
    FindController(const FindController&) = delete;
    FindController& operator=(const FindController&) = delete;

    sigc::signal<void()> objectWillChange;
    Published<std::string> query{objectWillChange, {}};
    Published<bool> caseSensitive{objectWillChange, false};
    // Number of matches; none while no count is known.
    Published<std::optional<std::int64_t>> count{objectWillChange, {}};
    // 1-based number of the current match; 0 when none.
    Published<std::int64_t> index{objectWillChange, 0};
    Published<bool> searching{objectWillChange, false};
    // False only after a search that found nothing.
    Published<bool> found{objectWillChange, true};
    Published<bool> unavailable{objectWillChange, false};

    // Searches for `query`: the next match, or the previous one with `backwards`.
    void find(bool backwards);
    // Forgets the search state and the page's highlighting; `clearingQuery` also empties `query`.
    void reset(bool clearingQuery);
    // "", "…", "find unavailable", "match found", "no matches" or "3 of 12".
    std::string statusText() const;

    // The tab's page; set whenever the tab makes, swaps or releases it. Not owned.
    PageFind* webView() const { return webView_; }
    void setWebView(PageFind* view);

    static constexpr std::chrono::seconds answerTimeout{3};

private:
    void start(const Request& request);
    bool countingAvailable() const { return !countingUnavailable_ && webView_; }
    void answered(const FindAnswer& answer);
    void requestTimedOut(const Request& request);
    void continueQueue();
    void cancelTimeout();

    MainQueue& queue_;
    PageFind* webView_ = nullptr;
    sigc::connection answers_;
    std::optional<Request> active_;
    std::deque<Request> pending_;
    std::optional<Request> lastCriteria_;
    Uuid generation_ = Uuid::make();
    std::optional<MainQueue::TaskID> timeout_;
    // The page did not answer a counting search: it gets plain ones until it changes.
    bool countingUnavailable_ = false;
};

}  // namespace mirl
