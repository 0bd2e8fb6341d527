#pragma once

#include <string>

namespace mirl::bench {

// One section of a sample answer: a heading, a paragraph with emphasis (and a citation marker
// where asked), list items and code. Repeated, it makes answers of any length.
inline std::string sampleAnswerSection(bool citationMarker) {
    return std::string(
               "## A heading\n"
               "Passkeys replace **passwords** with key pairs") +
           (citationMarker ? " [1]" : "") +
           ". The private key stays on the device,\n"
           "and the site keeps only the public one, so a leak of the site's data gives nothing away.\n"
           "\n"
           "- phishing resistant\n"
           "2. synced across devices\n"
           "```swift\n"
           "let key = Passkey()\n"
           "```\n"
           "\n";
}

}  // namespace mirl::bench
