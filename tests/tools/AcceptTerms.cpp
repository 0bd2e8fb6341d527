// Takes the data folder given (XDG_DATA_HOME) past the first run, the shipped terms accepted and
// the onboarding complete, so that scripts which drive the program, like scripts/screenshot,
// start at a browsing window.
#include <iostream>

#include "support/AcceptedTerms.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::cerr << "usage: mirl_accept_terms DATA_HOME\n";
        return 2;
    }
    try {
        mirl::test::pastFirstRun(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << "mirl_accept_terms: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
