#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/tabs/WebNotifications.h"

namespace mirl::test {

// The desktop's notification service as the tests see it: what was shown and withdrawn.
class RecordingNotifier final : public DesktopNotifier {
public:
    bool available() const override { return there; }
    bool deliver(const std::string& identifier, const Content& content) override {
        delivered.emplace_back(identifier, content);
        return accepts;
    }
    void withdraw(const std::vector<std::string>& identifiers) override {
        withdrawn.insert(withdrawn.end(), identifiers.begin(), identifiers.end());
    }
    bool there = true;
    bool accepts = true;
    std::vector<std::pair<std::string, Content>> delivered;
    std::vector<std::string> withdrawn;
};

}  // namespace mirl::test
