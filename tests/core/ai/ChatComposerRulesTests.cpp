/*
 * Calls the chat composer's rules as plain functions: values go in, a decision comes out, and no
 * widget takes part. Keys, draft heights and pastes walk tables whose name or input is printed
 * with a failure, so a broken rule points at its row. The send button, the approval row and the
 * attachment list are checked directly at the values where their answer flips. The tests share no
 * state, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include "core/ai/ChatComposerRules.h"

using namespace mirl;

TEST(ChatDraftKeys, ReturnSendsShiftBreaksTheLineAndTheRestIsTheFieldsOwn) {
    struct Case {
        const char* name;
        ChatDraftKey key;
        ChatDraftKeyAction expected;
    };
    // Starts from the defaults of ChatDraftKey and changes one thing, so a row shows just what
    // sets it apart. The plain row expects a submit, which relies on canSubmit being true by
    // default.
    auto returnKey = [](auto change) {
        ChatDraftKey key;
        key.returnOrEnter = true;
        change(key);
        return key;
    };
    // Shift breaks the line only on its own: with control held too, the key goes back to the
    // field. Composing also leaves Return to the field, so that it can't send a half-composed
    // draft.
    const Case cases[] = {
        {"return", returnKey([](auto&) {}), ChatDraftKeyAction::submit},
        {"shift+return", returnKey([](auto& k) { k.shift = true; }), ChatDraftKeyAction::lineBreak},
        {"ctrl+return", returnKey([](auto& k) { k.control = true; }), ChatDraftKeyAction::standard},
        {"alt+return", returnKey([](auto& k) { k.alt = true; }), ChatDraftKeyAction::standard},
        {"super+return", returnKey([](auto& k) { k.super = true; }), ChatDraftKeyAction::standard},
        {"ctrl+shift+return", returnKey([](auto& k) { k.control = k.shift = true; }),
         ChatDraftKeyAction::standard},
        {"return while composing", returnKey([](auto& k) { k.composing = true; }),
         ChatDraftKeyAction::standard},
        {"return with nothing to send to", returnKey([](auto& k) { k.canSubmit = false; }),
         ChatDraftKeyAction::ignored},
        {"another key", ChatDraftKey{}, ChatDraftKeyAction::standard},
    };
    for (const auto& c : cases) EXPECT_EQ(chatDraftKeyAction(c.key), c.expected) << c.name;
}

TEST(ChatDraftHeights, GrowFromOneLineToFiveThenScroll) {
    struct Case {
        double lineHeight, contentBottom, height;
        bool scrolls;
    };
    // The line height is rounded up before use, 15.2 to 16, and the insets add 6. Five lines give
    // 5 * 16 + 6 = 86, which is the cap: a content bottom of 80 still fits, 81 keeps the height
    // and turns scrolling on.
    const Case cases[] = {
        {15.2, 0, 22, false},  // empty: one line of 16 and the insets
        {16, 16, 22, false},   //
        {16, 32, 38, false},   // two lines
        {16, 80, 86, false},   // five
        {16, 81, 86, true},    // the sixth line scrolls
        {16, 400, 86, true},
    };
    for (const auto& c : cases) {
        auto h = chatDraftHeight(c.lineHeight, c.contentBottom);
        EXPECT_EQ(h.height, c.height) << c.contentBottom;
        EXPECT_EQ(h.scrolls, c.scrolls) << c.contentBottom;
    }
}

TEST(ChatSendButtons, StopWhileBusyAndSendOnlyWhenThereIsSomethingToSend) {
    auto idle = chatSendButtonLook(false, false);
    EXPECT_FALSE(idle.active);
    EXPECT_FALSE(idle.stop);
    EXPECT_STREQ(idle.tooltip, "send question (return)");
    EXPECT_STREQ(idle.label, "send question");
    EXPECT_TRUE(chatSendButtonLook(false, true).active);
    // While an answer runs, canSend must make no difference, or an empty draft would disable the
    // way to stop it.
    for (bool canSend : {false, true}) {
        auto busy = chatSendButtonLook(true, canSend);
        EXPECT_TRUE(busy.active);
        EXPECT_TRUE(busy.stop);
        EXPECT_STREQ(busy.tooltip, "stop answer");
        EXPECT_STREQ(busy.label, "stop answer");
    }
}

TEST(ChatApprovalLayout, OneRowOnlyWhenAllThreeFitWithTheirSpacing) {
    // The widths add up to 300, which leaves 12 for the spacing. An exact fit at 312 counts as
    // fitting.
    EXPECT_TRUE(chatApprovalActionsFitOneRow(312, 50, 200, 50));
    EXPECT_FALSE(chatApprovalActionsFitOneRow(311.9, 50, 200, 50));
    EXPECT_FALSE(chatAttachmentListScrolls(3));
    EXPECT_TRUE(chatAttachmentListScrolls(4));
}

TEST(ChatPastes, FilesComeFirstAndAPictureOnlyWithoutPlainText) {
    using Types = std::vector<std::string>;
    struct Case {
        const char* name;
        bool files;
        Types types;
        ChatPasteKind expected;
    };
    // The files flag wins even when plain text is offered beside it. Text is recognised with a
    // charset suffix and under the X name, while HTML doesn't count as plain text and so doesn't
    // hold back the picture.
    const Case cases[] = {
        {"a file list with its names as text", true, {"text/uri-list", "text/plain"}, ChatPasteKind::files},
        {"a screenshot", false, {"image/png"}, ChatPasteKind::picture},
        {"a picture copied from a page",
         false,
         {"text/html", "image/png", "image/jpeg"},
         ChatPasteKind::picture},
        {"spreadsheet cells", false, {"image/png", "text/plain;charset=utf-8"}, ChatPasteKind::text},
        {"the X selection's text", false, {"image/bmp", "UTF8_STRING"}, ChatPasteKind::text},
        {"a type the reader can't decode", false, {"image/svg+xml"}, ChatPasteKind::text},
        {"nothing", false, {}, ChatPasteKind::text},
    };
    for (const auto& c : cases) EXPECT_EQ(chatPasteKind(c.files, c.types), c.expected) << c.name;
    EXPECT_EQ(chatPastedPictureTypes().front().mimeType, std::string("image/png"));
    EXPECT_EQ(chatPastedPictureName("image/png"), "pasted image.png");
    EXPECT_EQ(chatPastedPictureName("image/jpeg"), "pasted image.jpg");
}
