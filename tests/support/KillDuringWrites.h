#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>

namespace mirl::test {

// Runs `write` again and again in a child process, with the number of the round, and kills the
// child at a moment chosen at random after one to three rounds have ended, so the kill lands in
// a write as often as between two. `check` then reads what the child left, with the run's
// number. Whatever the child needs must be made before this is called: it never returns, and
// nothing it makes is cleaned up.
inline void killDuringWrites(int runs, unsigned seed, const std::function<void(int round)>& write,
                             const std::function<void(int run)>& check) {
    std::mt19937 random(seed);
    for (int run = 0; run < runs; ++run) {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            for (int round = 0;; ++round) {
                write(round);
                char done = 1;
                if (::write(pipe[1], &done, 1) != 1) ::_exit(1);
            }
        }
        ::close(pipe[1]);
        int rounds = 1 + static_cast<int>(random() % 3);
        char byte;
        for (int i = 0; i < rounds; ++i) ASSERT_EQ(::read(pipe[0], &byte, 1), 1) << "run " << run;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipe[0]);
        check(run);
    }
}

}  // namespace mirl::test
