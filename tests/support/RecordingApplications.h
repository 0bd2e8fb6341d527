/*
 * Opening a link launches nothing: the link joins a list and the callback runs before the call
 * returns, so a test needs no main loop to see the outcome.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/search/ExternalAppLinks.h"

namespace mirl::test {

// An application for every link, recording what it was asked to open.
class RecordingApplications final : public ExternalApplications {
public:
    std::optional<ExternalApplication> applicationFor(const std::string&) const override {
        return ExternalApplication{"org.example.Recorder", "Recorder", "/nonexistent/org.example.Recorder.desktop"};
    }
    void open(const std::string& link, const ExternalApplication&,
              std::function<void(std::optional<std::string>)> done) override {
        opened.push_back(link);
        // Called after the link is stored, so a callback reading the list finds it.
        done(std::nullopt);
    }
    std::vector<std::string> opened;
};

}  // namespace mirl::test
