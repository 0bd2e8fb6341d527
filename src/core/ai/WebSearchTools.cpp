/*
 * Connects the chat's search and page-reading requests to the results page and the page fetch, and
 * turns their outcomes into chat replies. WebSearchPolling only counts and decides; its caller
 * does the waiting and the body check. Both tools report failure through the completion, not by
 * throwing.
 */
#include "core/ai/WebSearchTools.h"

#include <memory>

#include "core/base/JsonValue.h"
#include "core/network/PublicPageFetch.h"

namespace mirl {

WebSearchPolling::Next WebSearchPolling::loading() { return ++count_ >= limit_ ? Next::giveUp : Next::wait; }

WebSearchPolling::Next WebSearchPolling::noResults() {
    // The count is shared with loading(), so polls spent loading use up this grace too: after 20
    // of them, the first call here asks for the body check.
    if (count_ < bodyCheckFrom) {
        ++count_;
        return Next::wait;
    }
    // The count stays as it is here, because bodyChecked() raises it for the same poll.
    return Next::checkBody;
}

WebSearchPolling::Next WebSearchPolling::bodyChecked(bool empty) {
    if (empty) return Next::giveUp;
    return ++count_ >= limit_ ? Next::giveUp : Next::wait;
}

std::vector<WebSearchRow> webSearchRowsFromJSON(std::string_view json) {
    JsonValue value;
    try {
        value = parseJson(json);
    } catch (const std::exception&) {
        return {};
    }
    if (!value.isArray()) return {};
    std::vector<WebSearchRow> rows;
    for (const auto& entry : value.asArray()) {
        // One malformed entry discards the rows already read as well. A string under an unknown
        // key is ignored, but a value of another type under any key voids the list.
        if (!entry.isObject()) return {};
        WebSearchRow row;
        for (const auto& [key, field] : entry.asObject()) {
            if (!field.isString()) return {};
            if (key == "url") row.url = field.asString();
            if (key == "title") row.title = field.asString();
            if (key == "excerpt") row.excerpt = field.asString();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

WebSearchTools::WebSearchTools(WebSearchResultsPage& results, PublicPageFetch& pages,
                               std::function<SearchEngine()> engine)
    : results_(results), pages_(pages), engine_(std::move(engine)) {}

ChatCancel WebSearchTools::search(const std::string& query, bool,
                                  ChatCompletion<std::vector<WebSearchResult>> done) {
    // The engine is asked for at each search, so a changed choice applies from the next one.
    return results_.loadResults(query, engine_(), [done](ChatReply<std::vector<WebSearchResult>> reply) {
        if (!reply.succeeded()) return done(std::move(reply));
        std::vector<WebSearchResult> usable;
        try {
            usable = usableSearchResults(reply.value());
        } catch (const ChatGPTFailure&) {
            return done(ChatReply<std::vector<WebSearchResult>>::failure(std::current_exception()));
        }
        done(ChatReply<std::vector<WebSearchResult>>::success(std::move(usable)));
    });
}

ChatCancel WebSearchTools::readPage(const std::string& url, ChatCompletion<std::string> done) {
    auto address = Url::parse(url);
    // The completion runs before this method returns, and the returned cancel is empty because
    // nothing was started.
    if (!address) {
        done(ChatReply<std::string>::failure(
            std::make_exception_ptr(URLError(URLError::Code::unsupportedURL, "unsupported URL"))));
        return {};
    }
    auto handle = pages_.fetch(*address, [done](AssetResult outcome) {
        if (outcome.succeeded()) return done(ChatReply<std::string>::success(outcome.value()));
        // The error is rethrown only to learn its type: a cancelled fetch becomes ChatCancelled,
        // and everything else falls through to be passed on unchanged.
        try {
            std::rethrow_exception(outcome.error());
        } catch (const URLError& error) {
            if (error.code() == URLError::Code::cancelled)
                return done(ChatReply<std::string>::failure(std::make_exception_ptr(ChatCancelled())));
        } catch (...) {
        }
        done(ChatReply<std::string>::failure(outcome.error()));
    });
    return [handle] { handle->cancel(); };
}

}  // namespace mirl
