#include "gui/library/FavoritesView.h"

#include <giomm/menu.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/popovermenu.h>

#include "core/library/BookmarkArchive.h"
#include "core/library/BookmarkEdits.h"
#include "core/library/LibraryPages.h"
#include "core/library/window/BookmarkFolderPrompt.h"
#include "core/library/window/FavoritesPageController.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/app/AppIcon.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/import/ProfileImportView.h"
#include "gui/library/LibraryHeader.h"
#include "gui/library/LibraryLayout.h"
#include "gui/page/SearchableMenu.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/sites/WebsiteIcon.h"
#include "gui/ui/ParentWindow.h"
#include "gui/ui/WidthClamp.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "gui/windows/WindowSheets.h"

namespace mirl {

namespace {

constexpr int promptFieldWidth = 228;
constexpr int promptFieldHeight = 24;

// The symbol names of the desktop's icon theme for the folder bar.
constexpr const char* starSymbol = "starred-symbolic";
constexpr const char* folderSymbol = "folder-symbolic";
constexpr const char* renameSymbol = "document-edit-symbolic";
constexpr const char* trashSymbol = "user-trash-symbolic";
constexpr const char* newFolderSymbol = "folder-new-symbolic";

Gtk::Box* labelledSymbol(const char* symbol, const std::string& text) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(symbol);
    box->append(*image);
    box->append(*Gtk::make_managed<Gtk::Label>(text));
    return box;
}

MirlBrowserWindow* nativeOf(WindowContext& state) { return dynamic_cast<MirlBrowserWindow*>(state.nativeWindow()); }

}  // namespace

void promptForBookmarkFolder(WindowContext& state, WindowLibrary& library,
                             const std::optional<Uuid>& folderID) {
    auto prompt = BookmarkFolderPrompt::make(state, library, folderID);
    auto* coordinator = state.application.coordinator;
    if (!prompt || !coordinator) return;
    auto* window = &state;
    coordinator->enqueueSheet(
        state.state(),
        [prompt = *prompt, window](std::function<void()> done) {
            auto* parent = nativeOf(*window);
            if (!parent) {
                prompt.complete(-1001, "");
                done();
                return;
            }
            auto dialog = std::make_shared<Gtk::MessageDialog>(*parent, prompt.messageText(), false,
                                                               Gtk::MessageType::OTHER, Gtk::ButtonsType::NONE, true);
            setParentWindow(*dialog, parent);
            dialog->add_css_class("mirl-folder-prompt");
            auto* field = Gtk::make_managed<Gtk::Entry>();
            field->set_text(prompt.initialText());
            field->set_placeholder_text(BookmarkFolderPrompt::placeholder);
            field->set_size_request(promptFieldWidth, promptFieldHeight);
            field->set_activates_default(true);
            field->set_halign(Gtk::Align::CENTER);
            setAccessibleLabel(*field, BookmarkFolderPrompt::placeholder);
            dialog->get_message_area()->append(*field);
            auto* save = dialog->add_button("save", BookmarkFolderPrompt::saveResponse);
            dialog->add_button("cancel", BookmarkFolderPrompt::saveResponse + 1);
            dialog->set_default_widget(*save);
            save->add_css_class("suggested-action");
            dialog->signal_response().connect([dialog, prompt, field, done](int response) mutable {
                const std::string text = field->get_text();
                dialog->hide();
                prompt.complete(response, text);
                done();
                Glib::signal_idle().connect_once([dialog] {});
                dialog.reset();
            });
            dialog->show();
            field->grab_focus();
        },
        [] {});
}

// ---- the folder bar ----

BookmarkFolderBar::BookmarkFolderBar(WindowContext& state, FavoritesPageController& controller,
                                     UserDefaults* defaults)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10), state_(state), controller_(controller), defaults_(defaults) {
    add_css_class("mirl-folder-bar");
    menuLabel_.append(*Gtk::make_managed<Gtk::Image>());
    // A long folder name shortens itself so the buttons beside it stay on the bar.
    menuTitle_.set_ellipsize(Pango::EllipsizeMode::END);
    menuTitle_.set_max_width_chars(40);
    menuLabel_.append(menuTitle_);
    menu_.set_child(menuLabel_);
    menu_.add_css_class("mirl-small-button");
    setAccessibleLabel(menu_, "folder");
    append(menu_);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    append(*spacer);
    rename_.set_child(*labelledSymbol(renameSymbol, "rename"));
    rename_.add_css_class("mirl-small-button");
    setAccessibleLabel(rename_, "rename");
    rename_.signal_clicked().connect(
        [this] { promptForBookmarkFolder(state_, controller_.library(), controller_.folderID()); });
    append(rename_);
    delete_.set_child(*labelledSymbol(trashSymbol, "delete folder"));
    delete_.add_css_class("mirl-small-button");
    delete_.set_tooltip_text("moves this folder’s bookmarks to favorites");
    setAccessibleLabel(delete_, "delete folder");
    delete_.signal_clicked().connect([this] { controller_.deleteShownFolder(); });
    append(delete_);
    newFolder_.set_child(*labelledSymbol(newFolderSymbol, "new folder"));
    newFolder_.add_css_class("mirl-small-button");
    setAccessibleLabel(newFolder_, "new folder");
    newFolder_.signal_clicked().connect(
        [this] { promptForBookmarkFolder(state_, controller_.library(), std::nullopt); });
    append(newFolder_);

    actions_ = Gio::SimpleActionGroup::create();
    actions_->add_action_with_parameter("show", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& value) {
        auto text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        controller_.showFolder(Uuid::fromString(text.raw()));
    });
    insert_action_group("folder-bar", actions_);
    refresh();
}

void BookmarkFolderBar::refresh() {
    auto label = controller_.folderLabel();
    menuTitle_.set_text(label.title);
    if (auto* image = dynamic_cast<Gtk::Image*>(menuLabel_.get_first_child()))
        image->set_from_icon_name(label.icon == MirlIcon::folder ? folderSymbol : starSymbol);
    auto model = Gio::Menu::create();
    auto top = Gio::MenuItem::create("favorites", "");
    top->set_action_and_target("folder-bar.show", Glib::Variant<Glib::ustring>::create(""));
    top->set_icon(Gio::ThemedIcon::create(starSymbol));
    model->append_item(top);
    if (const auto* profile = state_.application.profile(state_.selectedProfileID.get()); profile && profile->bookmarkFolders)
        for (const auto& folder : *profile->bookmarkFolders) {
            auto item = Gio::MenuItem::create(folder.name, "");
            item->set_action_and_target("folder-bar.show", Glib::Variant<Glib::ustring>::create(folder.id.toString()));
            item->set_icon(Gio::ThemedIcon::create(folderSymbol));
            model->append_item(item);
        }
    menu_.set_menu_model(model);
    const bool folder = controller_.folderID().has_value();
    rename_.set_visible(folder);
    delete_.set_visible(folder);
}

// ---- the page ----

FavoritesView::FavoritesView(WindowContext& state, WindowLibrary& library, UserDefaults* defaults)
    : state_(state), defaults_(defaults) {
    installLibraryStyles();
    add_css_class("mirl-library-page");
    set_name("bookmarks-page");
    controller_ = std::make_unique<FavoritesPageController>(state, library);
    header_ = std::make_unique<LibraryHeader>("bookmarks", MirlIcon::favorite, defaults);
    append(*header_);
    bar_ = std::make_unique<BookmarkFolderBar>(state, *controller_, defaults);
    append(*bar_);

    count_.add_css_class("mirl-library-caption");
    count_.add_css_class("mirl-secondary");
    countRow_.append(count_);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    countRow_.append(*spacer);
    add_.set_label("add website…");
    add_.add_css_class("mirl-small-button");
    setAccessibleLabel(add_, "add website…");
    add_.signal_clicked().connect([this] { controller_->addWebsite(); });
    countRow_.append(add_);
    auto* countClamp = Gtk::make_managed<WidthClamp>(countRow_, libraryColumnWidth, libraryColumnPadding);
    countClamp->set_margin_top(12);
    append(*countClamp);
    holdsMembers(*countClamp);

    empty_ = std::make_unique<LibraryEmptyState>(MirlIcon::favorite, "no bookmarks",
                                                 "add a website here or press Ctrl+D on a page.", defaults);
    column_.append(*empty_);
    column_.append(rows_);
    import_.set_label("import bookmarks…");
    import_.add_css_class("mirl-small-button");
    setAccessibleLabel(import_, "import bookmarks…");
    import_.signal_clicked().connect([this] { chooseImportFile(); });
    fileRow_.append(import_);
    export_.set_label("export json…");
    export_.add_css_class("mirl-small-button");
    setAccessibleLabel(export_, "export json…");
    export_.signal_clicked().connect([this] { chooseExportFile(); });
    fileRow_.set_margin_top(8);
    fileRow_.append(export_);
    column_.append(fileRow_);
    column_.set_margin_top(28);
    column_.set_margin_bottom(28);
    scroller_.set_child(*Gtk::make_managed<WidthClamp>(column_, libraryColumnWidth, libraryColumnPadding));
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    append(scroller_);

    connections_.push_back(controller_->changed.connect([this] { refresh(); }));
    connections_.push_back(state_.application.profiles.changed().connect([this] { refresh(); }));
    connections_.push_back(state_.selectedProfileID.changed().connect([this] { refresh(); }));
    refresh();
}

FavoritesView::~FavoritesView() {
    tearDown({.work = [this] { lifetime_.end(); }});
}

void FavoritesView::refresh() {
    bar_->refresh();
    count_.set_text(controller_->countText());
    fileRow_.set_visible(controller_->showsFileRow());
    rebuildRows();
    if (controller_->pendingDeletion() && !confirming_) confirmDeletion();
}

void FavoritesView::rebuildRows() {
    auto favorites = controller_->visibleFavorites();
    std::vector<BookmarkFolder> folders;
    if (const auto* profile = state_.application.profile(state_.selectedProfileID.get()); profile && profile->bookmarkFolders)
        folders = *profile->bookmarkFolders;
    empty_->set_visible(favorites.empty());
    if (favorites == shownFavorites_ && folders == shownFolders_) return;
    shownFavorites_ = favorites;
    shownFolders_ = folders;
    while (auto* child = rows_.get_first_child()) rows_.remove(*child);
    shownRows_.clear();
    for (const auto& favorite : favorites) {
        auto* row = makeRow(favorite);
        rows_.append(*row);
        shownRows_.emplace_back(favorite.id, row);
    }
}

Gtk::Widget* FavoritesView::row(const Uuid& bookmarkID) {
    for (const auto& [id, widget] : shownRows_)
        if (id == bookmarkID) return widget;
    return nullptr;
}

Gtk::Widget* FavoritesView::makeRow(const Favorite& favorite) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    row->add_css_class("mirl-bookmark-row");
    if (auto* favicons = state_.application.siteIcons()) {
        auto* icon = Gtk::make_managed<WebsiteIcon>(*favicons, state_, 16, WebsiteIconPlace::listRow);
        icon->setAddress(Url::parse(favorite.address));
        row->append(*icon);
    } else {
        row->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::globe, 14, std::nullopt, false, defaults_));
    }
    auto* open = Gtk::make_managed<Gtk::Button>();
    open->add_css_class("mirl-bookmark-open");
    open->set_hexpand(true);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    auto* title = Gtk::make_managed<Gtk::Label>(titleWithoutScheme(favorite.title));
    title->add_css_class("mirl-bookmark-title");
    title->set_xalign(0);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    texts->append(*title);
    auto* address = Gtk::make_managed<Gtk::Label>(bookmarkDisplayAddress(favorite));
    address->add_css_class("mirl-bookmark-address");
    address->add_css_class("mirl-secondary");
    address->set_xalign(0);
    address->set_ellipsize(Pango::EllipsizeMode::END);
    texts->append(*address);
    open->set_child(*texts);
    setAccessibleLabel(*open, titleWithoutScheme(favorite.title));
    open->signal_clicked().connect([this, id = favorite.id] { controller_->open(id); });
    row->append(*open);
    auto* trash = Gtk::make_managed<IconButton>(MirlIcon::trash, "remove favorite", 16,
                                                [this, id = favorite.id] { controller_->removeFavorite(id); }, defaults_);
    trash->set_valign(Gtk::Align::CENTER);
    row->append(*trash);

    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action_with_parameter("move", Glib::VARIANT_TYPE_STRING,
                                       [this, id = favorite.id](const Glib::VariantBase& value) {
                                           auto text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
                                           controller_->moveBookmark(id, Uuid::fromString(text.raw()));
                                       });
    actions->add_action("delete", [this, favorite] { controller_->requestDeletion(favorite); });
    row->insert_action_group("bookmark", actions);
    auto menuModel = Gio::Menu::create();
    auto folders = Gio::Menu::create();
    auto top = Gio::MenuItem::create("favorites", "");
    top->set_action_and_target("bookmark.move", Glib::Variant<Glib::ustring>::create(""));
    top->set_icon(Gio::ThemedIcon::create(starSymbol));
    folders->append_item(top);
    for (const auto& folder : shownFolders_) {
        auto item = Gio::MenuItem::create(folder.name, "");
        item->set_action_and_target("bookmark.move", Glib::Variant<Glib::ustring>::create(folder.id.toString()));
        item->set_icon(Gio::ThemedIcon::create(folderSymbol));
        folders->append_item(item);
    }
    menuModel->append_submenu("move to folder", folders);
    auto remove = Gio::MenuItem::create("delete bookmark", "bookmark.delete");
    remove->set_icon(Gio::ThemedIcon::create(trashSymbol));
    menuModel->append_item(remove);
    auto* menu = Gtk::make_managed<Gtk::PopoverMenu>(menuModel);
    menu->set_parent(*row);
    menu->set_has_arrow(false);
    // The box unparents the menu with its other children when it goes; a handler of its destroy
    // signal would meet the menu already gone.
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    click->signal_pressed().connect([this, menu, actions](int, double x, double y) {
        menu->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
        attachMenuSearch(menu->gobj(), MenuTrigger::secondaryClick,
                         state_.application.preferences().effectiveSearchableContextMenus(),
                         actionsEnabledIn(G_ACTION_GROUP(actions->gobj())));
        menu->popup();
    });
    row->add_controller(click);
    return row;
}

void FavoritesView::exportTo(const std::filesystem::path& file) { controller_->exportBookmarks(file); }

void FavoritesView::chooseExportFile() {
    auto* parent = nativeOf(state_);
    auto chooser = Gtk::FileChooserNative::create("export json…", Gtk::FileChooser::Action::SAVE, "save", "cancel");
    if (parent) chooser->set_transient_for(*parent);
    chooser->set_modal(true);
    chooser->set_current_name(BookmarkArchive::proposedFileName);
    auto filter = Gtk::FileFilter::create();
    filter->set_name("JSON");
    filter->add_mime_type("application/json");
    filter->add_pattern("*.json");
    chooser->add_filter(filter);
    auto alive = lifetime_.weak();
    chooser->signal_response().connect([this, alive, chooser](int response) {
        if (Lifetime<FavoritesView>::get(alive) && response == static_cast<int>(Gtk::ResponseType::ACCEPT))
            if (auto file = chooser->get_file()) exportTo(file->get_path());
        chooser->hide();
    });
    chooser->show();
}

void FavoritesView::chooseImportFile() {
    auto* parent = nativeOf(state_);
    auto chooser = Gtk::FileChooserNative::create("choose bookmarks to review before importing.",
                                                  Gtk::FileChooser::Action::OPEN, "review", "cancel");
    if (parent) chooser->set_transient_for(*parent);
    chooser->set_modal(true);
    auto filter = Gtk::FileFilter::create();
    filter->set_name("JSON or HTML");
    for (const char* type : {"application/json", "text/html"}) filter->add_mime_type(type);
    for (const char* pattern : {"*.json", "*.html", "*.htm"}) filter->add_pattern(pattern);
    chooser->add_filter(filter);
    const Uuid profileID = state_.selectedProfileID.get();
    auto alive = lifetime_.weak();
    chooser->signal_response().connect([this, alive, chooser, profileID](int response) {
        chooser->hide();
        if (!Lifetime<FavoritesView>::get(alive) || response != static_cast<int>(Gtk::ResponseType::ACCEPT))
            return;
        auto file = chooser->get_file();
        if (!file || state_.selectedProfileID.get() != profileID) return;
        controller_->importBookmarks(file->get_path(), [alive](ProfileImportPreview preview) {
            if (auto* view = Lifetime<FavoritesView>::get(alive)) view->reviewImport(std::move(preview));
        });
    });
    chooser->show();
}

void FavoritesView::reviewImport(ProfileImportPreview preview) {
    if (importSheet_) importSheet_->hide();
    importSheet_ = std::make_unique<ProfileImportView>(
        nativeOf(state_), state_.state(), desktopImportServices(state_.state()), std::move(preview), false);
    importSheet_->closed = [this] {
        // Freed on a later turn: the sheet is still inside its own handler.
        auto done = std::shared_ptr<ProfileImportView>(importSheet_.release());
        Glib::signal_idle().connect_once([done] {});
    };
    importSheet_->present();
}

void FavoritesView::confirmDeletion() {
    const auto& pending = controller_->pendingDeletion();
    auto* coordinator = state_.application.coordinator;
    if (!pending || !coordinator) return;
    confirming_ = true;
    DestructiveAlert::AlertTexts texts;
    texts.message = "delete bookmark?";
    texts.informativeText = controller_->deletionMessage();
    texts.buttons = {"delete bookmark", "cancel"};
    texts.destructiveButton = 0;
    texts.cancelButton = 1;
    auto alive = lifetime_.weak();
    auto answered = [this, alive](int response) {
        if (!Lifetime<FavoritesView>::get(alive)) return;
        confirming_ = false;
        if (response == 1000)
            controller_->deleteConfirmedBookmark();
        else
            controller_->cancelDeletion();
    };
    presentDestructiveAlert(*coordinator, state_, std::move(texts), answered);
}

}  // namespace mirl
