#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "core/downloads/DownloadNames.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/tabs/PageSheets.h"
#include "support/xinput/XPointer.h"

// After the toolkit and the test server: the key symbols' names.
#include <X11/keysym.h>

using namespace mirl;

namespace {

constexpr const char* letterPage = R"(<html><head><title>a letter home</title></head>
<body><p>dear reader, these words go to paper</p></body></html>)";

GtkWidget* printTestFindWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
    if (match(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = printTestFindWidget(child, match)) return found;
    return nullptr;
}

// The shown print dialog, if there is one.
GtkWidget* shownPrintDialog() {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        g_object_unref(window);
        if (GTK_IS_PRINT_UNIX_DIALOG(window) && gtk_widget_get_mapped(window)) return window;
    }
    return nullptr;
}

// The text of a PDF as a PDF reader sees it.
std::string printTestPdfText(const std::filesystem::path& pdf) {
    std::string command = "pdftotext -q '" + pdf.string() + "' -";
    std::string text;
    if (FILE* reader = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, reader)) text.append(buffer, n);
        pclose(reader);
    }
    return text;
}

class PagePrintTest : public test::ShellPageTest {
protected:
    PagePrintTest() { pages_["/letter"] = letterPage; }
    static void SetUpTestSuite() {
        test::ShellPageTest::SetUpTestSuite();
        // The program is named by its command line; the dialog files the printed PDF among the
        // recently used files under that name.
        if (!g_get_prgname()) g_set_prgname("mirl");
        if (!g_get_application_name()) g_set_application_name("mirl");
    }
    void SetUp() override {
        test::ShellPageTest::SetUp();
        // The program's own presenter, on the window's sheet queue, as the program wires it.
        sheets = std::make_unique<GtkPageSheets>(
            [this](const Uuid& windowID) -> Gtk::Window* {
                return windowID == state().id ? coordinator->windowFor(state()) : nullptr;
            },
            [this](const Uuid&, SheetQueue::Start start, std::function<void()> cancel) {
                coordinator->enqueueSheet(state(), std::move(start), std::move(cancel));
            });
        app.pageSheets = sheets.get();
    }
    void TearDown() override {
        app.pageSheets = nullptr;
        test::ShellPageTest::TearDown();
        sheets.reset();
    }

    std::unique_ptr<GtkPageSheets> sheets;
};

}  // namespace

// Ctrl+P, "Print to File", Print: the dialog names the page's PDF in the proposed folder, and the
// PDF written there holds the page's text.
TEST_F(PagePrintTest, PrintingToAFileFromTheDialogWritesThePageIntoTheProposedFolder) {
    auto tab = openPage("/letter", "a letter home", true);
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::filesystem::path folder = documents && std::filesystem::is_directory(documents) ? documents
                                         : downloads && std::filesystem::is_directory(downloads)
                                             ? downloads
                                             : g_get_home_dir();
    const std::string name = printFileName("a letter home", "127.0.0.1");
    ASSERT_EQ(name, "a letter home.pdf");
    const auto pdf = folder / name;
    std::filesystem::remove(pdf);
    // The dialog writes a file in the home folder as "~/" and the rest of its path.
    std::string proposed = pdf.string();
    if (const std::string home = std::string(g_get_home_dir()) + "/"; proposed.starts_with(home))
        proposed = "~/" + proposed.substr(home.size());

    // The dialog runs its own loop: it is answered from inside that loop, as the user would.
    std::string shownFile;
    bool printed = false;
    auto answerDialog = [&] {
        GtkWidget* dialog = nullptr;
        if (!test::runMainLoopUntil([&] { return (dialog = shownPrintDialog()) != nullptr; })) return;
        GtkWidget* list = printTestFindWidget(dialog, [](GtkWidget* w) { return GTK_IS_COLUMN_VIEW(w); });
        ASSERT_TRUE(list);
        GtkSelectionModel* printers = gtk_column_view_get_model(GTK_COLUMN_VIEW(list));
        std::optional<guint> toFile;
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            for (guint i = 0; i < g_list_model_get_n_items(G_LIST_MODEL(printers)) && !toFile; ++i) {
                auto* printer = static_cast<GtkPrinter*>(g_list_model_get_item(G_LIST_MODEL(printers), i));
                if (std::string(gtk_printer_get_name(printer)) == "Print to File") toFile = i;
                g_object_unref(printer);
            }
            return toFile.has_value();
        }));
        gtk_selection_model_select_item(printers, *toFile, TRUE);
        // The "File:" button names the proposed PDF in the proposed folder.
        auto fileButton = [&]() -> GtkWidget* {
            return printTestFindWidget(dialog, [&](GtkWidget* w) {
                return GTK_IS_BUTTON(w) && gtk_widget_is_drawable(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
                       std::string(gtk_button_get_label(GTK_BUTTON(w))) == proposed;
            });
        };
        if (test::runMainLoopUntil([&] { return fileButton() != nullptr; }, 20)) shownFile = proposed;
        GtkWidget* print = printTestFindWidget(dialog, [](GtkWidget* w) {
            return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
                   std::string(gtk_button_get_label(GTK_BUTTON(w))) == "_Print";
        });
        ASSERT_TRUE(print);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return gtk_widget_get_sensitive(print); }));
        screenshotIfAsked("print-dialog-to-file");
        test::XPointer::move(test::XPointer::centreOf(*Glib::wrap(print)));
        test::XPointer::settle();
        test::XPointer::click();
        printed = true;
    };
    // Answered once the dialog is among the windows, from an idle turn of the dialog's loop.
    struct DialogWatch {
        std::function<void()> answer;
        bool answered = false;
        guint idle = 0;
        gulong handler = 0;
        ~DialogWatch() {
            if (idle) g_source_remove(idle);
            if (handler) g_signal_handler_disconnect(gtk_window_get_toplevels(), handler);
        }
    } watch{answerDialog};
    watch.handler = g_signal_connect(
        gtk_window_get_toplevels(), "items-changed",
        G_CALLBACK(+[](GListModel* windows, guint position, guint, guint added, gpointer data) {
            auto* watch = static_cast<DialogWatch*>(data);
            bool dialog = false;
            for (guint i = position; i < position + added; ++i) {
                auto* window = g_list_model_get_item(windows, i);
                dialog = dialog || GTK_IS_PRINT_UNIX_DIALOG(window);
                g_object_unref(window);
            }
            if (!dialog || watch->answered || watch->idle) return;
            watch->idle = g_idle_add(
                +[](gpointer data) -> gboolean {
                    auto* watch = static_cast<DialogWatch*>(data);
                    watch->idle = 0;
                    watch->answered = true;
                    watch->answer();
                    return G_SOURCE_REMOVE;
                },
                watch);
        }),
        &watch);

    test::XPointer::typeKey(XK_p, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return watch.answered; }));
    EXPECT_EQ(shownFile, proposed);
    ASSERT_TRUE(printed);
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return std::filesystem::exists(pdf) &&
               printTestPdfText(pdf).find("these words go to paper") != std::string::npos;
    })) << pdf;
    screenshotIfAsked("print-to-file");
}
