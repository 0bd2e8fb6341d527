/*
 * Hands a test folder to another user and runs a callback as that user, with the effective user id
 * deciding the route. Without root the callback is simply called; with root the folder changes
 * owner first, then a forked child drops its rights and reports through its exit status: 1 for a
 * failed check, 2 for a failed switch of user, 3 for an exception. The parent turns any status but
 * 0 into a test failure.
 */
#include "support/Unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>

namespace mirl::test {

namespace {

void giveTo(const std::filesystem::path& root, uid_t user, gid_t group) {
    auto give = [&](const std::filesystem::path& path) {
        if (::lchown(path.c_str(), user, group) != 0) ADD_FAILURE() << "couldn’t give " << path << " away";
    };
    give(root);
    // The status is that of the path itself, so a link to a folder changes owner but is not
    // walked.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(root))) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) give(entry.path());
}

}  // namespace

bool runsUnprivilegedInChild() { return ::geteuid() == 0; }

void runUnprivileged(const std::filesystem::path& owned, const std::function<void()>& body) {
    if (!runsUnprivilegedInChild()) {
        body();
        return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr) << "as root, these checks need the user “nobody” to run as";
    uid_t user = nobody->pw_uid;
    gid_t group = nobody->pw_gid;
    giveTo(owned, user, group);

    // Output still buffered here would be copied into the child and printed twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0) << "couldn’t start a child process";
    if (child == 0) {
        // The user goes last: once it is no longer root, the process may not change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) {
            std::perror("couldn’t become “nobody”");
            ::_exit(2);
        }
        int status = 0;
        try {
            body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "unexpected exception: %s\n", e.what());
            status = 3;
        }
        if (status == 0 && ::testing::Test::HasFailure()) status = 1;
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the part run as “nobody” failed (its messages are above), status " << status;
}

}  // namespace mirl::test
