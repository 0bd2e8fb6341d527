/*
 * Picks the frames a message to a tab goes to and boils the receivers' answers down to one reply.
 * MessageAnswers counts down from the number of receivers it is given, so heard has to be called
 * once for each, or a silent message never gets its reply.
 */
#include "core/extensions/ExtensionMessages.h"

#include <optional>

namespace mirl {

std::vector<InjectionFrame> messageFrames(const InstalledExtension& record, const JsonValue& options,
                                          const std::vector<InjectionFrame>& frames) {
    if (!options.isNull() && !options.isObject()) return {};
    std::optional<std::int64_t> frameID;
    std::optional<std::string> documentID;
    if (const JsonValue* frame = options.isObject() ? options.find("frameId") : nullptr;
        frame && !frame->isNull()) {
        // Options of the wrong kind choose no frame instead of throwing.
        if (!frame->isInteger() || frame->asInteger() < 0) return {};
        frameID = frame->asInteger();
    }
    if (const JsonValue* document = options.isObject() ? options.find("documentId") : nullptr;
        document && !document->isNull()) {
        if (!document->isString() || document->asString().empty()) return {};
        documentID = document->asString();
    }
    std::vector<InjectionFrame> chosen;
    for (const auto& frame : frames) {
        if (frameID && frame.frameID != *frameID) continue;
        if (documentID && frame.documentID != *documentID) continue;
        // A frame the extension can't reach holds none of its content scripts.
        if (!mayScriptInFrame(record, frame)) continue;
        chosen.push_back(frame);
        // A named frame or document means one receiver at most.
        if (frameID || documentID) break;
    }
    return chosen;
}

MessageAnswers::MessageAnswers(std::size_t receivers, Reply reply)
    : reply_(std::move(reply)), waiting_(receivers) {
    if (receivers > 0) return;
    // The reply runs inside the constructor here, so it can't count on the caller holding the
    // object yet.
    answered_ = true;
    reply_(false, noReceivingEndText);
}

void MessageAnswers::heard(bool taken, const std::string& text) {
    if (answered_ || waiting_ == 0) return;
    --waiting_;
    if (taken && text != "null") {
        // Set before the reply, so an answer that arrives while it runs is dropped.
        answered_ = true;
        return reply_(true, text);
    }
    taken_ = taken_ || taken;
    if (!taken && failure_.empty()) failure_ = text;
    if (waiting_ > 0) return;
    answered_ = true;
    // One listener is enough: a refusal followed by a silent "null" replies "null", not the
    // refusal's reason.
    if (taken_) return reply_(true, "null");
    reply_(false, failure_.empty() ? noReceivingEndText : failure_);
}

}  // namespace mirl
