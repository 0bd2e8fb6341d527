/*
 * Serves menu reads from an inner GMenu, running a stored callback first if one is pending. Count,
 * attribute and link reads all go through filledContents, so whichever comes first triggers the
 * fill. Changes to the inner menu are passed on as changes of the outer model, except while
 * quietFills is above zero. The C++ class and outside menus share the GObject by reference count,
 * and the signal handler between the two models lasts until finalize.
 */
#include "gui/ui/DemandMenuModel.h"

#include <gio/gio.h>

#include <memory>
#include <utility>

namespace mirl {

namespace {

struct MirlDemandMenu {
    GMenuModel parent;
    GMenuModel* contents;
    gulong forwarding;
    // Owned here, null when no fill is pending. A pointer, because GObject allocates the instance
    // without running C++ constructors.
    std::function<void()>* fill;
};

struct MirlDemandMenuClass {
    GMenuModelClass parent;
};

GType mirl_demand_menu_get_type();
G_DEFINE_TYPE(MirlDemandMenu, mirl_demand_menu, G_TYPE_MENU_MODEL)

// While a fill runs for a read, no change is announced: nothing watched the models it fills.
int quietFills = 0;

MirlDemandMenu* demandMenu(GMenuModel* model) { return reinterpret_cast<MirlDemandMenu*>(model); }

GMenuModel* filledContents(GMenuModel* model) {
    auto* menu = demandMenu(model);
    if (menu->fill) {
        // Taken first: the fill may read this model, or fill its siblings that share it.
        std::unique_ptr<std::function<void()>> fill(std::exchange(menu->fill, nullptr));
        // A count rather than a flag, since a fill may read another such model: going 1, 2, 1
        // keeps the outer fill quiet.
        ++quietFills;
        (*fill)();
        --quietFills;
    }
    return menu->contents;
}

gboolean isMutable(GMenuModel*) { return TRUE; }

gint itemCount(GMenuModel* model) { return g_menu_model_get_n_items(filledContents(model)); }

void itemAttributes(GMenuModel* model, gint position, GHashTable** table) {
    GMenuModel* contents = filledContents(model);
    G_MENU_MODEL_GET_CLASS(contents)->get_item_attributes(contents, position, table);
}

void itemLinks(GMenuModel* model, gint position, GHashTable** table) {
    GMenuModel* contents = filledContents(model);
    G_MENU_MODEL_GET_CLASS(contents)->get_item_links(contents, position, table);
}

void contentsChanged(GMenuModel*, gint position, gint removed, gint added, gpointer model) {
    if (quietFills == 0) g_menu_model_items_changed(G_MENU_MODEL(model), position, removed, added);
}

void finalize(GObject* object) {
    auto* menu = demandMenu(G_MENU_MODEL(object));
    // The C++ wrapper may keep the inner menu alive past this object, so the handler, which
    // carries a plain pointer to it, must go first.
    g_signal_handler_disconnect(menu->contents, menu->forwarding);
    g_object_unref(menu->contents);
    delete menu->fill;
    G_OBJECT_CLASS(mirl_demand_menu_parent_class)->finalize(object);
}

void mirl_demand_menu_init(MirlDemandMenu* menu) {
    menu->contents = G_MENU_MODEL(g_menu_new());
    menu->fill = nullptr;
    menu->forwarding = g_signal_connect(menu->contents, "items-changed", G_CALLBACK(contentsChanged), menu);
}

void mirl_demand_menu_class_init(MirlDemandMenuClass* type) {
    G_OBJECT_CLASS(type)->finalize = finalize;
    auto* model = G_MENU_MODEL_CLASS(type);
    model->is_mutable = isMutable;
    model->get_n_items = itemCount;
    model->get_item_attributes = itemAttributes;
    model->get_item_links = itemLinks;
}

}  // namespace

// `object_` must stay declared before `contents_`, whose initializer reads the inner menu out of
// it; `true` takes a reference beside the instance's own.
DemandMenuModel::DemandMenuModel()
    : object_(GObjectRef<GObject>::adopt(G_OBJECT(g_object_new(mirl_demand_menu_get_type(), nullptr)))),
      contents_(Glib::wrap(G_MENU(demandMenu(G_MENU_MODEL(object_.get()))->contents), true)) {}

DemandMenuModel::~DemandMenuModel() {
    // Menus may hold the model longer than its owner: what it shows stays, and no fill is left
    // that would reach back.
    auto* menu = demandMenu(G_MENU_MODEL(object_.get()));
    delete std::exchange(menu->fill, nullptr);
}

Glib::RefPtr<Gio::MenuModel> DemandMenuModel::model() const {
    return Glib::wrap(G_MENU_MODEL(object_.get()), true);
}

bool DemandMenuModel::watched() const {
    static const guint itemsChanged = g_signal_lookup("items-changed", G_TYPE_MENU_MODEL);
    return g_signal_has_handler_pending(object_.get(), itemsChanged, 0, FALSE);
}

void DemandMenuModel::fillOnRead(std::function<void()> fill) {
    auto* menu = demandMenu(G_MENU_MODEL(object_.get()));
    // An empty function is stored as null, so filledContents never calls one; a replaced fill is
    // deleted without running.
    delete std::exchange(menu->fill, fill ? new std::function<void()>(std::move(fill)) : nullptr);
}

bool DemandMenuModel::fillPending() const { return demandMenu(G_MENU_MODEL(object_.get()))->fill != nullptr; }

}  // namespace mirl
