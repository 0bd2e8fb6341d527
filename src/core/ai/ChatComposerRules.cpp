/*
 * Holds the composer's small decisions as functions of their arguments alone: what a key does, how
 * tall the draft is, what a paste counts as and how buttons look and fit.
 */
#include "core/ai/ChatComposerRules.h"

#include <algorithm>
#include <cmath>

namespace mirl {

ChatDraftKeyAction chatDraftKeyAction(const ChatDraftKey& key) {
    // The order matters: input method composition and Control, Alt or Super win over Shift, so
    // Control+Shift+Return stays standard.
    if (!key.returnOrEnter || key.composing) return ChatDraftKeyAction::standard;
    if (key.control || key.alt || key.super) return ChatDraftKeyAction::standard;
    if (key.shift) return ChatDraftKeyAction::lineBreak;
    return key.canSubmit ? ChatDraftKeyAction::submit : ChatDraftKeyAction::ignored;
}

ChatDraftHeight chatDraftHeight(double lineHeight, double contentBottom) {
    const double line = std::ceil(lineHeight);
    const double insets = 2 * chatDraftVerticalInset;
    // An empty draft still gets one line. With a line height of 17.2 and a content bottom of 35.4,
    // the line is 18 and the content 36 plus insets. The half unit below keeps tiny overshoots
    // from counting as overflow.
    const double content = insets + std::max(line, std::ceil(contentBottom));
    const double maximum = chatDraftMaximumLines * line + insets;
    return {std::min(content, maximum), content > maximum + 0.5};
}

const std::vector<ChatPastedPictureType>& chatPastedPictureTypes() {
    // What the attachment reader decodes, lossless first.
    static const std::vector<ChatPastedPictureType> types = {
        {"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/webp", "webp"},
        {"image/gif", "gif"}, {"image/bmp", "bmp"},  {"image/tiff", "tiff"},
    };
    return types;
}

std::string chatPastedPictureName(const std::string& mimeType) {
    for (const auto& type : chatPastedPictureTypes())
        if (mimeType == type.mimeType) return std::string("pasted image.") + type.extension;
    // An unlisted type gets no extension, while "image/png" gives "pasted image.png".
    return "pasted image";
}

ChatPasteKind chatPasteKind(bool offersFiles, const std::vector<std::string>& mimeTypes) {
    if (offersFiles) return ChatPasteKind::files;
    // Only remembered, since text later in the list still wins: "image/png" followed by
    // "text/plain" is text. An empty list is text too.
    bool picture = false;
    for (const auto& type : mimeTypes) {
        // The X selection's own names for text count as text too.
        if (type == "text/plain" || type.starts_with("text/plain;") || type == "UTF8_STRING" ||
            type == "STRING" || type == "TEXT" || type == "COMPOUND_TEXT")
            return ChatPasteKind::text;
        for (const auto& known : chatPastedPictureTypes())
            if (type == known.mimeType) picture = true;
    }
    return picture ? ChatPasteKind::picture : ChatPasteKind::text;
}

ChatSendButtonLook chatSendButtonLook(bool busy, bool canSend) {
    // Busy wins over canSend, so an answer can be stopped with nothing to send.
    if (busy) return {true, true, "stop answer", "stop answer"};
    return {canSend, false, "send question (return)", "send question"};
}

bool chatApprovalActionsFitOneRow(double offeredWidth, double allowWidth, double allowAllWidth,
                                  double denyWidth) {
    // Three buttons have two gaps between them; an exact fit counts as fitting.
    return allowWidth + allowAllWidth + denyWidth + 2 * chatApprovalSpacing <= offeredWidth;
}

}  // namespace mirl
