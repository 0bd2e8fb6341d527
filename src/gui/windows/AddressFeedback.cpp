#include "gui/windows/AddressFeedback.h"

#include "core/sites/MirlIcon.h"
#include "core/windows/BrowserFeedback.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

AddressFeedback::AddressFeedback(BrowserFeedback& feedback, Gtk::Widget& content, std::function<void()> activate,
                                 double horizontalInset, bool includesFloatingNotices)
    : feedback_(feedback),
      activate_(std::move(activate)),
      includesFloating_(includesFloatingNotices),
      row_(Gtk::Orientation::HORIZONTAL, 6),
      mainFace_(Gtk::Orientation::HORIZONTAL, 8) {
    installContentStyles();
    set_hhomogeneous(false);
    set_vhomogeneous(true);
    add(content, "content");
    row_.add_css_class("mirl-notice-row");
    int inset = static_cast<int>(horizontalInset);
    mainFace_.set_margin_start(inset);
    text_.set_ellipsize(Pango::EllipsizeMode::END);
    text_.set_xalign(0);
    text_.set_hexpand(true);
    actionTitle_.add_css_class("mirl-notice-action");
    mainFace_.append(text_);
    mainFace_.append(actionTitle_);
    main_.set_child(mainFace_);
    main_.add_css_class("mirl-plain-button");
    main_.set_hexpand(true);
    main_.signal_clicked().connect([this] {
        if (!shownHasAction_) {
            if (activate_) activate_();
            return;
        }
        feedback_.performAction();
    });
    auto* close = Gtk::make_managed<TarnveldIcon>(MirlIcon::close, 10);
    dismiss_.set_child(*close);
    dismiss_.add_css_class("mirl-plain-button");
    dismiss_.set_margin_end(inset);
    setAccessibleLabel(dismiss_, "dismiss notification");
    dismiss_.signal_clicked().connect([this] { feedback_.dismiss(); });
    row_.append(main_);
    row_.append(dismiss_);
    add(row_, "notice");
    set_visible_child("content");
    observer_ = feedback_.notice.changed().connect([this] { update(false); });
    update(false);
}

AddressFeedback::~AddressFeedback() { observer_.disconnect(); }

bool AddressFeedback::showsNotice() const { return get_visible_child_name() == "notice"; }

void AddressFeedback::update(bool reduceMotion) {
    const auto& notice = feedback_.notice.get();
    bool visible = notice && (includesFloating_ || isAddressFieldNotice(*notice));
    set_transition_type(reduceMotion ? Gtk::StackTransitionType::CROSSFADE : Gtk::StackTransitionType::SLIDE_DOWN);
    set_transition_duration(reduceMotion ? 100 : 180);
    if (!visible) {
        shownID_.reset();
        set_visible_child("content");
        return;
    }
    auto icon = mirlIconFromRawValue(notice->icon).value_or(MirlIcon::info);
    if (!icon_ || icon_->icon() != icon) {
        if (icon_) mainFace_.remove(*icon_);
        icon_ = std::make_unique<TarnveldIcon>(icon, 12);
        mainFace_.prepend(*icon_);
    }
    text_.set_text(notice->text);
    shownHasAction_ = static_cast<bool>(notice->action);
    bool titled = notice->actionTitle && notice->action;
    actionTitle_.set_visible(titled);
    if (titled) actionTitle_.set_text(*notice->actionTitle);
    dismiss_.set_visible(!isAddressFieldNotice(*notice));
    setAccessibleLabel(main_, notice->text + (titled ? ", " + *notice->actionTitle : ", address bar"));
    shownID_ = notice->id;
    set_visible_child("notice");
}

}  // namespace mirl
