#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/web/PointerLockOffer.h"
#include "core/web/PointerLockPolicy.h"

namespace mirl {

class BrowserTab;
class WebPage;

// The window's side of its tabs' pointer lock: the one offer it shows, what it knows of itself
// for whether a page may hold the pointer, the pointer on the desktop and the short notices.
class TabPointerLockHost {
public:
    virtual ~TabPointerLockHost() = default;

    // Ends the window's pointer-lock offer, refused, when the tab's page made it.
    virtual void endPointerLockOffer(const BrowserTab& tab) = 0;
    // The window's part of whether the tab's page `view` may hold the pointer lock now; the
    // tab adds what it knows of its page.
    virtual PointerLockContext pointerLockContext(const BrowserTab&, const WebPage&) const { return {}; }
    // Refuses the window's pending offer, whichever tab made it, and shows `offer` instead.
    virtual void replacePointerLockOffer(std::shared_ptr<PointerLockOffer> offer) { offer->finish(false); }
    // Where the pointer is now; none when the desktop does not say.
    virtual std::optional<ScreenPoint> pointerLocation() const { return std::nullopt; }
    // Puts the pointer back where a page took it, where the desktop lets the browser move it.
    virtual void restorePointer(const ScreenPoint&, bool /*force*/) {}
    // A short notice in the window ("cursor released").
    virtual void showPointerNotice(const std::string&) {}
};

}  // namespace mirl
