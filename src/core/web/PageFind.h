#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <string>

namespace mirl {

// A search of a page's text, as the find bar asks for it.
struct FindRequest {
    std::string text;
    bool caseSensitive = false;
    bool backwards = false;
    // The same text and case as the search before: move to the next (or previous) match.
    bool step = false;
    // Also count the matches; a search that can't count answers with whether it found one.
    bool countMatches = true;
};

// A page's answer to its latest search. `count` is none when the matches were not counted.
struct FindAnswer {
    std::string text;
    std::optional<std::int64_t> count;
    bool found = false;
    // 1-based number of the match the page shows, counted in the page; none when unknown.
    std::optional<std::int64_t> index;
};

// The search of a page's text.
class PageFind {
public:
    virtual ~PageFind() = default;

    // Searches the page's text, highlights the matches and selects the next (or previous) one,
    // wrapping around; the answer comes through `findAnswered`. A page that can't search never
    // answers.
    virtual void find(const FindRequest&) {}
    // Removes the highlighting of the last search.
    virtual void hideFindResults() {}
    sigc::signal<void(const FindAnswer&)>& findAnswered() { return findAnswered_; }

protected:
    sigc::signal<void(const FindAnswer&)> findAnswered_;
};

}  // namespace mirl
