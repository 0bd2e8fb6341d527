/*
 * Builds one row for a download and brings its parts up to date whenever the item reports a
 * change. The constructor makes the name line, the controls and the menu actions first, then
 * subscribes to the item and calls update(), which uses all of them. update() sets the name,
 * switches between a progress bar and a status label, refreshes controls and menu, and last turns
 * the width of the controls into a margin for the texts. The name is drawn by a nested widget with
 * Pango and Cairo.
 */
#include "gui/sidebar/TrayDownloadRow.h"

#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>
#include <pango/pangocairo.h>
#include <pangomm/layout.h>

#include <cmath>

#include "core/downloads/DownloadItem.h"
#include "core/downloads/DownloadManager.h"
#include "core/sidebar/TrayContent.h"
#include "core/windows/ApplicationState.h"
#include "gui/downloads/DownloadControls.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/StruckText.h"

namespace mirl {

// One line of text that fades out over the last 22 % of its width, so a long name runs out
// softly before the controls instead of being cut.
class TrayDownloadRow::FadingText : public Gtk::Widget {
public:
    explicit FadingText(double size) : size_(size) {
        set_hexpand(true);
    }

    // update() calls this on each change of the item, progress included, so equal values return
    // early and cost no new resize.
    void set(const std::string& text, bool struck) {
        if (text == text_ && struck == struck_) return;
        text_ = text;
        struck_ = struck;
        set_tooltip_text(text);
        // The natural width follows the text, so the parent has to measure again; this also brings
        // the redraw that a change of `struck` alone needs.
        queue_resize();
    }
    const std::string& text() const { return text_; }
    bool struck() const { return struck_; }

protected:
    // Made afresh for each measure and each draw, so it follows the present text and the widget's
    // present font. An absolute size is given in Pango units: 11 pixels become 11 * 1024 = 11264.
    Glib::RefPtr<Pango::Layout> layout() {
        auto layout = create_pango_layout(text_);
        Pango::FontDescription font = get_pango_context()->get_font_description();
        font.set_absolute_size(size_ * PANGO_SCALE);
        layout->set_font_description(font);
        return layout;
    }
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        auto layout = const_cast<FadingText*>(this)->layout();
        int width = 0, height = 0;
        layout->get_pixel_size(width, height);
        // A minimum width of 0 lets the row become narrower than its name; the height always asks
        // for the full line.
        minimum = orientation == Gtk::Orientation::HORIZONTAL ? 0 : height;
        natural = orientation == Gtk::Orientation::HORIZONTAL ? width : height;
        minimumBaseline = naturalBaseline = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const int width = get_width(), height = get_height();
        if (width <= 0 || height <= 0) return;
        auto layout = this->layout();
        const Gdk::RGBA color = get_style_context()->get_color();
        auto cr = snapshot->append_cairo(Gdk::Rectangle(0, 0, width, height));
        cairo_t* c = cr->cobj();
        // Text and strike line are collected in one group, so that the mask below fades both
        // together.
        cairo_push_group(c);
        cairo_set_source_rgba(c, color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
        int textWidth = 0, textHeight = 0;
        layout->get_pixel_size(textWidth, textHeight);
        const double top = (height - textHeight) / 2.0;
        cairo_move_to(c, 0, top);
        pango_cairo_show_layout(c, layout->gobj());
        if (const auto line = struck_ ? strikeLine(layout) : std::nullopt) {
            cairo_rectangle(c, line->get_x(), std::round(top) + line->get_y(), line->get_width(), line->get_height());
            cairo_fill(c);
        }
        cairo_pop_group_to_source(c);
        cairo_pattern_t* fade = cairo_pattern_create_linear(0, 0, width, 0);
        cairo_pattern_add_color_stop_rgba(fade, 0, 1, 1, 1, 1);
        // The stops are fractions of the widget, not of the text: at a width of 200 the name is
        // opaque up to 156 and gone at 200, while a name only 100 pixels long shows no fade.
        cairo_pattern_add_color_stop_rgba(fade, 0.78, 1, 1, 1, 1);
        cairo_pattern_add_color_stop_rgba(fade, 1, 1, 1, 1, 0);
        cairo_mask(c, fade);
        cairo_pattern_destroy(fade);
    }

private:
    double size_;
    std::string text_;
    bool struck_ = false;
};

TrayDownloadRow::TrayDownloadRow(DownloadManager& manager, WindowContext& window,
                                 std::shared_ptr<DownloadItem> item)
    : manager_(manager),
      window_(window),
      item_(std::move(item)),
      stack_(Gtk::Orientation::HORIZONTAL, 6),
      column_(Gtk::Orientation::VERTICAL, 2) {
    add_css_class("mirl-tray-download");
    set_size_request(-1, 38);
    set_margin_start(4);
    set_margin_end(4);
    stack_.set_valign(Gtk::Align::CENTER);
    stack_.append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::download, 16));
    column_.set_hexpand(true);
    column_.set_halign(Gtk::Align::FILL);
    column_.set_valign(Gtk::Align::CENTER);
    name_ = Gtk::make_managed<FadingText>(11);
    name_->add_css_class("mirl-tray-row-title");
    column_.append(*name_);
    stack_.append(column_);
    set_child(stack_);
    controls_ = Gtk::make_managed<DownloadControls>(manager_, item_, &window_);
    controls_->set_halign(Gtk::Align::END);
    add_overlay(*controls_);
    actions_ = std::make_unique<DownloadActions>(*this, manager_, item_, &window_);

    auto click = Gtk::GestureClick::create();
    click->set_button(3);
    click->signal_pressed().connect([this](int, double x, double y) { openMenu(x, y); });
    add_controller(click);
    observer_ = item_->changed.connect([this] { update(); });
    update();
}

// The item is shared and can outlive the row, so its signal must not keep a handler that points
// here.
TrayDownloadRow::~TrayDownloadRow() { observer_.disconnect(); }

Gtk::Widget& TrayDownloadRow::name() { return *name_; }

bool TrayDownloadRow::nameStruck() const { return name_->struck(); }

const std::vector<IconButton*>& TrayDownloadRow::controls() const { return controls_->buttons(); }

Glib::RefPtr<Gio::Menu> TrayDownloadRow::menuModel() const { return actions_->model(); }

void TrayDownloadRow::update() {
    const DownloadItem& item = *item_;
    if (item.name != labelled_) {
        labelled_ = item.name;
        setAccessibleLabel(*this, item.name);
    }
    name_->set(item.name, item.fileMissing);
    const auto status = trayDownloadStatus(item);
    if (status.progress) {
        // The column holds either the bar or the label. Both are managed, so removing one destroys
        // it; clearing its pointer makes the accessor return null and lets the next switch build a
        // new one.
        if (status_) column_.remove(*status_);
        status_ = nullptr;
        if (!progress_) {
            progress_ = Gtk::make_managed<Gtk::ProgressBar>();
            progress_->add_css_class("mirl-tray-progress");
            progress_->set_valign(Gtk::Align::CENTER);
            column_.append(*progress_);
        }
        progress_->set_fraction(*status.progress);
        progress_->set_tooltip_text(trayDownloadHelp(item).value_or(""));
    } else {
        if (progress_) column_.remove(*progress_);
        progress_ = nullptr;
        if (!status_) {
            status_ = Gtk::make_managed<Gtk::Label>();
            status_->add_css_class("mirl-tray-row-subtitle");
            status_->set_xalign(0);
            status_->set_ellipsize(Pango::EllipsizeMode::END);
            status_->set_single_line_mode(true);
            column_.append(*status_);
        }
        status_->set_text(status.text);
    }
    controls_->refresh();
    actions_->refresh();
    // The texts keep clear of the controls, however many there are.
    int minimum = 0, natural = 0, baseline = 0;
    // An overlay child takes no width from stack_, so the natural width of the controls has to be
    // passed on as a margin. It is measured after refresh(), so that it belongs to the present
    // buttons; the baselines go unused.
    controls_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    if (natural != controlsWidth_) {
        controlsWidth_ = natural;
        // A width that changes to 56 gives a margin of 60, which leaves 4 pixels between texts and
        // controls.
        stack_.set_margin_end(controlsWidth_ + 4);
    }
}

void TrayDownloadRow::openMenu(double x, double y) { actions_->open(x, y); }

void TrayDownloadRow::perform(DownloadAction action) { actions_->perform(action); }

}  // namespace mirl
