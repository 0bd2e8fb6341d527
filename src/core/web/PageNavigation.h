#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirl {

// Identifies one main-frame navigation of a page from its start to its end; each page
// counts its own. Zero is no navigation.
using NavigationHandle = std::uint64_t;

// One entry of a page's back/forward list. The same entry is the same object for as long
// as it stays in the list, so entries are compared by identity, never by address.
class HistoryItem {
public:
    virtual ~HistoryItem() = default;
    virtual std::string address() const = 0;
    virtual std::string title() const = 0;
};
using HistoryItemRef = std::shared_ptr<HistoryItem>;

struct BackForwardList {
    std::vector<HistoryItemRef> back;     // nearest first
    HistoryItemRef current;               // none before the first load
    std::vector<HistoryItemRef> forward;  // nearest first
};

// A page's whole back/forward list with its current entry, kept opaque: handed back to a
// page unchanged to restore it.
class SessionState {
public:
    virtual ~SessionState() = default;
};

// A page's loads and its back/forward list.
class PageNavigation {
public:
    virtual ~PageNavigation() = default;

    // Loads an address with the default cache policy and a 60 second timeout.
    virtual NavigationHandle load(const std::string& address) = 0;
    // Shows `html` as the document of `baseAddress`, which its relative links resolve against.
    virtual NavigationHandle loadHTML(const std::string& /*html*/, const std::string& /*baseAddress*/) {
        return 0;
    }
    virtual NavigationHandle reload() = 0;
    // Reloads without the caches.
    virtual NavigationHandle reloadFromOrigin() = 0;
    virtual void stop() = 0;
    // The user chose to stay on the page shown while a load of it waited on the page's
    // leave-page question. Stops, and where the engine goes on reporting the dropped load (its
    // address, loading), the page reports the page shown, not loading, until the next load.
    virtual void keepShownPage() { stop(); }

    // Through the delegate when there is one (its destinations, nearest first), else the
    // page's own list. None when there is nowhere to go.
    virtual std::optional<NavigationHandle> goBack() = 0;
    virtual std::optional<NavigationHandle> goForward() = 0;
    // The page's own list, or, with a delegate, an opener trail or return item as well.
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual BackForwardList backForwardList() const = 0;
    // Goes to an entry of this page's own list, the current one included (which loads it
    // again); none when the entry is not in the list.
    virtual std::optional<NavigationHandle> goToHistoryItem(const HistoryItemRef& item) = 0;

    // None before anything loaded.
    virtual std::shared_ptr<SessionState> sessionState() const = 0;
    // Puts a saved list into the page without loading anything.
    virtual void setSessionState(const SessionState& state) = 0;
    // Puts a saved list into the page and loads its current entry; none when the list has
    // no current entry.
    virtual std::optional<NavigationHandle> restoreSessionState(const SessionState& state) = 0;
};

}  // namespace mirl
