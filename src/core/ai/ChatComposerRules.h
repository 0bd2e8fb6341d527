#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mirl {

// What a key does in the question field.
enum class ChatDraftKeyAction {
    submit,     // Return or the keypad's Enter alone
    lineBreak,  // with Shift alone
    ignored,    // Return alone before the field has anything to send to: nothing at all
    standard,   // every other key or combination, and any key while an input method composes
};

struct ChatDraftKey {
    bool returnOrEnter = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;
    bool composing = false;
    bool canSubmit = true;
};
ChatDraftKeyAction chatDraftKeyAction(const ChatDraftKey& key);

// The field's height for text whose laid-out lines end `contentBottom` points down: one line at
// least, five at most, with 3 points above and below; beyond five lines the text scrolls.
struct ChatDraftHeight {
    double height = 0;
    bool scrolls = false;
};
inline constexpr double chatDraftVerticalInset = 3;
inline constexpr double chatDraftHorizontalInset = 2;
inline constexpr int chatDraftMaximumLines = 5;
ChatDraftHeight chatDraftHeight(double lineHeight, double contentBottom);

// What a paste into the question field takes: files as attachments (never as their names), a
// picture as an attachment, else the field's own text paste. A picture is taken only when the
// clipboard offers no plain text: word processors and spreadsheets copy text with a picture of it.
enum class ChatPasteKind { files, picture, text };
ChatPasteKind chatPasteKind(bool offersFiles, const std::vector<std::string>& mimeTypes);

// The picture types a paste reads, most wanted first, and the extension of the file it becomes.
struct ChatPastedPictureType {
    const char* mimeType;
    const char* extension;
};
const std::vector<ChatPastedPictureType>& chatPastedPictureTypes();
// The file a pasted picture of this type becomes: "pasted image.png" and the like.
std::string chatPastedPictureName(const std::string& mimeType);

// The send button: a disc that sends, or stops the running answer.
struct ChatSendButtonLook {
    bool active = false;  // clickable, drawn solid
    bool stop = false;    // the stop square instead of the arrow
    const char* tooltip = "";
    const char* label = "";
};
ChatSendButtonLook chatSendButtonLook(bool busy, bool canSend);

// The three approval answers in one row when they fit at their ideal widths, else "allow" and
// "don’t allow" above "always allow for this chat".
inline constexpr double chatApprovalSpacing = 6;
bool chatApprovalActionsFitOneRow(double offeredWidth, double allowWidth, double allowAllWidth,
                                  double denyWidth);

// An attachment list of four rows or more scrolls inside this height.
inline constexpr double chatAttachmentListHeight = 96;
inline constexpr std::size_t chatAttachmentListScrollCount = 4;
inline bool chatAttachmentListScrolls(std::size_t count) { return count >= chatAttachmentListScrollCount; }

}  // namespace mirl
