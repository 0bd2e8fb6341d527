/*
 * Drives curl transfers on one thread over one multi handle, and holds the option set-up that
 * requests can share. Other threads leave requests and tasks in lists under a lock and wake the
 * thread. Its loop runs the tasks, starts the requests, drops abandoned ones, lets curl move
 * bytes, reports what ended, then sleeps until network activity, a wake or the next service time.
 * Tasks asked for before the worker exists wait in a separate holder until a starter thread has
 * loaded curl and made the worker.
 */
#include "core/network/CurlWorker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace mirl {

namespace {

// The numbers of the descriptors open now, from their names in /proc/self/fd; empty when that
// folder can't be opened.
std::set<int> openDescriptors() {
    std::set<int> open;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return open;
    while (dirent* entry = readdir(folder))
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') open.insert(std::atoi(entry->d_name));
    // The listing's own descriptor closes on return and its number may be reused. Were 7 left in
    // the first set and curl then opened 7, the caller would take it for an old one and pass over
    // it.
    open.erase(dirfd(folder));
    closedir(folder);
    return open;
}

// Makes the multi handle with every descriptor it opens closed on exec: curl opens the pair that
// wakes the worker without that flag.
CURLM* makeMultiClosedOnExec() {
    std::set<int> before = openDescriptors();
    CURLM* multi = libcurl().curl_multi_init();
    for (int descriptor : openDescriptors()) {
        if (before.contains(descriptor)) continue;
        // A negative answer means the descriptor has closed since the listing; otherwise the flag
        // is added to those already set.
        int flags = fcntl(descriptor, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
    }
    return multi;
}

curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) { return openCurlSocket(*address); }

}  // namespace

// SOCK_CLOEXEC sets the flag as the socket is made, which leaves no gap for another thread to
// start a child between socket() and a later fcntl().
curl_socket_t openCurlSocket(const curl_sockaddr& address) {
    return ::socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
}

struct CurlWorker::State {
    // Set before the thread starts and cleaned up after it is joined, so it is read without the
    // lock.
    CURLM* multi = nullptr;
    // Guards `incoming`, `tasks` and `stopping`, which other threads write.
    std::mutex lock;
    std::vector<std::shared_ptr<CurlRequest>> incoming;
    std::vector<std::function<void()>> tasks;
    bool stopping = false;
    // Only the worker touches the running requests.
    std::map<CURL*, std::shared_ptr<CurlRequest>> running;
    std::thread worker;

    void run() {
        for (;;) {
            std::vector<std::function<void()>> due;
            {
                std::lock_guard guard(lock);
                if (stopping) break;
                // Swapped out so that the tasks run without the lock: one that calls add() takes
                // it again, and it is not recursive.
                due.swap(tasks);
            }
            // A task may add requests: they start in this round.
            for (auto& task : due) task();
            std::vector<std::shared_ptr<CurlRequest>> added;
            {
                std::lock_guard guard(lock);
                if (stopping) break;
                added.swap(incoming);
            }
            for (auto& request : added) begin(request);
            // Before the transfers move, so that a request given up since the last round gets no
            // further callbacks in this one.
            dropAbandoned();
            int active = 0;
            if (multi) libcurl().curl_multi_perform(multi, &active);
            collectCompleted();
            // curl remembers a wakeup sent while nothing polls and returns at once from the next
            // poll, so a request added after the swap above doesn't wait out the time-out.
            if (multi) libcurl().curl_multi_poll(multi, nullptr, 0, pollTimeout(), nullptr);
        }
        // Handles leave the multi handle before the map lets go of the requests, since a request
        // may free its easy handle as it dies. None of these hears completed().
        for (auto& [easy, request] : running) libcurl().curl_multi_remove_handle(multi, easy);
        running.clear();
    }

    // How long the worker may wait for network activity: until the soonest a running request
    // asks to be serviced again, and a second at most.
    int pollTimeout() {
        const auto now = std::chrono::steady_clock::now();
        auto due = now + std::chrono::seconds(1);
        // serviced() does work as well as naming a time: a request may hand over bytes it held
        // back.
        for (const auto& [easy, request] : running) due = std::min(due, request->serviced(now));
        if (due <= now) return 0;
        // Rounded up: 0.3 ms left gives 1, where rounding down would give 0 and spin the loop
        // until the time came. With nothing due sooner the wait is 1000.
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
    }

    // A request given up before its start is let go without completed(); one that can't start
    // hears CURLE_FAILED_INIT and doesn't enter `running`.
    void begin(const std::shared_ptr<CurlRequest>& request) {
        if (request->abandoned()) return;
        CURL* easy = request->easy();
        if (!multi || !easy || libcurl().curl_multi_add_handle(multi, easy) != CURLM_OK) {
            request->completed(CURLE_FAILED_INIT);
            return;
        }
        // Keyed by the easy handle, which is what curl names in its messages; the shared pointer
        // keeps the request alive while curl uses it.
        running.emplace(easy, request);
    }

    void dropAbandoned() {
        for (auto it = running.begin(); it != running.end();) {
            if (it->second->abandoned()) {
                // First out of the multi handle, then out of the map: erasing may drop the last
                // reference and free the easy handle.
                libcurl().curl_multi_remove_handle(multi, it->first);
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }

    void collectCompleted() {
        int left = 0;
        while (CURLMsg* message = libcurl().curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = running.find(message->easy_handle);
            if (it == running.end()) continue;
            // Held here so that the request outlives its map entry until completed() has returned.
            auto request = std::move(it->second);
            running.erase(it);
            libcurl().curl_multi_remove_handle(multi, message->easy_handle);
            request->completed(message->data.result);
        }
    }
};

// The address, the schemes, the proxy bypass and the socket callback decide the result; the other
// options are set without checking curl's answer.
bool setUpCurl(CURL* easy, const std::string& address, const CurlSetup& setup, char* errorBuffer) {
    if (!easy) return false;
    bool ok = libcurl().curl_easy_setopt(easy, CURLOPT_URL, address.c_str()) == CURLE_OK;
    ok = ok && libcurl().curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, setup.protocols) == CURLE_OK;
    ok = ok && libcurl().curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, setup.protocols) == CURLE_OK;
    libcurl().curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, setup.followedRedirects > 0 ? 1L : 0L);
    if (setup.followedRedirects > 0)
        libcurl().curl_easy_setopt(easy, CURLOPT_MAXREDIRS, setup.followedRedirects);
    // The worker runs many transfers on one thread: no alarm signals for name lookups.
    libcurl().curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // At least 1 ms, because curl reads 0 as its own default: 0.0004 s gives 0.4, raised to 1.
    if (auto connect = setup.connectTimeout ? setup.connectTimeout : setup.idleTimeout)
        libcurl().curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                                   static_cast<long>(std::max(1.0, *connect * 1000)));
    // Fails the transfer when it stays under one byte a second for this long. curl counts whole
    // seconds here and takes 0 as off, so 2.5 becomes 3 and 0 becomes 1.
    if (setup.idleTimeout) {
        libcurl().curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        libcurl().curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                                   static_cast<long>(std::max(1.0, std::ceil(*setup.idleTimeout))));
    }
    // curl takes 0 as no limit, hence the floor of 1 ms.
    if (setup.totalTimeout)
        libcurl().curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                                   static_cast<long>(std::max(1.0, *setup.totalTimeout * 1000)));
    libcurl().curl_easy_setopt(easy, CURLOPT_USERAGENT, setup.userAgent.c_str());
    if (setup.direct) ok = ok && libcurl().curl_easy_setopt(easy, CURLOPT_NOPROXY, "*") == CURLE_OK;
    // Trust certificates from the file named the usual OpenSSL way instead of the system's, like
    // other programs on OpenSSL (a private certificate authority, or a test's own certificate).
    const char* trusted = std::getenv("SSL_CERT_FILE");
    if (setup.certificateFile)
        libcurl().curl_easy_setopt(easy, CURLOPT_CAINFO, setup.certificateFile->c_str());
    else if (trusted && *trusted)
        libcurl().curl_easy_setopt(easy, CURLOPT_CAINFO, trusted);
    // curl keeps the pointer and doesn't copy the buffer, so it must live as long as the handle
    // uses it.
    if (errorBuffer) libcurl().curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    ok = ok && libcurl().curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openSocket) == CURLE_OK;
    libcurl().curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, nullptr);
    return ok;
}

CurlWorker& CurlWorker::shared() {
    // Global set-up comes before the multi handle is made. If loading curl throws, neither static
    // counts as initialised and the next call tries again.
    static const bool initialised = libcurl().curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    static CurlWorker worker;
    return worker;
}

CurlWorker::CurlWorker() : state_(std::make_unique<State>()) {
    state_->multi = makeMultiClosedOnExec();
    // The thread holds a plain pointer to the state, which stays valid because the destructor
    // joins it before `state_` goes.
    state_->worker = std::thread([state = state_.get()] { state->run(); });
}

CurlWorker::~CurlWorker() {
    {
        std::lock_guard guard(state_->lock);
        state_->stopping = true;
    }
    // Ends a poll in progress, so the join needn't wait out its time-out.
    wake();
    state_->worker.join();
    libcurl().curl_multi_cleanup(state_->multi);
}

void CurlWorker::add(std::shared_ptr<CurlRequest> request) {
    {
        std::lock_guard guard(state_->lock);
        state_->incoming.push_back(std::move(request));
    }
    wake();
}

// May run on any thread: curl_multi_wakeup is the multi call curl allows while another thread is
// polling.
void CurlWorker::wake() {
    if (state_->multi) libcurl().curl_multi_wakeup(state_->multi);
}

namespace {

// Makes the shared worker on a thread of its own, then hands it what was asked meanwhile.
struct WorkerStart {
    std::mutex lock;
    std::vector<std::function<void()>> waiting;
    // Null until the worker exists and has the waiting tasks; from then on tasks go straight to
    // it.
    CurlWorker* worker = nullptr;
    std::thread thread;

    ~WorkerStart() {
        // Destroying a std::thread that is still joinable would terminate the program.
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

void CurlWorker::runOnWorker(std::function<void()> task) {
    static WorkerStart start;
    std::unique_lock guard(start.lock);
    if (start.worker) {
        guard.unlock();
        auto& state = *start.worker->state_;
        {
            std::lock_guard queued(state.lock);
            state.tasks.push_back(std::move(task));
        }
        start.worker->wake();
        return;
    }
    // While a starter thread is joinable it still looks at `waiting`, even if it has just emptied
    // the list to run a batch, so a second one isn't started.
    const bool first = start.waiting.empty() && !start.thread.joinable();
    start.waiting.push_back(std::move(task));
    if (!first) return;
    // Assigned with the lock held: the new thread needs that lock before it can reach its detach()
    // below, so it can't detach a thread not yet stored.
    start.thread = std::thread([] {
        CurlWorker* worker = nullptr;
        try {
            worker = &shared();
        } catch (const std::exception&) {
        }
        std::unique_lock guard(start.lock);
        if (worker) {
            // Handed over under the lock, so that a task asked for later never overtakes them.
            {
                std::lock_guard queued(worker->state_->lock);
                for (auto& task : start.waiting) worker->state_->tasks.push_back(std::move(task));
            }
            start.waiting.clear();
            start.worker = worker;
            guard.unlock();
            worker->wake();
            return;
        }
        // Without curl each task fails on its own, here, as it would on the worker; the next
        // request tries to load curl again.
        while (!start.waiting.empty()) {
            // Each batch runs without the lock, because a task may call runOnWorker() again; what
            // it adds is taken by the next turn of the loop.
            auto tasks = std::move(start.waiting);
            start.waiting.clear();
            guard.unlock();
            for (auto& task : tasks) task();
            guard.lock();
        }
        // Done under the lock with nothing waiting: `thread` is no longer joinable, so the next
        // task counts as first and starts a new thread.
        start.thread.detach();
    });
}

}  // namespace mirl
