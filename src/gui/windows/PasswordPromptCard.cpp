#include "gui/windows/PasswordPromptCard.h"

#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/KitStyles.h"

namespace mirl {

namespace {

void twoLines(Gtk::Label& label) {
    label.set_xalign(0);
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.set_lines(2);
    label.set_ellipsize(Pango::EllipsizeMode::END);
    label.set_max_width_chars(1);
    label.set_hexpand(true);
}

}  // namespace

PasswordPromptCard::PasswordPromptCard(std::unique_ptr<PasswordSavePrompt> prompt)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 13), prompt_(std::move(prompt)) {
    installKitStyles();
    set_name("mirl-password-prompt");
    add_css_class("mirl-password-prompt");
    set_halign(Gtk::Align::END);
    set_valign(Gtk::Align::START);
    set_size_request(292 + 32, -1);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::key, 18));
    title_.add_css_class("mirl-password-prompt-title");
    title_.set_xalign(0);
    title_.set_hexpand(true);
    header->append(title_);
    dismiss_.set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::close, 16));
    dismiss_.set_has_frame(false);
    setAccessibleLabel(dismiss_, "dismiss password save");
    dismiss_.set_tooltip_text("dismiss password save");
    dismiss_.signal_clicked().connect([this] { prompt_->dismiss(); });
    header->append(dismiss_);
    append(*header);

    auto* account = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    username_.add_css_class("mirl-password-prompt-user");
    username_.set_text(prompt_->offer().username);
    twoLines(username_);
    origin_.add_css_class("mirl-password-prompt-detail");
    origin_.set_text(prompt_->offer().origin);
    twoLines(origin_);
    account->append(username_);
    account->append(origin_);
    append(*account);

    storage_.add_css_class("mirl-password-prompt-detail");
    storage_.set_xalign(0);
    storage_.set_wrap(true);
    storage_.set_max_width_chars(1);
    storage_.set_text(prompt_->storageSentence());
    append(storage_);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    notNow_.signal_clicked().connect([this] { prompt_->dismiss(); });
    buttons->append(notNow_);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    buttons->append(*spacer);
    primary_.add_css_class("suggested-action");
    primary_.signal_clicked().connect([this] { prompt_->save(); });
    buttons->append(primary_);
    append(*buttons);

    never_.set_has_frame(false);
    never_.add_css_class("mirl-password-prompt-detail");
    never_.set_halign(Gtk::Align::START);
    never_.signal_clicked().connect([this] { prompt_->neverForThisWebsite(); });
    append(never_);

    changed_ = prompt_->saving.changed().connect([this] { update(); });
    replacingChanged_ = prompt_->replacing.changed().connect([this] { update(); });
    update();
    prompt_->appear();
}

PasswordPromptCard::~PasswordPromptCard() {
    changed_.disconnect();
    replacingChanged_.disconnect();
}

void PasswordPromptCard::update() {
    title_.set_text(prompt_->title());
    primary_.set_label(prompt_->primaryTitle());
    const bool idle = !prompt_->saving.get();
    notNow_.set_sensitive(idle);
    primary_.set_sensitive(idle);
    never_.set_sensitive(idle);
}

}  // namespace mirl
