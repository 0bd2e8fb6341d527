#pragma once

#include <giomm/menu.h>
#include <giomm/menumodel.h>
#include <glibmm/refptr.h>

#include <functional>

#include "core/base/GLibHandle.h"

namespace mirl {

// A menu model that shows what a plain menu holds, with that menu filled only when something
// reads the model: a menu of many entries, whose titles cost measuring, is made when the toolkit
// builds the menu for showing, not each time what it lists changes while nobody looks.
class DemandMenuModel {
public:
    DemandMenuModel();
    ~DemandMenuModel();
    DemandMenuModel(const DemandMenuModel&) = delete;
    DemandMenuModel& operator=(const DemandMenuModel&) = delete;

    // What menus link to.
    Glib::RefPtr<Gio::MenuModel> model() const;
    // What the model shows; a fill writes here.
    const Glib::RefPtr<Gio::Menu>& contents() const { return contents_; }
    // Something follows the model's changes now (a built menu, a remote reader): a change then
    // has to be made at once.
    bool watched() const;
    // `fill` runs before the model's next read, once; a later request takes its place. Changes
    // it makes to `contents()` are not announced: nothing was watching, and the reader that
    // asked sees them in its answer. An empty one withdraws the request.
    void fillOnRead(std::function<void()> fill);
    bool fillPending() const;

private:
    GObjectRef<GObject> object_;
    Glib::RefPtr<Gio::Menu> contents_;
};

}  // namespace mirl
