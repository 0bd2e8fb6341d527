#include "core/base/ExceptionText.h"
#include "core/base/UrlValue.h"
#include "core/privacy/ContentBlocker.h"

#include <algorithm>
#include <set>
#include <span>
#include <stdexcept>

#include "core/base/AtomicFile.h"
#include "core/base/BackgroundQueue.h"
#include "core/base/Json.h"
#include "core/base/MainQueue.h"
#include "core/base/Resources.h"
#include "core/base/Text.h"
#include "core/base/UserDefaults.h"
#include "core/privacy/ContentRuleStore.h"
#include "core/privacy/ContentRules.h"

namespace mirl {

namespace {

// How long the download may sit idle.
constexpr double filterListTimeout = 60;

std::exception_ptr badServerResponse() {
    return std::make_exception_ptr(URLError(URLError::Code::badServerResponse, "bad server response"));
}

// A refused status or size is the server's fault, whatever the transfer called it.
std::exception_ptr downloadFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AssetHTTPError&) {
        return badServerResponse();
    } catch (const FileReadTooLargeError&) {
        return badServerResponse();
    } catch (...) {
        return failure;
    }
}

// Runs `job` off the main thread when there is a queue for it, and `then` with its result on
// the main thread.
template <class Job, class Then>
void runAside(BackgroundQueue* background, MainQueue* mainQueue, Job job, Then then) {
    if (!background || !mainQueue) {
        then(job());
        return;
    }
    background->run([job = std::move(job), then = std::move(then), mainQueue]() mutable {
        auto result = std::make_shared<decltype(job())>(job());
        mainQueue->post([then = std::move(then), result]() mutable { then(std::move(*result)); });
    });
}

// The identifiers of the chunks, in chunk order.
std::vector<std::string> chunkIdentifiers(const std::vector<std::span<const std::string>>& chunks) {
    std::vector<std::string> named;
    named.reserve(chunks.size());
    for (auto chunk : chunks) named.push_back(contentRuleListIdentifier(chunk));
    return named;
}

}  // namespace

// One run of compileRuleLists: looks every chunk up at once, then compiles the missing ones in
// order. Kept alive by the completions it waits for.
struct ContentBlocker::Compilation : std::enable_shared_from_this<Compilation> {
    ContentRuleStore& store;
    BackgroundQueue* background;
    MainQueue* mainQueue;
    std::vector<std::string> domains;
    std::vector<std::span<const std::string>> chunks;
    std::vector<std::string> identifiers;
    std::vector<ContentRuleListRef> lists;
    std::vector<std::size_t> missing;
    std::size_t lookUpsLeft = 0;
    std::function<void(Compiled, std::exception_ptr)> done;
    std::function<void(bool)> lookedUp;
    CompileGate mayCompile;

    Compilation(ContentRuleStore& store, BackgroundQueue* background, MainQueue* mainQueue)
        : store(store), background(background), mainQueue(mainQueue) {}

    // `named`: the chunks' identifiers when the caller hashed them already, else empty.
    void begin(std::vector<std::string> named) {
        chunks = contentRuleChunks(domains, chunkSize);
        lists.resize(chunks.size());
        if (named.size() == chunks.size()) {
            identifiers = std::move(named);
            return lookUpAll();
        }
        // Hashing a large list is no work for the main thread. The job holds views only: the
        // completion keeps the domains alive, and the compilation is never freed off the main
        // thread.
        runAside(
            background, mainQueue, [chunks = chunks] { return chunkIdentifiers(chunks); },
            [self = shared_from_this()](std::vector<std::string> named) {
                self->identifiers = std::move(named);
                self->lookUpAll();
            });
    }

    // Every chunk is asked for at once: the store answers each without waiting for the main
    // thread between them, which is busy building the first window at start.
    void lookUpAll() {
        lookUpsLeft = chunks.size();
        if (lookUpsLeft == 0) return lookedUpAll();
        for (std::size_t index = 0; index < chunks.size(); ++index)
            store.lookUp(identifiers[index], [self = shared_from_this(), index](ContentRuleListRef list) {
                if (list) return self->chunkAnswered(index, std::move(list));
                // The shipped list comes compiled with the program: a first start copies it into
                // the store rather than compiling it for seconds.
                self->store.seed(self->identifiers[index], [self, index](bool seeded) {
                    if (!seeded) return self->chunkAnswered(index, nullptr);
                    self->store.lookUp(self->identifiers[index], [self, index](ContentRuleListRef list) {
                        self->chunkAnswered(index, std::move(list));
                    });
                });
            });
    }

    // One chunk's answer. A failed lookup is a missing list: the chunk is compiled instead.
    void chunkAnswered(std::size_t index, ContentRuleListRef list) {
        if (list)
            lists[index] = std::move(list);
        else
            missing.push_back(index);
        if (--lookUpsLeft == 0) lookedUpAll();
    }

    void lookedUpAll() {
        // The missing chunks compile in chunk order, whatever order their answers came in.
        std::sort(missing.begin(), missing.end());
        if (lookedUp) lookedUp(!missing.empty());
        if (mayCompile && !missing.empty())
            return mayCompile([self = shared_from_this()] { self->compile(0); });
        compile(0);
    }

    void compile(std::size_t position) {
        if (position == missing.size())
            return done(Compiled{std::move(lists), std::move(identifiers), std::move(domains)}, nullptr);
        std::size_t index = missing[position];
        auto chunk = chunks[index];
        runAside(
            background, mainQueue,
            [chunk]() -> std::pair<std::string, std::exception_ptr> {
                try {
                    return {makeContentRuleJSON({chunk.begin(), chunk.end()}), nullptr};
                } catch (...) {
                    return {{}, std::current_exception()};
                }
            },
            [self = shared_from_this(), position, index](std::pair<std::string, std::exception_ptr> json) {
                if (json.second) return self->done(Compiled{}, json.second);
                self->store.compile(self->identifiers[index], std::move(json.first),
                                    [self, position, index](ContentRuleListRef list, std::exception_ptr failure) {
                                        if (!failure && !list)
                                            failure = std::make_exception_ptr(std::runtime_error(
                                                "The data couldn’t be written because it isn’t in the correct format."));
                                        if (failure) return self->done(Compiled{}, failure);
                                        self->lists[index] = std::move(list);
                                        self->compile(position + 1);
                                    });
            });
    }
};

ContentBlocker::ContentBlocker() = default;

ContentBlocker::ContentBlocker(Services services) : services_(std::move(services)) {}

ContentBlocker::~ContentBlocker() {
    // A list still on its way is dropped unheard: nothing of this object is left to take it.
    if (download_) download_->abandon();
}

Url ContentBlocker::filterListURL() const {
    std::string host(defaultFilterHost);
    if (services_.defaults) {
        if (auto chosen = services_.defaults->string(std::string(filterHostKey)); chosen && !chosen->empty())
            host = *chosen;
    }
    // A host that doesn't make a plain https address on its own falls back to the usual one.
    auto url = Url::parse("https://" + host + std::string(filterListPath));
    if (!url || !url->host() || url->hasUserInfo() || url->path() != filterListPath)
        url = Url::parse("https://" + std::string(defaultFilterHost) + std::string(filterListPath));
    return *url;
}

void ContentBlocker::compileRuleLists(std::vector<std::string> domains,
                                      std::function<void(std::vector<ContentRuleListRef>, std::exception_ptr)> done,
                                      std::function<void(bool compiling)> lookedUp) {
    compileChunks(
        std::move(domains),
        [done = std::move(done)](Compiled compiled, std::exception_ptr failure) {
            done(std::move(compiled.lists), std::move(failure));
        },
        std::move(lookedUp));
}

void ContentBlocker::compileChunks(std::vector<std::string> domains,
                                   std::function<void(Compiled, std::exception_ptr)> done,
                                   std::function<void(bool compiling)> lookedUp, CompileGate mayCompile,
                                   std::vector<std::string> identifiers) {
    if (domains.empty()) {
        if (lookedUp) lookedUp(false);
        return done(Compiled{}, nullptr);
    }
    if (!services_.store) {
        if (lookedUp) lookedUp(false);
        return done(Compiled{}, std::make_exception_ptr(std::runtime_error("content rule lists aren’t available")));
    }
    auto compilation = std::make_shared<Compilation>(*services_.store, services_.background, services_.mainQueue);
    compilation->domains = std::move(domains);
    compilation->done = std::move(done);
    compilation->lookedUp = std::move(lookedUp);
    compilation->mayCompile = std::move(mayCompile);
    compilation->begin(std::move(identifiers));
}

ContentBlocker::Active ContentBlocker::loadActiveList(const std::function<std::optional<std::string>()>& builtInList,
                                                      const std::filesystem::path& savedListFile) {
    Active active;
    auto text = builtInList ? builtInList() : resourceBytes(builtInListName);
    if (!text) {
        active.failure = std::make_exception_ptr(std::runtime_error(
            "The file “adblock-domains.txt” couldn’t be opened because there is no such file."));
        return active;
    }
    if (!isValidUtf8(*text)) {
        active.failure = std::make_exception_ptr(std::runtime_error(
            "The file “adblock-domains.txt” couldn’t be opened using text encoding Unicode (UTF-8)."));
        return active;
    }
    // The shipped list is read first in every case: without it the blocker doesn't start.
    auto saved = savedListFile.empty() ? std::nullopt : readSavedBlockerDomains(savedListFile);
    active.domains = saved ? std::move(*saved) : domainLines(*text);
    // Hashed with the reading, so the lookups begin as soon as the main thread takes the list.
    active.identifiers = chunkIdentifiers(contentRuleChunks(active.domains, chunkSize));
    return active;
}

void ContentBlocker::start(std::function<void()> ready, CompileGate mayCompile) {
    Generation generation = ++lastRequest_;
    if (!services_.store) {
        if (ready) ready();
        return;
    }
    if (ready) startWaiters_.push_back(std::move(ready));
    auto fail = [generation](ContentBlocker& self, const std::exception_ptr& failure) {
        if (generation >= self.lastPublished_)
            self.error = std::string(startFailure) + exceptionText(failure);
        self.startSettled();
    };
    runAside(
        services_.background, services_.mainQueue,
        [builtInList = services_.builtInList, file = services_.savedListFile] {
            return loadActiveList(builtInList, file);
        },
        lifetime_.guard([generation, fail, mayCompile = std::move(mayCompile)](ContentBlocker& self,
                                                                               Active active) mutable {
            if (active.failure) return fail(self, active.failure);
            self.compileChunks(
                std::move(active.domains),
                self.lifetime_.guard(
                    [generation, fail](ContentBlocker& self, Compiled compiled, std::exception_ptr failure) {
                        if (failure) return fail(self, failure);
                        std::size_t count = compiled.domains.size();
                        // Dropped when an update published first; that one settled the start.
                        self.publish(generation, std::move(compiled), count);
                    }),
                {}, std::move(mayCompile), std::move(active.identifiers));
        }));
}

void ContentBlocker::startSettled() {
    auto waiters = std::move(startWaiters_);
    startWaiters_.clear();
    for (auto& waiter : waiters) waiter();
}

void ContentBlocker::update(std::function<void()> done) {
    if (updating.get()) {
        if (done) done();
        return;
    }
    updating = true;
    error = std::nullopt;
    Generation generation = ++lastRequest_;
    auto finished = std::make_shared<std::function<void()>>(std::move(done));
    auto fail = [generation, finished](ContentBlocker& self, std::exception_ptr failure) {
        self.finishUpdate(generation, std::move(failure));
        if (*finished) (*finished)();
    };
    auto received = lifetime_.guard([generation, finished, fail](ContentBlocker& self, AssetResult result) {
        self.download_.reset();
        if (!result.succeeded()) return fail(self, downloadFailure(result.error()));
        struct Parsed {
            std::vector<std::string> domains;
            std::exception_ptr failure;
        };
        runAside(
            self.services_.background, self.services_.mainQueue,
            [body = result.value()]() {
                Parsed parsed;
                if (static_cast<std::int64_t>(body.size()) > largestFilterList || !isValidUtf8(body)) {
                    parsed.failure = badServerResponse();
                    return parsed;
                }
                parsed.domains = parseFilterListDomains(body);
                if (parsed.domains.size() <= fewestDomains)
                    parsed.failure = std::make_exception_ptr(
                        URLError(URLError::Code::cannotParseResponse, "cannot parse response"));
                return parsed;
            },
            self.lifetime_.guard([generation, finished, fail](ContentBlocker& self, Parsed parsed) {
                if (parsed.failure) return fail(self, parsed.failure);
                self.compileChunks(
                    std::move(parsed.domains),
                    self.lifetime_.guard([generation, finished, fail](ContentBlocker& self, Compiled compiled,
                                                                      std::exception_ptr failure) {
                        if (failure) return fail(self, failure);
                        auto end = self.lifetime_.guard([finished](ContentBlocker& self) {
                            self.updating = false;
                            if (*finished) (*finished)();
                        });
                        auto domains = std::move(compiled.domains);
                        if (!self.publish(generation, std::move(compiled), domains.size())) return end();
                        self.error = std::nullopt;
                        // Still updating while the list is written, so a second update's save
                        // can't overtake it.
                        self.saveList(std::move(domains), std::move(end));
                    }),
                    {});
            }));
    });
    Url url = filterListURL();
    if (services_.fetch) {
        download_ = services_.fetch(url, std::move(received));
    } else if (services_.mainQueue) {
        download_ = data(url, largestFilterList, filterListTimeout, false, *services_.mainQueue, std::move(received));
    } else {
        received(AssetResult::failure(
            std::make_exception_ptr(URLError(URLError::Code::unsupportedURL, "unsupported URL"))));
    }
}

void ContentBlocker::finishUpdate(Generation generation, std::exception_ptr failure) {
    if (generation >= lastPublished_) error = std::string(updateFailure) + exceptionText(failure);
    updating = false;
}

bool ContentBlocker::publish(Generation generation, Compiled compiled, std::size_t count) {
    // A later request published first: this older result would undo it.
    if (generation < lastPublished_) return false;
    lastPublished_ = generation;
    activeIdentifiers_ = std::move(compiled.identifiers);
    ruleLists = std::move(compiled.lists);
    domainCount = count;
    listsPublished.emit();
    // While a later request still runs, its freshly compiled lists would look unused.
    if (generation == lastRequest_) collect();
    startSettled();
    return true;
}

void ContentBlocker::collect() {
    if (!services_.store) return;
    // The identifiers of the published lists, as the store knows them.
    auto active = std::make_shared<std::set<std::string>>(activeIdentifiers_.begin(), activeIdentifiers_.end());
    services_.store->identifiers([store = services_.store, active](std::vector<std::string> stored) {
        for (const auto& identifier : stored)
            if (identifier.starts_with(contentRuleListPrefix) && !active->contains(identifier))
                store->remove(identifier, [] {});
    });
}

void ContentBlocker::saveList(std::vector<std::string> domains, std::function<void()> saved) {
    if (services_.savedListFile.empty()) return saved();
    // Encoding and flushing megabytes of JSON stays off the main thread.
    runAside(
        services_.background, services_.mainQueue,
        [file = services_.savedListFile, domains = std::move(domains)] {
            try {
                writeSavedBlockerDomains(file, domains);
            } catch (...) {
                // The lists stay active for this run; the next start falls back to the previous list.
            }
            return true;
        },
        [saved = std::move(saved)](bool) { saved(); });
}

std::optional<std::vector<std::string>> readSavedBlockerDomains(const std::filesystem::path& file) {
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) return std::nullopt;
    std::string text;
    try {
        text = readFile(file);
    } catch (...) {
        return std::nullopt;
    }
    std::vector<std::string> domains;
    try {
        domains = decodeDocument<std::vector<std::string>>(text);
    } catch (...) {
        // Kept for a look, out of the way of the next update's save.
        try {
            moveAside(file, "mirl.blocker.domains.v2-unreadable-", ".json");
        } catch (...) {
        }
        return std::nullopt;
    }
    if (domains.size() <= ContentBlocker::fewestDomains) return std::nullopt;
    return domains;
}

void writeSavedBlockerDomains(const std::filesystem::path& file, const std::vector<std::string>& domains) {
    makeDirectory(file.parent_path(), 0700);
    writeFileAtomically(file, encodeDocument(domains), 0600);
}

}  // namespace mirl
