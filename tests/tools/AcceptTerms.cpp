// Takes the data folder given (XDG_DATA_HOME) past the first run, the shipped terms accepted and
// the onboarding complete, so that scripts which drive the program, like scripts/screenshot,
// start at a browsing window. With "--vardel", the demonstration edition's terms only: its
// first run writes its own workspace.
#include <iostream>
#include <string>

#include "support/AcceptedTerms.h"

int main(int argc, char* argv[]) {
    const bool vardel = argc == 3 && std::string(argv[1]) == "--vardel";
    if (argc != 2 && !vardel) {
        std::cerr << "usage: mirl_accept_terms [--vardel] DATA_HOME\n";
        return 2;
    }
    try {
        if (vardel)
            mirl::test::acceptShippedTerms(argv[2], mirl::vardelBundleIdentifier);
        else
            mirl::test::pastFirstRun(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << "mirl_accept_terms: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
