#pragma once

#include <sigc++/signal.h>

#include <string>

namespace mirl {

// One tab's page as the web engine shows it. The model drives it through these calls and
// follows it through the signals; the engine's own types stay behind this port.
class WebPage {
public:
    virtual ~WebPage() = default;

    virtual void load(const std::string& address) = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;

    virtual std::string title() const = 0;
    virtual std::string address() const = 0;
    // 0 to 1 while loading.
    virtual double progress() const = 0;
    virtual bool isLoading() const = 0;

    sigc::signal<void()>& titleChanged() { return titleChanged_; }
    sigc::signal<void()>& addressChanged() { return addressChanged_; }
    sigc::signal<void()>& progressChanged() { return progressChanged_; }
    // A load ended: committed and complete, or failed (the text says why).
    sigc::signal<void()>& loadFinished() { return loadFinished_; }
    sigc::signal<void(const std::string&)>& loadFailed() { return loadFailed_; }

protected:
    sigc::signal<void()> titleChanged_;
    sigc::signal<void()> addressChanged_;
    sigc::signal<void()> progressChanged_;
    sigc::signal<void()> loadFinished_;
    sigc::signal<void(const std::string&)> loadFailed_;
};

}  // namespace mirl
