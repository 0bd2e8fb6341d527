#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

#include "core/icons/MirlIcon.h"
#include "core/model/StartWidgetSize.h"
#include "core/start/StartWidgetEditing.h"
#include "core/start/StartWidgetKind.h"

namespace mirl {

class StartPage;

// The content of one widget card. A card keeps its content while the widget's size stays, and
// across edit mode where the content follows it in place; every other change of the page reaches
// it through `refresh`, so a note being typed keeps its editor and its focus.
class StartWidgetView : public Gtk::Box {
public:
    StartWidgetView();
    virtual void refresh() {}
    // Follows the page's edit mode in place; false when the content must be made again for it.
    virtual bool followEditing(bool) { return false; }
};

// Builds the content of a widget kind; a kind with no builder shows its stand-in (its symbol and
// title). The one place where each kind's view is plugged in.
using StartWidgetViewBuilder = std::function<std::unique_ptr<StartWidgetView>(
    StartPage& page, const std::string& id, StartWidgetSize size)>;
void setStartWidgetViewBuilder(StartWidgetContent content, StartWidgetViewBuilder builder);
// The program's icon for a kind's symbol.
MirlIcon startWidgetIcon(StartWidgetKind kind);
std::unique_ptr<StartWidgetView> makeStartWidgetContent(StartPage& page, const std::string& id,
                                                        StartWidgetSize size);

}  // namespace mirl
