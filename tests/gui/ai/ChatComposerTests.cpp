/*
 * Exercises the parts of a chat composer in a real GTK window. The fixture joins the question
 * field, attachment list and send button on one surface and records what their callbacks report:
 * submitted texts, the latest typed text and the number of send clicks. Tests act through key
 * presses, emitted signals, the clipboard and file drops, then run the main loop until the
 * expected state shows, since layout, focus and pasting finish later. Pasted pictures are followed
 * from the clipboard through a file on disk to the loaded attachment.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ai/ChatAttachments.h"
#include "core/base/GLibHandle.h"
#include "gui/ai/ChatApprovalViews.h"
#include "gui/ai/ChatAttachmentRow.h"
#include "gui/ai/ChatComposerSurface.h"
#include "gui/ai/ChatDraftEditor.h"
#include "gui/ai/ChatSendButton.h"
#include "support/FileDrops.h"
#include "support/KeyPress.h"
#include "support/MainLoop.h"
#include "support/ScreenCapture.h"

using namespace mirl;

namespace {

// Emits the signal directly, so the handlers run even if the button is insensitive; tests have to
// check sensitivity separately.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// A window holding one composer: the surface, its attachment list, the question field and the
// send button.
class ChatComposerTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. gtk_init_check reports a missing display as
    // false, where gtk_init would end the process. It sets up only the C library, so the gtkmm
    // wrappers are initialised after it, before a fixture creates its widget members.
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    // The callback writes sendClicks, which is declared after send and so initialised later; it
    // must not run before construction is over.
    ChatComposerTest() : send([this] { ++sendClicks; }) {
        window.set_default_size(420, 360);
        surface.set_margin(20);
        surface.set_valign(Gtk::Align::START);
        surface.append(attachments);
        surface.append(editor);
        surface.append(send);
        editor.setPlaceholder("ask anything");
        // Reads the field at the moment of the submit, so each entry is the text as it stood then,
        // whatever is typed afterwards.
        editor.setSubmit([this] { submitted.push_back(editor.text()); });
        editor.setTextChanged([this](const std::string& text) { typed = text; });
        // The field and the surface are joined only here: the surface shows focus because this
        // callback passes it on.
        editor.setFocusChanged([this](bool focused) { surface.setFocused(focused); });
        window.set_child(surface);
        window.present();
        // Tests read heights and widths right away, so the constructor waits until the field is
        // mapped and has been given a width.
        test::runMainLoopUntil([this] { return editor.get_mapped() && editor.get_width() > 0; });
    }
    // GTK holds its own reference to a toplevel window, so the window is closed explicitly while
    // the widgets inside it still exist.
    ~ChatComposerTest() override { window.destroy(); }

    // The tests read true as the composer having taken the key, and false as the key being left to
    // the text view.
    bool press(guint key, GdkModifierType state = GdkModifierType(0)) {
        return test::pressCaptureKey(GTK_WIDGET(editor.textView().gobj()), key, state);
    }
    // The condition never holds, so the loop runs until the 0.05 limit ends it. This suits checks
    // that something did not happen, which have no state to wait for.
    void settle() {
        test::runMainLoopUntil([] { return false; }, 0.05);
    }

    // Members are destroyed in reverse order, so the children go before the surface and the
    // surface before the window. Keep containers declared ahead of what they hold.
    Gtk::Window window;
    ChatComposerSurface surface;
    ChatAttachmentList attachments;
    ChatDraftEditor editor;
    ChatSendButton send;
    int sendClicks = 0;
    std::vector<std::string> submitted;
    std::string typed;
};

}  // namespace

TEST_F(ChatComposerTest, ReturnSendsShiftReturnBreaksTheLineAndAnInputMethodKeepsItsKeys) {
    // Changes the buffer directly, as typing does, instead of calling setText; the editor has to
    // notice the change by itself.
    editor.textView().get_buffer()->set_text("how do kestrels hover?");
    EXPECT_EQ(typed, "how do kestrels hover?");  // typing reaches the host
    EXPECT_TRUE(press(GDK_KEY_Return));
    EXPECT_TRUE(press(GDK_KEY_KP_Enter));
    EXPECT_TRUE(press(GDK_KEY_Return, GDK_LOCK_MASK));  // Caps Lock changes nothing
    // Three equal entries also show that a submit leaves the text in the field. Clearing it is up
    // to the host.
    EXPECT_EQ(submitted, std::vector<std::string>(3, "how do kestrels hover?"));

    EXPECT_TRUE(press(GDK_KEY_Return, GDK_SHIFT_MASK));
    EXPECT_EQ(editor.text(), "how do kestrels hover?\n");
    for (auto state : {GDK_CONTROL_MASK, GDK_ALT_MASK, GDK_SUPER_MASK})
        EXPECT_FALSE(press(GDK_KEY_Return, state)) << state;  // the field's own handling
    EXPECT_FALSE(press(GDK_KEY_Escape));
    EXPECT_EQ(submitted.size(), 3u);

    // While an input method composes, Return is its own.
    g_signal_emit_by_name(editor.textView().gobj(), "preedit-changed", "kes");
    // The emitted signal stands in for an input method: non-empty preedit text turns composing on,
    // and the empty text below turns it off.
    EXPECT_TRUE(editor.composing());
    EXPECT_FALSE(press(GDK_KEY_Return));
    g_signal_emit_by_name(editor.textView().gobj(), "preedit-changed", "");
    EXPECT_FALSE(editor.composing());

    // Before the host gives its submit, Return does nothing at all: no line break either.
    editor.setSubmit(nullptr);
    editor.setText("q");
    EXPECT_TRUE(press(GDK_KEY_Return));
    EXPECT_EQ(editor.text(), "q");
}

TEST_F(ChatComposerTest, TheFieldGrowsFromOneLineToFiveThenScrollsAndShowsItsHintWhenEmpty) {
    settle();
    EXPECT_TRUE(editor.placeholderLabel().get_visible());
    EXPECT_EQ(editor.placeholderLabel().get_text(), "ask anything");
    const double one = editor.editorHeight();
    EXPECT_GT(one, 6);
    EXPECT_FALSE(editor.scrolls());

    editor.setText("one\ntwo");
    // The view lays the new text out in its own steps; the field grows once it has.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return editor.editorHeight() > one; }, 10));
    EXPECT_FALSE(editor.placeholderLabel().get_visible());
    // Kept as the mark for the next wait, so that the height of two lines cannot pass for that of
    // five.
    const double two = editor.editorHeight();
    EXPECT_GT(two, one);
    // One line of the 13-point font is the line height of the rule: five at most.
    const double line = one - 6;

    editor.setText("1\n2\n3\n4\n5");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return editor.editorHeight() > two; }, 10));
    const double five = editor.editorHeight();
    EXPECT_GT(five, two);
    // If one line measured 24, line would be 18 and this bound 5 * 18 + 6 = 96. Five lines may
    // reach the bound but not pass it, and must not scroll yet.
    EXPECT_LE(five, 5 * line + 6);
    EXPECT_FALSE(editor.scrolls());
    editor.setText("1\n2\n3\n4\n5\n6\n7\n8");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return editor.scrolls(); }, 10));
    // Eight lines would need 8 * line + 6, so the height has to stop exactly at the five-line
    // bound while the rest scrolls.
    EXPECT_DOUBLE_EQ(editor.editorHeight(), 5 * line + 6);
    EXPECT_TRUE(editor.scrolls());
    EXPECT_EQ(editor.scroller().property_vscrollbar_policy().get_value(), Gtk::PolicyType::AUTOMATIC);
    // The toolkit allocates the new height on a later frame; a slow one may first show the old.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        // editorHeight() is the height the editor asks for, while this is the one the scroller was
        // given. Allocations are whole pixels, hence the tolerance of one.
        return std::abs(editor.scroller().get_height() - (5 * line + 6)) <= 1;
    })) << editor.scroller().get_height();
    test::captureScreen(window, "chat-composer-five-lines");

    // Back to what fits: no scrolling, back at the top.
    editor.setText("short");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !editor.scrolls(); }, 10));
    EXPECT_EQ(editor.scroller().property_vscrollbar_policy().get_value(), Gtk::PolicyType::NEVER);
    EXPECT_EQ(editor.scroller().get_vadjustment()->get_value(), 0);
    // The host's own text leaves the caret where the user put it.
    auto buffer = editor.textView().get_buffer();
    // Puts the caret after "sh". Setting the same text again must not rewrite the buffer, since
    // that would carry the caret to the end, offset 5.
    buffer->place_cursor(buffer->get_iter_at_offset(2));
    editor.setText("short");
    EXPECT_EQ(buffer->get_insert()->get_iter().get_offset(), 2);
    editor.setText("");
    EXPECT_TRUE(editor.placeholderLabel().get_visible());
}

TEST_F(ChatComposerTest, FilesGoToTheHostOnlyWhileTheFieldIsEnabledAndTakesThem) {
    std::vector<std::vector<std::string>> received;
    // A pasted file list: the clipboard of the field's display, holding one file.
    auto paste = [&] {
        GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(editor.textView().gobj()));
        GFile* file = g_file_new_for_path("/tmp/notes.txt");
        GSList* files = g_slist_prepend(nullptr, file);
        // The provider copies the file list and the clipboard takes its own reference to the
        // provider, so everything made here can be released before the paste reads it.
        GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files);
        gdk_clipboard_set_content(clipboard, provider);
        g_object_unref(provider);
        g_slist_free(files);
        g_object_unref(file);
        // Empties the field first, so that any text found afterwards can only have come from the
        // paste.
        editor.setText("");
        // This is the signal the text view's paste shortcut triggers. The clipboard is read
        // asynchronously, so the wait after it gives an unwanted result time to show up.
        g_signal_emit_by_name(editor.textView().gobj(), "paste-clipboard");
        settle();
    };
    // Without a taker nothing is attached and nothing is pasted as text.
    paste();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(editor.text(), "");

    editor.setAcceptFiles([&](std::vector<std::string> uris) { received.push_back(std::move(uris)); });
    paste();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !received.empty(); }, 10));
    // The host gets addresses, not contents: the path /tmp/notes.txt arrives as a file URI, and
    // the test never creates the file.
    EXPECT_EQ(received[0], std::vector<std::string>{"file:///tmp/notes.txt"});
    EXPECT_EQ(editor.text(), "");

    editor.setEnabled(false);
    paste();
    // Still only the delivery from before, so the paste into the disabled field never reached the
    // host.
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(editor.text(), "");
    EXPECT_FALSE(editor.textView().get_editable());

    // A disabled field takes no focus request; an enabled one does, and the surface shows it.
    editor.requestFocus();
    settle();
    EXPECT_FALSE(editor.textView().has_focus());
    editor.setEnabled(true);
    editor.requestFocus();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return editor.textView().has_focus(); }, 10));
    // Focus arrives in two steps: the text view gains it, then the fixture's focus callback hands
    // it to the surface.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return surface.focused(); }, 10));
    test::captureScreen(window, "chat-composer-focused");
}

namespace {

// A clipboard holding a picture made in this program (as an image editor or a screenshot tool
// offers one), optionally with text beside it.
void putPicture(GdkClipboard* clipboard, int width, int height, const char* text = nullptr) {
    // Four bytes per pixel and rows without padding: 3000 by 40 pixels make 480,000 bytes in rows
    // of 12,000. g_bytes_new copies them, so the string may go when the function returns.
    std::string pixels(static_cast<std::size_t>(width * height * 4), '\x80');
    GLibHandle<GBytes, g_bytes_unref> bytes(g_bytes_new(pixels.data(), pixels.size()));
    auto texture = GObjectRef<GdkTexture>::adopt(
        gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes.get(), width * 4));
    GdkContentProvider* picture = gdk_content_provider_new_typed(GDK_TYPE_TEXTURE, texture.get());
    GdkContentProvider* provider = picture;
    if (text) {
        GdkContentProvider* both[] = {picture, gdk_content_provider_new_typed(G_TYPE_STRING, text)};
        // The union takes over the references to both providers, so the single unref below is
        // enough. Without text, provider is the picture's own provider and the same unref releases
        // that one.
        provider = gdk_content_provider_new_union(both, 2);
    }
    gdk_clipboard_set_content(clipboard, provider);
    g_object_unref(provider);
}

// An address that is not a local file URI gives an empty path, so a caller can test for emptiness
// instead of handling an error.
std::filesystem::path pathOf(const std::string& uri) {
    GCharHandle path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
    return path ? std::filesystem::path(path.get()) : std::filesystem::path();
}

}  // namespace

TEST_F(ChatComposerTest, DroppedFilesGoToTheHostOnlyWhileTheFieldTakesThem) {
    GtkDropTarget* target = nullptr;
    // GTK lists a widget's controllers as a model, which is the way to reach the drop target the
    // editor attached to itself. The model and each item come with a reference to release. The
    // target is kept as a plain pointer, because the widget goes on holding the controller.
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(editor.gobj()));
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !target; ++i) {
        auto controller = GObjectRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(controllers, i)));
        if (GTK_IS_DROP_TARGET(controller.get())) target = GTK_DROP_TARGET(controller.get());
    }
    g_object_unref(controllers);
    ASSERT_TRUE(target);
    EXPECT_TRUE(gdk_content_formats_contain_gtype(gtk_drop_target_get_formats(target), GDK_TYPE_FILE_LIST));
    std::vector<std::vector<std::string>> received;
    auto drop = [&] {
        // One local and one remote file are dropped together; they must arrive as a single
        // delivery in the same order.
        std::vector<GFile*> files{g_file_new_for_path("/tmp/report.pdf"),
                                  g_file_new_for_uri("sftp://host/notes.txt")};
        const bool taken = test::dropFileList(target, files);
        for (auto* file : files) g_object_unref(file);
        return taken;
    };
    // Without a taker the drop isn't taken.
    EXPECT_FALSE(drop());
    editor.setAcceptFiles([&](std::vector<std::string> uris) { received.push_back(std::move(uris)); });
    EXPECT_TRUE(drop());
    ASSERT_EQ(received.size(), 1u);
    // A file of a remote mount keeps its address, which the attachment reader refuses.
    EXPECT_EQ(received[0], (std::vector<std::string>{"file:///tmp/report.pdf", "sftp://host/notes.txt"}));
    EXPECT_EQ(editor.text(), "");
    editor.setEnabled(false);
    EXPECT_FALSE(drop());
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(ChatComposerTest, APastedPictureBecomesAPrivateFileTheAttachmentsRead) {
    std::vector<std::vector<std::string>> received;
    editor.setAcceptFiles([&](std::vector<std::string> uris) { received.push_back(std::move(uris)); });
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(editor.textView().gobj()));
    // Wider than the 2048 pixels allowed for an attachment, so that loading it has to scale it
    // down.
    putPicture(clipboard, 3000, 40);
    g_signal_emit_by_name(editor.textView().gobj(), "paste-clipboard");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !received.empty(); }, 20));
    ASSERT_EQ(received[0].size(), 1u);
    EXPECT_EQ(editor.text(), "");
    auto path = pathOf(received[0][0]);
    EXPECT_EQ(path.filename(), "pasted image.png");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask strips the file type from st_mode and leaves the permissions. The file is readable
    // and writable by its owner alone, and the folder two levels above it admits nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.parent_path().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The host reads it as any attached file: a picture, made at most 2048 pixels wide.
    auto batch = ChatAttachmentBatch::load(received[0], {}, {}, true);
    ASSERT_EQ(batch.images.size(), 1u);
    EXPECT_EQ(batch.images[0].name, "pasted image.png");
    // The batch holds encoded bytes, so the picture is decoded again to learn its width.
    GLibHandle<GBytes, g_bytes_unref> jpeg(
        g_bytes_new(batch.images[0].jpeg.value.data(), batch.images[0].jpeg.value.size()));
    auto decoded = GObjectRef<GdkTexture>::adopt(gdk_texture_new_from_bytes(jpeg.get(), nullptr));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(gdk_texture_get_width(decoded.get()), 2048);

    // A second picture keeps its own file under the same name.
    putPicture(clipboard, 20, 20);
    g_signal_emit_by_name(editor.textView().gobj(), "paste-clipboard");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return received.size() == 2; }, 20));
    ASSERT_EQ(received[1].size(), 1u);
    EXPECT_NE(received[1][0], received[0][0]);
    // The second paste must not remove or replace the first file, because the host may still have
    // to read it.
    EXPECT_TRUE(std::filesystem::exists(path));

    // Text copied with a picture of it (cells of a spreadsheet) pastes as text.
    putPicture(clipboard, 20, 20, "cells as text");
    g_signal_emit_by_name(editor.textView().gobj(), "paste-clipboard");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return editor.text() == "cells as text"; }, 20));
    // The text has arrived by now; this further wait would let a late picture delivery raise the
    // count above 2.
    settle();
    EXPECT_EQ(received.size(), 2u);

    // A disabled field takes no picture and inserts nothing.
    editor.setText("");
    editor.setEnabled(false);
    putPicture(clipboard, 20, 20);
    g_signal_emit_by_name(editor.textView().gobj(), "paste-clipboard");
    settle();
    EXPECT_EQ(received.size(), 2u);
    EXPECT_EQ(editor.text(), "");
}

TEST_F(ChatComposerTest, PastedPicturesGoWithTheirField) {
    std::filesystem::path path;
    {
        // This field is never put into a window, and the paste signal alone is enough to start the
        // read. The end of the block destroys it, while path lives on outside to check what is
        // left on disk.
        ChatDraftEditor field;
        field.setAcceptFiles([&](std::vector<std::string> uris) {
            if (!uris.empty()) path = pathOf(uris[0]);
        });
        putPicture(gtk_widget_get_clipboard(GTK_WIDGET(field.textView().gobj())), 10, 10);
        g_signal_emit_by_name(field.textView().gobj(), "paste-clipboard");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !path.empty(); }, 20));
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // The folder two levels up has to go as well, not just the picture and the folder directly
    // around it.
    EXPECT_FALSE(std::filesystem::exists(path.parent_path().parent_path()));
}

// A page that goes while its field has the focus: the window may keep the field, and tell it
// that it lost the focus as the window goes, after its editor is gone.
TEST_F(ChatComposerTest, AFieldThatOutlivesItsEditorTellsNothingWhenItsWindowGoes) {
    // Covers both orders of teardown: the field leaves the window before its editor is destroyed,
    // or is still the window's child at that moment.
    for (bool takenOut : {true, false}) {
        SCOPED_TRACE(takenOut ? "taken out of its window first" : "gone with its window");
        // Window and editor are held by pointers so that the test, not the scope, decides which
        // one goes first.
        auto other = std::make_unique<Gtk::Window>();
        auto field = std::make_unique<ChatDraftEditor>();
        bool gone = false;
        int toldAfter = 0;
        // gone counts as 0 or 1, so focus reports made while the editor lives add nothing and each
        // one after that adds 1.
        field->setFocusChanged([&](bool) { toldAfter += gone; });
        other->set_child(*field);
        other->present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return field->get_mapped(); }));
        field->requestFocus();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return field->textView().has_focus(); }));
        if (takenOut) other->unset_child();
        // Set just before the editor is destroyed, so a report during its destruction counts too.
        // The window goes last, which is when a focus loss could still be sent to a field without
        // an editor.
        gone = true;
        field.reset();
        other.reset();
        settle();
        EXPECT_EQ(toldAfter, 0);
    }
}

TEST_F(ChatComposerTest, TheSendButtonStopsWhileBusyAndSendsOnlyWithSomethingToSend) {
    // The first argument says whether an answer is running, the second whether there is something
    // to send. With neither the button is disabled, with something to send it is enabled and
    // active, and while busy it stays enabled even with nothing to send, because it then stops the
    // answer.
    send.update(false, false);
    EXPECT_FALSE(send.get_sensitive());
    EXPECT_EQ(send.get_tooltip_text(), "send question (return)");
    send.update(false, true);
    EXPECT_TRUE(send.get_sensitive());
    EXPECT_TRUE(send.has_css_class("active"));
    send.update(true, false);
    EXPECT_TRUE(send.get_sensitive());
    EXPECT_EQ(send.get_tooltip_text(), "stop answer");
    // The button has one callback for both roles, so the host has to tell a stop from a send by
    // its own state.
    click(send);
    EXPECT_EQ(sendClicks, 1);
    test::captureScreen(window, "chat-composer-stop");
}

TEST_F(ChatComposerTest, AttachmentRowsScrollFromTheFourthAndApprovalButtonsWrapWhenNarrow) {
    int removed = 0, previewed = 0;
    // The index decides what a row can do: row 0 has a preview, row 1 cannot be removed, and later
    // rows can be removed but not previewed. Three rows are therefore enough to meet each case.
    auto rows = [&](int count) {
        std::vector<ChatAttachmentRow*> out;
        for (int i = 0; i < count; ++i) {
            ChatAttachmentRow::Content content;
            content.title = "notes " + std::to_string(i) + ".txt";
            content.detail = "12 KB";
            content.removeLabel = "remove attachment";
            content.remove = [&] { ++removed; };
            if (i == 0) content.preview = [&] { ++previewed; };
            content.canRemove = i != 1;
            // A managed row belongs to the container that takes it. The pointers are for
            // inspection only, and those in three are not used once the next set of rows is in
            // place.
            out.push_back(Gtk::make_managed<ChatAttachmentRow>(std::move(content)));
        }
        return out;
    };
    auto three = rows(3);
    attachments.setRows(three);
    EXPECT_FALSE(attachments.scrolls());
    EXPECT_EQ(three[0]->item().get_tooltip_text(), "preview this attachment");
    EXPECT_FALSE(dynamic_cast<Gtk::Button*>(&three[2]->item()));  // no preview: not a button
    EXPECT_EQ(three[0]->removeButton().get_tooltip_text(), "remove attachment");
    EXPECT_FALSE(three[1]->removeButton().get_sensitive());
    click(three[0]->removeButton());
    // The reference cast throws if the item is not a button, so a row that lost its preview fails
    // here instead of being skipped.
    click(dynamic_cast<Gtk::Button&>(three[0]->item()));
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(previewed, 1);
    test::captureScreen(window, "chat-composer-three-attachments");
    attachments.setRows(rows(4));
    EXPECT_TRUE(attachments.scrolls());
    // The list knows at once that it scrolls, but the scroller has no height until the next
    // layout.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return attachments.scroller().get_height() > 0; }));
    // A fixed area of 96 points, shorter than the four rows it scrolls through.
    EXPECT_LE(attachments.scroller().get_height(), 96);
    EXPECT_GE(attachments.scroller().get_height(), 90);
    int minimum = 0, natural = 0, a = 0, b = 0;
    // Asks the content how tall it would like to be at the current width. Only the natural height
    // matters; the other results are there because the call requires them.
    attachments.scroller().get_child()->measure(Gtk::Orientation::VERTICAL, attachments.get_width(), minimum,
                                                natural, a, b);
    EXPECT_GT(natural, attachments.scroller().get_height());
    test::captureScreen(window, "chat-composer-four-attachments");

    std::vector<PageReadDecision> decisions;
    ChatApprovalActions actions([&](PageReadDecision d) { decisions.push_back(d); });
    surface.append(actions);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return actions.get_width() > 0; }));
    EXPECT_TRUE(actions.oneRow());
    test::captureScreen(window, "chat-approval-one-row");
    window.set_default_size(200, 360);
    // Size requests act as minimums and would keep the window from getting narrow enough, so the
    // surface's is cleared and the field's set to 10.
    surface.set_size_request(-1, -1);
    editor.set_size_request(10, -1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !actions.oneRow(); }, 20));
    // The second row holds "always allow for this chat" alone, under the other two.
    EXPECT_GT(actions.button(PageReadDecision::allowAll).get_allocation().get_y(),
              actions.button(PageReadDecision::allow).get_allocation().get_y());
    EXPECT_EQ(actions.button(PageReadDecision::deny).get_allocation().get_y(),
              actions.button(PageReadDecision::allow).get_allocation().get_y());
    test::captureScreen(window, "chat-approval-two-rows");
    for (auto d : {PageReadDecision::allow, PageReadDecision::allowAll, PageReadDecision::deny})
        click(actions.button(d));
    // Clicks and decisions are compared in order, so a button wired to another's decision would
    // show up as a wrong entry.
    EXPECT_EQ(decisions, (std::vector<PageReadDecision>{PageReadDecision::allow, PageReadDecision::allowAll,
                                                        PageReadDecision::deny}));
    // actions is a local that the surface does not own, so it is taken out before it goes out of
    // scope.
    surface.remove(actions);
}
