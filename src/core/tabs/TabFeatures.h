#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/tabs/TabHelper.h"

namespace mirl {

class TabChat;
class TabDownloads;
class TabFavicons;
class TabPasswords;

// The features' parts of one tab: one helper of each feature, each a typed member, which whoever
// makes the tab adds as it makes it (TabHost::attachFeatures), each made with the small side of
// the window its feature needs. The tab tells the helpers of its page's events in the order they
// were added; they go, last added first, with the tab. Only the helpers' names are known here:
// each feature's tab/ folder holds its helper.
class TabFeatures {
public:
    TabFeatures() = default;
    ~TabFeatures() { clear(); }
    TabFeatures(const TabFeatures&) = delete;
    TabFeatures& operator=(const TabFeatures&) = delete;

    // None while the tab's maker gave it none of that feature.
    TabDownloads* downloads() const { return downloads_; }
    TabPasswords* passwords() const { return passwords_; }
    TabFavicons* favicons() const { return favicons_; }
    TabChat* chat() const { return chat_; }

    // Adds `made` unless the tab has a helper of its kind already; answers the tab's one.
    template <class Helper>
    Helper& add(std::unique_ptr<Helper> made) {
        Helper*& slot = slotOf(static_cast<Helper*>(nullptr));
        if (slot) return *slot;
        slot = made.get();
        helpers_.push_back(std::move(made));
        return *slot;
    }

    // Tells each helper, one added meanwhile included; stops at the first that answers true.
    template <class Event>
    bool tellUntil(Event event) {
        for (std::size_t i = 0; i < helpers_.size(); ++i)
            if (event(*helpers_[i])) return true;
        return false;
    }
    template <class Event>
    void tell(Event event) {
        for (std::size_t i = 0; i < helpers_.size(); ++i) event(*helpers_[i]);
    }

    // Lets the helpers go, last added first; none is reached through its member any more.
    void clear() {
        downloads_ = nullptr;
        passwords_ = nullptr;
        favicons_ = nullptr;
        chat_ = nullptr;
        while (!helpers_.empty()) helpers_.pop_back();
    }

private:
    TabDownloads*& slotOf(TabDownloads*) { return downloads_; }
    TabPasswords*& slotOf(TabPasswords*) { return passwords_; }
    TabFavicons*& slotOf(TabFavicons*) { return favicons_; }
    TabChat*& slotOf(TabChat*) { return chat_; }

    TabDownloads* downloads_ = nullptr;
    TabPasswords* passwords_ = nullptr;
    TabFavicons* favicons_ = nullptr;
    TabChat* chat_ = nullptr;
    std::vector<std::unique_ptr<TabHelper>> helpers_;
};

}  // namespace mirl
