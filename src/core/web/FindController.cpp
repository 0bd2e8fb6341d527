/*
 * Runs find in page as a small state machine over one outstanding request. A call to find() either
 * starts a request or queues it, and the page's answer or a timeout ends the active one and lets
 * the next start. Each request carries the generation it was made in; reset() and a change of page
 * make a new generation, so a late answer can be told from a current one. Results reach the
 * published fields only when generation, text and case setting still match.
 */
#include "core/web/FindController.h"

#include <algorithm>
#include <limits>

namespace mirl {

FindController::FindController(MainQueue& queue) : queue_(queue) {}

// The timeout task and the answer connection both capture this object, so both have to be dropped
// before it goes.
FindController::~FindController() {
    cancelTimeout();
    answers_.disconnect();
}

void FindController::cancelTimeout() {
    if (timeout_) queue_.cancel(*timeout_);
    timeout_.reset();
}

void FindController::find(bool backwards) {
    if (!webView_) return;
    if (query->empty()) {
        reset(false);
        return;
    }
    Request request{Uuid::make(), query.get(), caseSensitive.get(), backwards, generation_, false};
    if (lastCriteria_ && lastCriteria_->text == request.text &&
        lastCriteria_->caseSensitive == request.caseSensitive) {
        // Same text and case as the last search: the page only moves on from its current match,
        // and the count and index stay until the answer.
        request.step = true;
    } else {
        webView_->hideFindResults();
        count = std::nullopt;
        index = 0;
        // Queued steps belong to the old criteria. The active request is left running, and its
        // answer is dropped later because the query no longer matches.
        pending_.clear();
        lastCriteria_ = request;
    }
    searching = true;
    unavailable = false;
    if (!active_)
        start(request);
    else
        pending_.push_back(request);
}

void FindController::start(const Request& request) {
    if (!webView_) return;
    active_ = request;
    cancelTimeout();
    timeout_ = queue_.postAfter(answerTimeout, [this, request] {
        timeout_.reset();
        // The id check keeps a timer from ending a request other than the one it was set for.
        if (active_ && active_->id == request.id) requestTimedOut(request);
    });
    FindRequest search{request.text, request.caseSensitive, request.backwards, request.step, countingAvailable()};
    webView_->find(search);
}

void FindController::answered(const FindAnswer& answer) {
    // An answer carries no request id, so the text is what ties it to the active request.
    if (!active_ || active_->text != answer.text) return;
    Request request = *active_;
    cancelTimeout();
    active_.reset();
    if (request.generation == generation_ && query.get() == answer.text &&
        request.caseSensitive == caseSensitive.get()) {
        std::optional<std::int64_t> matches = answer.count;
        // A negative count becomes the largest number, so the clamps below keep a valid range.
        if (matches && *matches < 0) matches = std::numeric_limits<std::int64_t>::max();
        if (!answer.found) matches = 0;
        std::int64_t current = 0;
        if (matches && *matches > 0 && answer.index) {
            current = std::clamp<std::int64_t>(*answer.index, 1, *matches);
        } else if (matches && *matches > 0) {
            // A page that can't tell which match it shows: a new search starts the count, a
            // step moves it, wrapping like the page does.
            std::int64_t previous = std::clamp<std::int64_t>(index.get(), 0, *matches);
            // With 3 matches, a step on from 3 gives 1 and a step back from 1 gives 3. Without a
            // previous position the count starts at 1.
            if (!request.step || previous == 0)
                current = 1;
            else if (request.backwards)
                current = previous == 1 ? *matches : previous - 1;
            else
                current = previous == *matches ? 1 : previous + 1;
        }
        count = matches;
        index = current;
        found = answer.found;
    }
    // Runs for dropped answers too; otherwise the queue would stall behind a superseded search.
    continueQueue();
}

void FindController::continueQueue() {
    if (!pending_.empty()) {
        Request next = pending_.front();
        pending_.pop_front();
        start(next);
    } else {
        searching = false;
    }
}

void FindController::requestTimedOut(const Request& request) {
    active_.reset();
    timeout_.reset();
    if (countingAvailable()) {
        countingUnavailable_ = true;
        webView_->hideFindResults();
        count = std::nullopt;
        index = 0;
        // Only the newest waiting request is worth sending again. With none waiting, one is built
        // from the current query and case setting, keeping the direction.
        Request next = pending_.empty()
                           ? Request{Uuid::make(), query.get(), caseSensitive.get(), request.backwards, generation_,
                                     false}
                           : pending_.back();
        // The page lost its place with the abandoned search: start over from the criteria.
        next.step = false;
        pending_.clear();
        if (!query->empty() && next.generation == generation_)
            start(next);
        else
            searching = false;
        return;
    }
    pending_.clear();
    count = std::nullopt;
    index = 0;
    searching = false;
    if (!query->empty()) unavailable = true;
}

void FindController::reset(bool clearingQuery) {
    // active_ stays set, so a find() made before the old answer or timeout arrives is queued
    // rather than sent beside it.
    generation_ = Uuid::make();
    pending_.clear();
    lastCriteria_.reset();
    count = std::nullopt;
    index = 0;
    found = true;
    searching = false;
    unavailable = false;
    if (webView_) webView_->hideFindResults();
    if (clearingQuery) query = "";
}

void FindController::setWebView(PageFind* view) {
    PageFind* previous = webView_;
    if (previous && previous == view) return;
    if (previous) previous->hideFindResults();
    answers_.disconnect();
    webView_ = view;
    if (view) answers_ = view->findAnswered().connect([this](const FindAnswer& answer) { answered(answer); });
    if (!previous && !view) return;
    cancelTimeout();
    // The old page's answers are disconnected by now, so a request left active would block the new
    // page's searches.
    active_.reset();
    pending_.clear();
    lastCriteria_.reset();
    generation_ = Uuid::make();
    countingUnavailable_ = false;
    count.setIfChanged(std::nullopt);
    index.setIfChanged(0);
    searching.setIfChanged(false);
    found.setIfChanged(true);
    unavailable.setIfChanged(false);
}

std::string FindController::statusText() const {
    if (query->empty()) return "";
    if (searching.get()) return "…";
    if (unavailable.get()) return "find unavailable";
    if (!count.get()) return found.get() ? "match found" : "no matches";
    return std::to_string(index.get()) + " of " + std::to_string(*count.get());
}

}  // namespace mirl
