#pragma once

#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <string>

#include "core/start/StartPageSnapshot.h"

namespace mirl {

class StartPage;
class StartWidgetCard;

// The grid row: one card per placement of the displayed layout, put at its frame when the row
// is allocated, with the placement grid drawn behind the cards in edit mode. Cards stay while
// their widget's size stays; edit mode changes their chrome and content in place.
class StartWidgetGrid : public Gtk::Widget {
public:
    explicit StartWidgetGrid(StartPage& page);
    ~StartWidgetGrid() override;

    void refresh();
    StartWidgetCard* card(const std::string& id) const;
    std::vector<std::string> cardIDs() const;
    // The inputs of the last allocation (or of the natural width before one).
    const StartPageInputs& inputs() const { return inputs_; }
    bool drawsPlacementGrid() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void reconcile();
    // Puts every card at its frame.
    void allocateCards();

    StartPage& page_;
    StartPageInputs inputs_;
    double width_ = 760;
    struct Entry {
        std::unique_ptr<StartWidgetCard> card;
        StartWidgetSize size;
    };
    std::map<std::string, Entry> cards_;
    // The edit mode the cards were last laid out in.
    bool laidOutEditing_ = false;
};

}  // namespace mirl
