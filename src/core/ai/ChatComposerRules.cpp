#include "core/ai/ChatComposerRules.h"

#include <algorithm>
#include <cmath>

namespace mirl {

ChatDraftKeyAction chatDraftKeyAction(const ChatDraftKey& key) {
    if (!key.returnOrEnter || key.composing) return ChatDraftKeyAction::standard;
    if (key.control || key.alt || key.super) return ChatDraftKeyAction::standard;
    if (key.shift) return ChatDraftKeyAction::lineBreak;
    return key.canSubmit ? ChatDraftKeyAction::submit : ChatDraftKeyAction::ignored;
}

ChatDraftHeight chatDraftHeight(double lineHeight, double contentBottom) {
    const double line = std::ceil(lineHeight);
    const double insets = 2 * chatDraftVerticalInset;
    const double content = insets + std::max(line, std::ceil(contentBottom));
    const double maximum = chatDraftMaximumLines * line + insets;
    return {std::min(content, maximum), content > maximum + 0.5};
}

ChatSendButtonLook chatSendButtonLook(bool busy, bool canSend) {
    if (busy) return {true, true, "stop answer", "stop answer"};
    return {canSend, false, "send question (return)", "send question"};
}

bool chatApprovalActionsFitOneRow(double offeredWidth, double allowWidth, double allowAllWidth, double denyWidth) {
    return allowWidth + allowAllWidth + denyWidth + 2 * chatApprovalSpacing <= offeredWidth;
}

}  // namespace mirl
