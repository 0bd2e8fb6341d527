/*
 * Shows one download as a card and keeps it in step with its item. The constructor builds the
 * labels, the bar, the controls and the menu actions, then connects the item's changed signal to
 * update(), which sets texts and visibility afresh from the item. The row shares ownership of the
 * item but only refers to the manager, which must outlive it.
 */
#include "gui/downloads/DownloadRow.h"

#include <gtkmm/gestureclick.h>

#include "core/downloads/DownloadControls.h"
#include "core/downloads/DownloadItem.h"
#include "core/downloads/DownloadManager.h"
#include "gui/downloads/DownloadControls.h"
#include "gui/downloads/DownloadStyles.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

DownloadRow::DownloadRow(std::shared_ptr<DownloadItem> item, DownloadManager& manager, WindowContext* window,
                         bool detailed)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10), item_(std::move(item)), manager_(manager), detailed_(detailed) {
    installDownloadStyles();
    add_css_class("mirl-download-card");
    auto* icon = Gtk::make_managed<TarnveldIcon>(MirlIcon::download, 22);
    icon->set_valign(Gtk::Align::CENTER);
    append(*icon);

    column_.set_hexpand(true);
    column_.set_valign(Gtk::Align::CENTER);
    name_.add_css_class("mirl-download-name");
    name_.set_xalign(0);
    name_.set_single_line_mode(true);
    name_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    column_.append(name_);
    status_.add_css_class("mirl-download-detail");
    status_.set_xalign(0);
    column_.append(status_);
    progress_.add_css_class("mirl-download-progress");
    progress_.set_halign(Gtk::Align::START);
    progress_.set_size_request(300, -1);
    column_.append(progress_);
    for (auto* line : {&size_, &time_}) {
        line->add_css_class("mirl-download-detail");
        line->add_css_class("mirl-tabular-digits");
        line->set_xalign(0);
        line->set_wrap(true);
        column_.append(*line);
    }
    append(column_);

    controls_ = Gtk::make_managed<DownloadControls>(manager_, item_, window);
    append(*controls_);
    actions_ = std::make_unique<DownloadActions>(*this, manager_, item_, window);
    auto click = Gtk::GestureClick::create();
    click->set_button(3);
    click->signal_pressed().connect([this](int, double x, double y) { actions_->open(x, y); });
    add_controller(click);
    // Connected once controls_ and actions_ exist, since update() refreshes both without a null
    // check.
    observer_ = item_->changed.connect([this] { update(); });
    update();
}

// The item is shared and can outlive the row, while the slot holds a plain this.
DownloadRow::~DownloadRow() { observer_.disconnect(); }

void DownloadRow::update() {
    const DownloadItem& item = *item_;
    setAccessibleLabel(*this, item.name);
    name_.set_text(item.name);
    name_.set_tooltip_text(item.name);
    name_.setStruck(item.fileMissing);

    // One status element: why it stopped, whether the saved file is there, or how far it got.
    const bool textual = item.error || item.finished;
    status_.set_visible(textual);
    progress_.set_visible(!textual);
    // An error wins over finished: an item with both shows the error's text.
    if (item.error)
        status_.set_text(*item.error);
    else if (item.finished)
        status_.set_text(item.statusText());
    if (!textual) {
        // With no known total there is no fraction to show, so the bar moves one pulse for each
        // update instead.
        if (item.statistics.totalBytes)
            progress_.set_fraction(item.fraction);
        else
            progress_.pulse();
    }
    size_.set_visible(detailed_);
    auto times = downloadTimeText(item);
    // Without a time text the label is hidden and keeps its old text, which is replaced before it
    // shows again.
    time_.set_visible(detailed_ && times.has_value());
    if (detailed_) {
        size_.set_text(downloadSizeText(item));
        if (times) time_.set_text(*times);
    }
    controls_->refresh();
    actions_->refresh();
}

}  // namespace mirl
