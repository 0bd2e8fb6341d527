/*
 * Runs one chat answer with ChatGPT, Claude, or an on-device or private cloud model, from the
 * model lookup to the end. chatAnswerRunner starts an AnswerTask, which chains the provider's
 * calls and gives the request callbacks for tools, page captures and progress. Replies find the
 * session through a weak pointer and compare the answer's generation, so that a late one can't
 * write into a newer answer. Web pages gather in the session's toolSources, and their place there
 * is the number the answer cites them by. What the user sees changes through updateTurn on the
 * session's turn, while the task's own copy of the turn stays as it was at the start.
 */
#include "core/ai/ChatAnswerTask.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "core/ai/AnswerCitations.h"
#include "core/ai/ChatGPTFailures.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"
#include "core/network/PublicPageFetch.h"

namespace mirl {

namespace {

constexpr const char* interruptedAnswer = "the answer was interrupted. retry this answer.";

// This text and the two below go back to the model as successful tool results, not as errors, so
// that it can correct the call or answer without the tool.
constexpr const char* invalidToolRequest =
    "Invalid tool request. Use search_web with a query or fetch_page with a public URL.";
constexpr const char* unavailableFetch =
    "Unavailable: fetch only public URLs supplied by the user or returned by this chat’s search.";
constexpr const char* deniedTool = "User denied this tool. Continue from available evidence.";

// Measured in bytes, unlike the limit on fetched text, which counts characters.
constexpr std::size_t toolArgumentBytes = 2000;
// Limits what searches may add to the session's sources. A fetched page isn't held to it.
constexpr std::size_t searchSourceCap = 18;
constexpr std::size_t fetchedCharacters = 12000;

// A failed reply that carries ChatCancelled, which isCancellation recognizes later.
template <class T>
ChatReply<T> cancelled() {
    return ChatReply<T>::failure(std::make_exception_ptr(ChatCancelled()));
}

std::string plainErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return interruptedAnswer;
    }
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ChatCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Compares the parsed form, so two spellings that parse to the same address count as one. If
// either side doesn't parse, the raw strings must match.
bool sameAddress(const std::string& a, const std::string& b) {
    auto left = Url::parse(a);
    auto right = Url::parse(b);
    if (left && right) return left->absoluteString() == right->absoluteString();
    return a == b;
}

std::vector<LiveSearchSource> liveSources(const std::vector<WebSearchResult>& sources) {
    std::vector<LiveSearchSource> out;
    for (const auto& source : sources) out.push_back({source.url, source.title});
    return out;
}

// Null when the turn is gone. The pointer leads into the session's nodes, so copy the turn before
// anything that may change them.
const ChatTurn* findTurn(const ChatSession& session, const Uuid& turnID) {
    auto node = session.nodes().find(turnID);
    return node == session.nodes().end() ? nullptr : &node->second.turn;
}

void appendAll(std::vector<ChatGPTCitation>& to, std::vector<ChatGPTCitation> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The citations of the attached pages: "[tab1]", "[tab2]"...
void appendTabCitations(std::vector<ChatGPTCitation>& to, const ChatTurn& turn, const std::string& text) {
    // The first page, at index 0, is "tab1". `numbered` is false because "[1]" must not stand for
    // an attached page.
    for (std::size_t i = 0; i < turn.attachedPages.size(); ++i)
        appendAll(to, pageCitations(text, turn.attachedPages[i], "tab" + std::to_string(i + 1), false));
}

// The state of one tool call across its waits: what runs now, to cancel it.
struct ToolRun {
    ChatCancel inFlight;
};

// The tool's answer for the model from the sources it found, numbered by their place.
std::string toolResult(const ChatSession& session, const std::string& name, const std::string& argument,
                       const Uuid& turnID, const std::set<std::string>& found, bool compact) {
    const ChatTurn* turn = findTurn(session, turnID);
    // The excerpts are chosen for the user's question; the tool's argument stands in for it when
    // the turn is gone.
    std::string question = turn ? turn->query : argument;
    // Sets the size of the result: compact gives up to 3 sources of 500 characters, otherwise up
    // to 6, with 9000 characters for a fetched page and 1600 for a search result.
    std::size_t most = compact ? 3 : 6;
    std::size_t limit = compact ? 500 : name == "fetch_page" ? 9000 : 1600;
    std::vector<AIEvidence::Source> listed;
    for (std::size_t i = 0; i < session.toolSources.size() && listed.size() < most; ++i) {
        const WebSearchResult& source = session.toolSources[i];
        bool wanted = name == "fetch_page" ? source.url == argument : found.contains(source.url);
        if (!wanted) continue;
        // The number is the place in toolSources, not in this list, because webSourceCitations
        // looks "[n]" up there. If a search found the third and eighth sources, they are listed as
        // "3" and "8".
        listed.push_back(AIEvidence::Source{std::to_string(i + 1), characterPrefix(source.title, 160),
                                            source.url,
                                            source.contentFetched ? "page extract" : "search snippet",
                                            searchExcerpt(source.excerpt, question, limit)});
    }
    return AIEvidence::toolResultJSON(listed.empty() ? "no_results" : "ok", listed);
}

// The session when the call's answer still runs and AI may still be used, else none.
ChatSession* liveSession(const std::weak_ptr<ChatSession*>& weak, const Uuid& generation) {
    ChatSession* session = Lifetime<ChatSession>::get(weak);
    if (!session || !session->isCurrent(generation) || !session->settings().enabled()) return nullptr;
    return session;
}

// Updates the turn before calling `done`, so its sources are in place when the model goes on with
// the result.
void finishTool(ChatSession& session, const std::string& name, const std::string& argument,
                const Uuid& turnID, const std::set<std::string>& found, bool compact,
                const ChatCompletion<std::string>& done) {
    session.updateTurn(turnID, [&session](ChatTurn& turn) {
        turn.phase = AnswerPhase::writing;
        turn.sources = liveSources(session.toolSources);
    });
    done(ChatReply<std::string>::success(toolResult(session, name, argument, turnID, found, compact)));
}

}  // namespace

// Runs one tool call for the model: check the request, ask the user, do the web work, then report
// through `done`. A request that fails the checks is answered before this returns, with an empty
// cancel handle. Failure replies are for cancellation and web errors; a malformed or refused call
// succeeds with a text that the model can read.
ChatCancel runChatTool(ChatSession& session, ChatWebTools* web, const std::string& name,
                       const std::string& argument, const Uuid& turnID, const Uuid& generation, bool compact,
                       ChatCompletion<std::string> done) {
    if (!session.settings().enabled() || argument.size() > toolArgumentBytes) {
        done(cancelled<std::string>());
        return {};
    }
    if ((name != "search_web" && name != "fetch_page") || trimmedWhitespaceAndNewlines(argument).empty()) {
        done(ChatReply<std::string>::success(invalidToolRequest));
        return {};
    }
    // A page may be fetched only if its address is public and is either among the session's
    // sources or written out in the user's question. The question must contain the argument
    // exactly as given, while sources are compared in parsed form.
    if (name == "fetch_page") {
        auto url = Url::parse(argument);
        bool known = false;
        if (url && isPublicWebAddress(*url)) {
            for (const auto& source : session.toolSources)
                if (sameAddress(source.url, argument)) known = true;
            const ChatTurn* turn = findTurn(session, turnID);
            if (turn && turn->query.find(argument) != std::string::npos) known = true;
        }
        if (!known) {
            done(ChatReply<std::string>::success(unavailableFetch));
            return {};
        }
    }

    // Shared between the callbacks and the returned cancel handle, since the web request starts
    // only after the user has answered, when this function has long returned.
    auto run = std::make_shared<ToolRun>();
    auto weak = session.weak();
    // The capture copies name, argument and `done`, because the caller's references may be gone by
    // the time the user answers.
    session.approveTool(name, argument, turnID, [=](bool allowed) {
        // The user may take a while to answer; in the meantime the chat can close, start another
        // answer or have AI turned off.
        ChatSession* self = liveSession(weak, generation);
        if (!self) return done(cancelled<std::string>());
        if (!allowed) {
            self->updateTurn(turnID, [](ChatTurn& turn) { turn.phase = AnswerPhase::writing; });
            return done(ChatReply<std::string>::success(deniedTool));
        }
        if (!web)
            return done(ChatReply<std::string>::failure(
                std::make_exception_ptr(std::runtime_error("the program’s web tools aren’t available."))));
        if (name == "search_web") {
            self->updateTurn(turnID, [&argument](ChatTurn& turn) {
                turn.phase = AnswerPhase::searching;
                turn.searchQuery = argument;
                turn.externalSources = true;
            });
            run->inFlight = web->search(argument, true, [=](ChatReply<std::vector<WebSearchResult>> reply) {
                // The request is over, so a later cancel must not reach it.
                run->inFlight = nullptr;
                if (!reply.succeeded()) return done(ChatReply<std::string>::failure(reply.error()));
                ChatSession* session = liveSession(weak, generation);
                if (!session) return done(cancelled<std::string>());
                std::vector<WebSearchResult> results = reply.value();
                if (results.size() > 6) results.resize(6);
                // Holds the addresses of all the results kept, including those not added below.
                // toolResult goes through toolSources, so an address that was left out there
                // doesn't reach the model.
                std::set<std::string> found;
                for (const auto& result : results) found.insert(result.url);
                for (const auto& result : results) {
                    // Adds only public addresses that aren't listed yet, up to the cap: with 16
                    // sources present and 6 new results, the first 2 are added. New entries go to
                    // the end, so numbers already given out keep their meaning.
                    if (!isPublicWebAddress(Url::parse(result.url))) continue;
                    bool listed =
                        std::any_of(session->toolSources.begin(), session->toolSources.end(),
                                    [&](const WebSearchResult& s) { return sameAddress(s.url, result.url); });
                    if (listed || session->toolSources.size() >= searchSourceCap) continue;
                    session->toolSources.push_back(result);
                }
                // A result already listed is cited under its first number.
                for (const auto& source : session->toolSources)
                    for (const auto& result : results)
                        if (sameAddress(source.url, result.url)) found.insert(source.url);
                finishTool(*session, name, argument, turnID, found, compact, done);
            });
            return;
        }
        self->updateTurn(turnID, [](ChatTurn& turn) { turn.phase = AnswerPhase::reading; });
        run->inFlight = web->readPage(argument, [=](ChatReply<std::string> reply) {
            run->inFlight = nullptr;
            if (!reply.succeeded()) return done(ChatReply<std::string>::failure(reply.error()));
            ChatSession* session = liveSession(weak, generation);
            if (!session) return done(cancelled<std::string>());
            std::string text = characterPrefix(reply.value(), fetchedCharacters);
            auto listed =
                std::find_if(session->toolSources.begin(), session->toolSources.end(),
                             [&](const WebSearchResult& s) { return sameAddress(s.url, argument); });
            // A page already listed is filled in where it stands and keeps its number; replacing
            // its snippet with the page text also changes how toolResult labels it.
            if (listed != session->toolSources.end()) {
                listed->excerpt = text;
                listed->contentFetched = true;
            } else {
                // No title comes with the page text, so the host serves as the title, or the
                // address itself when there is no host.
                auto url = Url::parse(argument);
                session->toolSources.push_back(
                    WebSearchResult{argument, url && url->host() ? *url->host() : argument, text, true});
            }
            finishTool(*session, name, argument, turnID, {}, compact, done);
        });
    });
    // Takes the handle out and clears the field before calling it, so that a second cancel, or one
    // made from inside the first, does nothing. The field is set to null explicitly because moving
    // from it doesn't promise to empty it.
    return [run] {
        if (auto cancel = std::move(run->inFlight)) {
            run->inFlight = nullptr;
            cancel();
        }
    };
}

// With 6 of 6 read it says "read 6 pages · using relevant excerpts"; with 4 of 6, "read 4 of 6
// pages" and that the others use snippets.
std::string pageReadStatus(std::size_t read, std::size_t sources) {
    if (read == sources)
        return "read " + std::to_string(read) + (read == 1 ? " page" : " pages") +
               " · using relevant excerpts";
    return "read " + std::to_string(read) + " of " + std::to_string(sources) +
           " pages · remaining sources use snippets";
}

namespace {

// The page reads of one turn's sources, gathered in their search order.
struct SideSourceReads {
    std::vector<WebSearchResult> results;
    std::size_t waiting = 0;
    std::vector<ChatCancel> running;
};

constexpr std::size_t sideSourceCount = 6;
// A shorter page text is ignored and the source keeps its search snippet.
constexpr std::size_t shortestReadablePage = 100;
constexpr std::size_t sideExcerptCharacters = 4800;

// Reads the pages of all results at once and calls `done` when the last read has ended. `results`
// must not be empty: `done` is called from the end of a read, so with no reads it would not be
// called at all. findSideSources returns early in that case.
void readSideSources(const std::weak_ptr<ChatSession*>& weak, ChatWebTools* web, const std::string& query,
                     const Uuid& turnID, const Uuid& generation, std::vector<WebSearchResult> results,
                     const ChatCompletion<std::vector<WebSearchResult>>& done) {
    ChatSession* session = Lifetime<ChatSession>::get(weak);
    if (!session || !session->isCurrent(generation)) return done(cancelled<std::vector<WebSearchResult>>());
    session->updateTurn(turnID, [](ChatTurn& turn) { turn.phase = AnswerPhase::reading; });
    auto reads = std::make_shared<SideSourceReads>();
    reads->results = std::move(results);
    // Set to the full count before the first read starts. Counting up inside the loop would let a
    // read that replies at once bring it to zero too early.
    reads->waiting = reads->results.size();
    auto finished = [weak, turnID, generation, reads, done] {
        if (--reads->waiting > 0) return;
        ChatSession* s = Lifetime<ChatSession>::get(weak);
        if (!s || !s->isCurrent(generation)) return done(cancelled<std::vector<WebSearchResult>>());
        std::size_t read = static_cast<std::size_t>(
            std::count_if(reads->results.begin(), reads->results.end(),
                          [](const WebSearchResult& r) { return r.contentFetched; }));
        std::string status = pageReadStatus(read, reads->results.size());
        s->updateTurn(turnID, [&status](ChatTurn& turn) {
            turn.pageReadStatus = status;
            turn.phase = AnswerPhase::writing;
        });
        done(ChatReply<std::vector<WebSearchResult>>::success(reads->results));
    };
    // Each read writes to its own index, so the sources keep their search order, and with it their
    // numbers, whichever page arrives first.
    for (std::size_t i = 0; i < reads->results.size(); ++i) {
        reads->running.push_back(web->readPage(
            reads->results[i].url,
            [weak, generation, reads, i, query, finished](ChatReply<std::string> reply) {
                ChatSession* s = Lifetime<ChatSession>::get(weak);
                // A page that can't be read, is too short or comes too late keeps its snippet.
                if (reply.succeeded() && s && s->isCurrent(generation) &&
                    characterCount(reply.value()) >= shortestReadablePage) {
                    reads->results[i].excerpt = searchExcerpt(reply.value(), query, sideExcerptCharacters);
                    reads->results[i].contentFetched = true;
                }
                // Runs for failed and late reads too, or the count would not reach zero and the
                // answer would wait forever.
                finished();
            }));
    }
}

}  // namespace

// Searches the web before the model is asked, for a turn that carries a web query. Having nothing
// to search with, a refusal by the user and an empty result all succeed with no sources, so the
// answer goes on without them; a failed search passes its error on.
ChatCancel findSideSources(ChatSession& session, ChatWebTools* web, const std::optional<std::string>& query,
                           const Uuid& turnID, const Uuid& generation,
                           ChatCompletion<std::vector<WebSearchResult>> done) {
    if (!web || !query || trimmedWhitespaceAndNewlines(*query).empty()) {
        done(ChatReply<std::vector<WebSearchResult>>::success({}));
        return {};
    }
    // A copy, since the callbacks outlive the caller's reference.
    const std::string asked = *query;
    session.updateTurn(turnID, [&asked](ChatTurn& turn) {
        turn.phase = AnswerPhase::searching;
        turn.searchQuery = asked;
        turn.externalSources = true;
    });
    auto run = std::make_shared<ToolRun>();
    auto weak = session.weak();
    session.approveTool("search_web", asked, turnID, [=](bool allowed) {
        // No check for a newer answer is needed here, because nothing is written to the turn; the
        // receiver in AnswerTask makes that check itself.
        if (!allowed) return done(ChatReply<std::vector<WebSearchResult>>::success({}));
        ChatSession* self = Lifetime<ChatSession>::get(weak);
        if (!self || !self->isCurrent(generation)) return done(cancelled<std::vector<WebSearchResult>>());
        run->inFlight = web->search(asked, true, [=](ChatReply<std::vector<WebSearchResult>> reply) {
            run->inFlight = nullptr;
            if (!reply.succeeded()) return done(reply);
            ChatSession* s = Lifetime<ChatSession>::get(weak);
            if (!s || !s->isCurrent(generation)) return done(cancelled<std::vector<WebSearchResult>>());
            // Keeps the first six public results in search order; the others are dropped before
            // they are shown or read.
            std::vector<WebSearchResult> kept;
            for (const auto& result : reply.value())
                if (kept.size() < sideSourceCount && isPublicWebAddress(Url::parse(result.url)))
                    kept.push_back(result);
            // Shows the sources now, before the user is asked about reading the pages in full.
            s->updateTurn(turnID, [&kept](ChatTurn& turn) { turn.sources = liveSources(kept); });
            if (kept.empty()) return done(ChatReply<std::vector<WebSearchResult>>::success({}));
            // If the user has already allowed page reads for the chat, the question below is
            // skipped.
            if (s->allowsAllPageReads.get())
                return readSideSources(weak, web, asked, turnID, generation, kept, done);
            s->updateTurn(turnID, [](ChatTurn& turn) { turn.phase = AnswerPhase::awaitingPermission; });
            // Reading whole pages needs a second permission besides the search. If it is declined,
            // the results still serve with their snippets.
            s->approvePageRead(kept, [=](bool read) {
                ChatSession* asking = Lifetime<ChatSession>::get(weak);
                if (!asking || !asking->isCurrent(generation))
                    return done(cancelled<std::vector<WebSearchResult>>());
                if (read) return readSideSources(weak, web, asked, turnID, generation, kept, done);
                asking->updateTurn(turnID, [](ChatTurn& turn) {
                    turn.pageReadStatus = "full-page access declined · using search snippets";
                    turn.phase = AnswerPhase::writing;
                });
                done(ChatReply<std::vector<WebSearchResult>>::success(kept));
            });
        });
    });
    return [run] {
        if (auto cancel = std::move(run->inFlight)) {
            run->inFlight = nullptr;
            cancel();
        }
    };
}

// Lets the provider word its own errors, and uses the plain error text when that provider isn't
// there. Cancellation is handled first and reads the same for all of them. On-device and private
// cloud share one port.
std::string answerFailureMessage(const std::exception_ptr& error, AIProvider provider,
                                 const ChatProviders& providers,
                                 const std::optional<std::string>& accountID) {
    if (isCancellation(error)) return interruptedAnswer;
    switch (provider) {
        case AIProvider::claude:
            return providers.claude ? providers.claude->failureMessage(error) : plainErrorText(error);
        case AIProvider::onDevice:
        case AIProvider::privateCloud:
            return providers.onDevice ? providers.onDevice->errorMessage(error) : plainErrorText(error);
        case AIProvider::chatgpt:
            return providers.chatGPT ? providers.chatGPT->failureMessage(accountID, error)
                                     : plainErrorText(error);
    }
    return plainErrorText(error);
}

// Recognizes the one refusal that is worth a retry without tools: status 400 or 0, the exact error
// code, and a parameter that starts with "tools". "tools[0]" qualifies and "input" doesn't. Any
// other exception counts as an ordinary failure.
bool refusesTools(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ChatGPTFailure& failure) {
        const auto& remote = failure.remoteError();
        if (!remote || (remote->status != 400 && remote->status != 0)) return false;
        if (remote->code != "subscription_sharing_unsupported_capability") return false;
        return remote->param && remote->param->starts_with("tools");
    } catch (...) {
        return false;
    }
}

// An update carries the whole text so far, so text, citations and sources are replaced rather than
// extended, and the markers are searched again from the start.
void applyStreamUpdate(ChatTurn& turn, const ChatGPTStreamUpdate& update,
                       const std::vector<WebSearchResult>& toolSources) {
    turn.text = update.text;
    std::vector<ChatGPTCitation> citations = update.citations;
    appendAll(citations, webSourceCitations(update.text, toolSources));
    // "[1]" can name the page only when there is no web source and no attached page that it might
    // mean instead.
    bool numbered = toolSources.empty() && turn.attachedPages.empty();
    // A screenshot takes the place of the page text, so "[page]" has a single target.
    if (turn.capture)
        appendAll(citations, captureCitations(update.text, *turn.capture, numbered));
    else if (turn.context)
        appendAll(citations, pageCitations(update.text, *turn.context, "page", numbered));
    appendTabCitations(citations, turn, update.text);

    // Drops a citation with the same address and start as an earlier one. The provider's own come
    // first in the list, so they win over one derived from a marker at the same place. The same
    // link at two places stays twice.
    std::set<std::string> seen;
    std::vector<ChatGPTCitation> unique;
    for (auto& citation : citations) {
        auto url = Url::parse(citation.url);
        std::string identity =
            (url ? url->absoluteString() : citation.url) + ":" + std::to_string(citation.start);
        if (seen.insert(identity).second) unique.push_back(std::move(citation));
    }
    // The list was built kind by kind, so it is put in text order here; citations that start at
    // the same place keep the order they had.
    std::stable_sort(unique.begin(), unique.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    turn.citations = std::move(unique);

    turn.sources = update.sources;
    for (auto& source : liveSources(toolSources)) turn.sources.push_back(std::move(source));
    turn.phase = update.phase;
    turn.complete = update.complete;
}

// The counterpart of applyStreamUpdate for providers that report plain text: it derives the
// citations from markers alone and leaves phase, sources and completion to the caller.
void applyAnswerText(ChatTurn& turn, const std::string& text,
                     const std::vector<WebSearchResult>& toolSources) {
    turn.text = text;
    std::vector<ChatGPTCitation> citations = webSourceCitations(text, toolSources);
    if (turn.context) appendAll(citations, pageCitations(text, *turn.context, "page", toolSources.empty()));
    appendTabCitations(citations, turn, text);
    turn.citations = std::move(citations);
}

// The questions of completed turns that come before the given one. If that turn isn't in the list,
// all completed turns count.
std::vector<std::string> previousQuestions(const std::vector<ChatTurn>& turns, const Uuid& turnID) {
    std::vector<std::string> out;
    for (const auto& turn : turns) {
        if (turn.id == turnID) break;
        if (turn.complete) out.push_back(turn.query);
    }
    return out;
}

namespace {

// One answer, from the model lookup to its end. It lives while a provider may still answer
// one of its calls, and does nothing once its chat has gone or runs another answer.
class AnswerTask : public std::enable_shared_from_this<AnswerTask> {
public:
    AnswerTask(ChatSession& session, ChatProviders providers, ChatAnswerStart start)
        : weak_(session.weak()), providers_(providers), start_(std::move(start)) {}

    // Must be called on a task already held by a shared_ptr, because `call` uses shared_from_this.
    // That is why the constructor doesn't start the work.
    void begin() {
        if (!session()) return;
        switch (start_.turn.provider) {
            case AIProvider::chatgpt:
                return chatGPT();
            case AIProvider::claude:
                return claude();
            case AIProvider::onDevice:
            case AIProvider::privateCloud:
                return onDevice();
        }
    }

    // Empties inFlight_ before calling the handle, since cancelling may bring in a reply that
    // changes inFlight_ itself.
    void cancel() {
        if (auto running = std::move(inFlight_)) {
            inFlight_ = nullptr;
            running();
        }
    }

private:
    // Tells only that the chat still exists. Use current() before writing to the turn.
    ChatSession* session() const { return Lifetime<ChatSession>::get(weak_); }
    // The session while this answer is its current one.
    ChatSession* current() const {
        ChatSession* s = session();
        return s && s->isCurrent(start_.generation) ? s : nullptr;
    }
    const Uuid& turnID() const { return start_.turn.id; }

    // Starts one provider step and passes its result to `next`, or its error to `onError` or fail.
    // The reply handler holds `self`, which keeps the task alive until the provider lets go of it;
    // the callbacks given here can therefore capture plain `this`.
    template <class T>
    void call(std::function<ChatCancel(ChatCompletion<T>)> operation, std::function<void(const T&)> next,
              std::function<void(const std::exception_ptr&)> onError = {}) {
        auto self = shared_from_this();
        std::uint64_t id = ++calls_;
        pending_ = id;
        ChatCancel running =
            operation([self, id, next = std::move(next), onError = std::move(onError)](ChatReply<T> reply) {
                // Clears the handle only if this call is still the latest, so a late reply to an
                // older call doesn't make the running one impossible to cancel.
                if (self->pending_ == id) {
                    self->pending_ = 0;
                    self->inFlight_ = nullptr;
                }
                if (!reply.succeeded()) return onError ? onError(reply.error()) : self->fail(reply.error());
                next(reply.value());
            });
        // The reply may have come before `operation` returned. If call 1 replied at once and its
        // `next` started call 2, pending_ is 2 here, and storing call 1's handle would overwrite
        // that of call 2.
        if (pending_ == id) inFlight_ = std::move(running);
    }

    // Writes the error into the turn only while this answer is the current one, but reports the
    // end either way.
    void fail(const std::exception_ptr& error) {
        if (ChatSession* s = current()) {
            std::string text =
                answerFailureMessage(error, start_.turn.provider, providers_, start_.turn.accountID);
            // The service refused the account's tokens: the account's views say so too.
            if (start_.turn.provider == AIProvider::chatgpt && providers_.chatGPT &&
                text == chatGPTConnectionExpiredMessage)
                providers_.chatGPT->connectionExpired(start_.turn.accountID);
            s->updateTurn(turnID(), [&text](ChatTurn& turn) { turn.error = text; });
        }
        finish();
    }
    void failWith(const std::string& text) { fail(std::make_exception_ptr(ChatGPTFailure::message(text))); }
    void finish() {
        if (ChatSession* s = session()) s->finishAnswer(start_.generation);
    }
    // Marks the turn as done for the providers that don't report completion in their updates.
    // ChatGPT answers skip this, because applyStreamUpdate copies the completion state.
    void complete() {
        if (ChatSession* s = current())
            s->updateTurn(turnID(), [](ChatTurn& turn) {
                turn.complete = true;
                turn.phase = AnswerPhase::complete;
            });
        finish();
    }

    // The web sources the program finds for the turn itself; none without a web query.
    void sideSources(std::function<void(const std::vector<WebSearchResult>&)> next) {
        // The lambda below may capture this plain pointer because `call` runs it at once, while
        // the session is known to exist.
        ChatSession* s = current();
        if (!s) return finish();
        auto query = start_.turn.webQuery;
        auto web = providers_.web;
        auto generation = start_.generation;
        auto turn = turnID();
        call<std::vector<WebSearchResult>>(
            [s, web, query, turn, generation](ChatCompletion<std::vector<WebSearchResult>> done) {
                return findSideSources(*s, web, query, turn, generation, std::move(done));
            },
            [this, next](const std::vector<WebSearchResult>& sources) {
                if (!current()) return finish();
                next(sources);
            });
    }

    // Empty when there are no web tools, so the request offers none. It holds the session weakly
    // and the rest by value, and doesn't depend on the task.
    ChatToolCallback toolCallback(bool compact) {
        if (!providers_.web) return {};
        return [weak = weak_, web = providers_.web, generation = start_.generation, turnID = turnID(),
                compact](const std::string& name, const std::string& argument,
                         ChatCompletion<std::string> done) -> ChatCancel {
            ChatSession* s = Lifetime<ChatSession>::get(weak);
            if (!s || !s->isCurrent(generation)) {
                // `done` must be called here too, or the provider would go on waiting for the
                // tool's result.
                done(cancelled<std::string>());
                return {};
            }
            return runChatTool(*s, web, name, argument, turnID, generation, compact, std::move(done));
        };
    }
    std::function<void(const std::string&)> textProgress() {
        return [weak = weak_, generation = start_.generation, turnID = turnID()](const std::string& text) {
            ChatSession* s = Lifetime<ChatSession>::get(weak);
            if (!s || !s->isCurrent(generation)) return;
            s->updateTurn(turnID,
                          [s, &text](ChatTurn& turn) { applyAnswerText(turn, text, s->toolSources); });
        };
    }

    // ---- ChatGPT ----

    void chatGPT() {
        // Runs in steps that each wait for the one before: find the model, get the credentials,
        // gather the web sources, then ask. The placeholder id stands for the account's default
        // model, which has to be looked up.
        ChatGPTAnswering* port = providers_.chatGPT;
        if (!port) return failWith("connect ChatGPT in intelligence settings.");
        auto account = start_.turn.accountID;
        auto modelID = start_.turn.modelID;
        std::function<ChatCancel(ChatCompletion<ChatModel>)> lookup;
        if (modelID == chatGPTDefaultModelPlaceholder)
            lookup = [port, account](ChatCompletion<ChatModel> done) {
                return port->defaultModel(account, std::move(done));
            };
        else
            lookup = [port, account, modelID](ChatCompletion<ChatModel> done) {
                return port->availableModel(account, modelID, std::move(done));
            };
        call<ChatModel>(lookup, [this](const ChatModel& model) { chatGPTModelFound(model); });
    }

    void chatGPTModelFound(const ChatModel& model) {
        ChatSession* s = current();
        if (!s) return finish();
        // Records the model that really answers and drops an effort it doesn't offer. This changes
        // the session's turn and not start_.turn, which is why askChatGPT reads the turn again.
        s->updateTurn(turnID(), [&model](ChatTurn& turn) {
            turn.modelID = model.id;
            turn.modelName = model.name;
            const auto& efforts = model.reasoningEfforts;
            if (turn.reasoningEffort &&
                std::find(efforts.begin(), efforts.end(), *turn.reasoningEffort) == efforts.end())
                turn.reasoningEffort.reset();
        });
        // Checked as soon as the model is known, before credentials are fetched or the user is
        // asked about a web search.
        if (!start_.turn.images.empty() && !model.acceptsImages)
            return failWith(
                "this model doesn’t accept images. choose an image-capable model or remove the attachment.");
        ChatGPTAnswering* port = providers_.chatGPT;
        auto account = start_.turn.accountID;
        call<std::string>(
            [port, account](ChatCompletion<std::string> done) {
                return port->validCredentials(account, std::move(done));
            },
            [this, model](const std::string& token) {
                if (!current()) return finish();
                std::vector<ChatMessage> history = start_.history;
                // Images from earlier turns are added to a copy of the history, and only for a
                // model that accepts them.
                if (model.acceptsImages) attachEarlierMedia(history, start_.earlierTurns, start_.turn);
                std::vector<ChatMessage> input = requestMessages(start_.turn, history);
                sideSources([this, input, model, token](const std::vector<WebSearchResult>& sources) {
                    ChatSession* s = current();
                    if (!s) return finish();
                    // Starts this answer's numbering afresh, with its own sources as 1, 2 and so
                    // on. It must come before the request, because the progress and tool callbacks
                    // read and extend this list.
                    s->toolSources = sources;
                    askChatGPT(input, model.id, token, sources, true);
                });
            });
    }

    // Sends the request, at most twice: `first` is true for the normal try and false for the one
    // retry without tools.
    void askChatGPT(const std::vector<ChatMessage>& input, const std::string& modelID,
                    const std::string& token, const std::vector<WebSearchResult>& sources, bool first) {
        ChatSession* s = current();
        if (!s) return finish();
        const ChatTurn* found = findTurn(*s, turnID());
        // Copied because the pointer leads into the session, which the steps below may change.
        std::optional<ChatTurn> turn = found ? std::optional<ChatTurn>(*found) : std::nullopt;
        // A model that has refused tools earlier in this chat gets none from the start, which
        // saves a request that would fail.
        bool withTools = first && !s->unavailableCaptureModels.contains(modelID);

        ChatGPTAnswerRequest request;
        request.accountID = start_.turn.accountID;
        request.token = token;
        request.input = input;
        request.modelID = modelID;
        request.sources = sources;
        if (turn) {
            if (first) request.capture = turn->capture;
            request.images = turn->images;
            request.reasoningEffort = turn->reasoningEffort;
            request.isSummary = turn->isSummary == true;
            request.question = turn->query;
        }
        request.previousQuestions = previousQuestions(s->turns.get(), turnID());
        if (withTools) {
            request.toolCallback = toolCallback(false);
            // captureOffered has checked that captureTarget is set, so value() can't throw here.
            if (captureOffered(*s, turn, modelID))
                request.captureCallback = captureCallback(turn->captureTarget.value());
        }
        request.progress = [weak = weak_, generation = start_.generation,
                            turnID = turnID()](const ChatGPTStreamUpdate& update) {
            ChatSession* session = Lifetime<ChatSession>::get(weak);
            if (!session || !session->isCurrent(generation)) return;
            session->updateTurn(turnID, [session, &update](ChatTurn& t) {
                applyStreamUpdate(t, update, session->toolSources);
            });
        };

        ChatGPTAnswering* port = providers_.chatGPT;
        // Held by a shared_ptr so that the lambda can move the request out even though its
        // captures are const. That works once, and `call` runs the operation once.
        auto shared = std::make_shared<ChatGPTAnswerRequest>(std::move(request));
        call<ChatDone>(
            [port, shared](ChatCompletion<ChatDone> done) {
                return port->answer(std::move(*shared), std::move(done));
            },
            [this](const ChatDone&) { finish(); },
            [this, input, modelID, token, sources, first](const std::exception_ptr& error) {
                // A second refusal, or any other error, ends the answer.
                if (!first || !refusesTools(error)) return fail(error);
                ChatSession* session = current();
                if (!session) return fail(std::make_exception_ptr(ChatCancelled()));
                // Must come before the retry and outlives this answer, so later questions to the
                // same model skip the tools as well.
                session->unavailableCaptureModels.insert(modelID);
                session->updateTurn(turnID(), [](ChatTurn& turn) {
                    turn.captureStatus = "read-only tools unavailable for this model · using text";
                });
                askChatGPT(input, modelID, token, sources, false);
            });
    }

    // A capture is offered only in a side chat with page capture turned on, for a turn that has a
    // target but no picture yet, and only if the model accepts images. A model missing from the
    // account's list counts as not accepting them.
    bool captureOffered(ChatSession& s, const std::optional<ChatTurn>& turn,
                        const std::string& modelID) const {
        if (!s.isSideChat || !s.settings().capturePage) return false;
        if (!turn || !turn->captureTarget || turn->capture) return false;
        for (const auto& model : providers_.chatGPT->models(start_.turn.accountID))
            if (model.id == modelID) return model.acceptsImages;
        return false;
    }

    ChatCaptureCallback captureCallback(TabChatTarget target) {
        return [weak = weak_, generation = start_.generation, turnID = turnID(), target](
                   const std::string& reason,
                   ChatCompletion<std::optional<TabChatCapture>> done) -> ChatCancel {
            ChatSession* s = Lifetime<ChatSession>::get(weak);
            if (!s || !s->isCurrent(generation)) {
                done(cancelled<std::optional<TabChatCapture>>());
                return {};
            }
            s->requestCapture(target, reason, turnID, generation, [done](const ChatCaptureAnswer& answer) {
                // Cancellation becomes a failed reply; otherwise the reply succeeds with what the
                // answer holds, as an optional, so that having no picture differs from having been
                // cancelled.
                if (answer.cancelled) return done(cancelled<std::optional<TabChatCapture>>());
                done(ChatReply<std::optional<TabChatCapture>>::success(answer.capture));
            });
            return {};
        };
    }

    // ---- Claude ----

    void claude() {
        // Takes two steps, the model lookup and the answer. No sources are gathered beforehand;
        // web pages come in only when the model calls a tool.
        ClaudeAnswering* port = providers_.claude;
        if (!port) return failWith("connect Claude in intelligence settings.");
        auto modelID = start_.turn.modelID;
        call<ChatModel>(
            [port, modelID](ChatCompletion<ChatModel> done) {
                return port->availableModel(modelID, std::move(done));
            },
            [this, port](const ChatModel& model) {
                ChatSession* s = current();
                if (!s) return finish();
                s->updateTurn(turnID(), [&model](ChatTurn& turn) {
                    turn.modelID = model.id;
                    turn.modelName = model.name;
                    turn.phase = AnswerPhase::writing;
                });
                auto request = std::make_shared<ClaudeAnswerRequest>();
                request->messages = requestMessages(start_.turn, start_.history);
                request->modelID = model.id;
                request->question = start_.turn.query;
                for (const auto& earlier : start_.earlierTurns)
                    request->previousQuestions.push_back(earlier.query);
                request->isSummary = start_.turn.isSummary == true;
                // A summary works from the page it was given, so it gets no tools.
                if (!request->isSummary) request->toolCallback = toolCallback(false);
                request->progress = textProgress();
                // Started from inside the reply to the lookup, which is the nested case that
                // `call` handles with its ids.
                call<ChatDone>(
                    [port, request](ChatCompletion<ChatDone> done) {
                        return port->answer(std::move(*request), std::move(done));
                    },
                    [this](const ChatDone&) { complete(); });
            });
    }

    // ---- on-device and private cloud ----

    void onDevice() {
        OnDeviceAnswering* port = providers_.onDevice;
        AIProvider provider = start_.turn.provider;
        if (!port)
            return failWith(std::string("the ") + ChatSession::providerLabel(provider) +
                            " isn’t available on this computer.");
        const ChatTurn& turn = start_.turn;
        // A summary with a page goes straight to summarize, with no web search and no tools. A
        // summary turn without a page takes the general path below.
        if (turn.isSummary == true && turn.context) {
            ChatSession* s = current();
            if (!s) return finish();
            s->updateTurn(turnID(), [provider](ChatTurn& t) {
                t.phase = AnswerPhase::writing;
                t.modelName = ChatSession::providerLabel(provider);
            });
            auto progress = [weak = weak_, generation = start_.generation,
                             turnID = turnID()](const std::string& text) {
                ChatSession* session = Lifetime<ChatSession>::get(weak);
                if (!session || !session->isCurrent(generation)) return;
                // There are no web sources on this path, so "[1]" can only mean the page and is
                // accepted along with "[page]".
                session->updateTurn(turnID, [&text](ChatTurn& t) {
                    t.text = text;
                    t.citations = t.context ? pageCitations(text, *t.context, "page", true)
                                            : std::vector<ChatGPTCitation>{};
                });
            };
            TabChatContext context = *turn.context;
            call<ChatDone>(
                [port, context, provider, progress](ChatCompletion<ChatDone> done) {
                    return port->summarize(context, provider, progress, std::move(done));
                },
                [this](const ChatDone&) { complete(); });
            return;
        }
        sideSources([this, port, provider](const std::vector<WebSearchResult>& sources) {
            ChatSession* s = current();
            if (!s) return finish();
            s->updateTurn(turnID(), [&sources](ChatTurn& t) {
                t.sources = liveSources(sources);
                t.phase = AnswerPhase::writing;
            });
            // Set before the request, so that markers in the first progress text already find
            // their sources.
            s->toolSources = sources;
            auto request = std::make_shared<OnDeviceAnswerRequest>();
            request->provider = provider;
            request->question = start_.turn.query;
            request->earlierTurns = start_.earlierTurns;
            request->sources = sources;
            request->context = start_.turn.context;
            request->attachedPages = start_.turn.attachedPages;
            request->documents = start_.turn.documents.value_or(std::vector<ChatDocumentAttachment>{});
            // Only searching is offered here, not fetching pages, and in the compact form with
            // shorter results. Without web tools the callback is empty and `search` stays unset.
            if (auto tool = toolCallback(true))
                request->search = [tool](const std::string& query, ChatCompletion<std::string> done) {
                    return tool("search_web", query, std::move(done));
                };
            request->progress = textProgress();
            call<ChatDone>(
                [port, request](ChatCompletion<ChatDone> done) {
                    return port->answer(std::move(*request), std::move(done));
                },
                [this](const ChatDone&) { complete(); });
        });
    }

    std::weak_ptr<ChatSession*> weak_;
    ChatProviders providers_;
    ChatAnswerStart start_;
    // The cancel handle of the running call, empty between calls.
    ChatCancel inFlight_;
    std::uint64_t calls_ = 0;
    // The id of the call awaiting its reply, or 0 for none. Ids start at 1, so 0 can't match a
    // call.
    std::uint64_t pending_ = 0;
};

}  // namespace

// Makes the function a session uses to start an answer. What that returns cancels the step in
// progress and keeps the task alive for as long as it is held; the answer may already be over by
// the time it is returned, and cancelling then does nothing.
ChatAnswerRunner chatAnswerRunner(ChatProviders providers) {
    return [providers](ChatSession& session, const ChatAnswerStart& start) -> std::function<void()> {
        auto task = std::make_shared<AnswerTask>(session, providers, start);
        task->begin();
        return [task] { task->cancel(); };
    };
}

}  // namespace mirl
