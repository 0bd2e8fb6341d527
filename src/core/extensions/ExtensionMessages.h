#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/extensions/ExtensionTabs.h"
#include "core/model/InstalledExtension.h"

namespace mirl {

// The text a message or port gets where nothing listens, as in other browsers.
inline constexpr const char* noReceivingEndText =
    "Could not establish connection. Receiving end does not exist.";

// The frames of a tab's page (`frames`, its main frame first, as its web process tells them) that
// a `tabs.sendMessage` message or a `tabs.connect` port goes to, by the call's options: the frame
// "frameId" names (0: the main frame), the one showing the document "documentId" names (both
// named: the one frame that is both), or, naming neither, every frame the extension may run
// scripts in, where its content scripts may listen. None for options of the wrong kind, or where
// no frame is what they name: no receiving end.
std::vector<InjectionFrame> messageFrames(const InstalledExtension& record, const JsonValue& options,
                                          const std::vector<InjectionFrame>& frames);

// The answers of the receivers of one message, as they come: the first that says something is the
// reply; once all have answered silently it is null when any of them listened, else the first
// reason one gave for not taking it (no receiving end where none gave one). Later answers, and
// answers past the count, are dropped.
class MessageAnswers {
public:
    using Reply = std::function<void(bool, const std::string&)>;
    // No receivers: the reply is no receiving end at once.
    MessageAnswers(std::size_t receivers, Reply reply);

    // One receiver's answer: taken (its listeners' answer as JSON, "null" for none) or not (why).
    void heard(bool taken, const std::string& text);

private:
    Reply reply_;
    std::size_t waiting_ = 0;
    bool answered_ = false;
    bool taken_ = false;
    std::string failure_;
};

}  // namespace mirl
