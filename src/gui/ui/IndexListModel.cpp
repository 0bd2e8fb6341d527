/*
 * Wraps a row-count callback in a small GObject that implements GListModel, so that a list widget
 * can work by positions alone. The C++ object creates the GObject, hands it the callback and holds
 * one reference, while the list functions ask for the length afresh each time. Destruction takes
 * the callback away first, because others may still hold the GObject.
 */
#include "gui/ui/IndexListModel.h"

#include <gio/gio.h>

namespace mirl {

namespace {

struct MirlIndexModel {
    GObject parent;
    // Allocated and deleted by the C++ wrapper; a plain pointer, since GObject creates instances
    // without running C++ constructors. Null means no rows.
    std::function<std::size_t()>* count;
};

struct MirlIndexModelClass {
    GObjectClass parent;
};

GType mirl_index_model_get_type();

GType itemType(GListModel*) { return G_TYPE_OBJECT; }

guint itemCount(GListModel* list) {
    auto* model = reinterpret_cast<MirlIndexModel*>(list);
    return model->count && *model->count ? static_cast<guint>((*model->count)()) : 0;
}

gpointer item(GListModel* list, guint position) {
    if (position >= itemCount(list)) return nullptr;
    return g_object_new(G_TYPE_OBJECT, nullptr);
}

void initListModel(GListModelInterface* iface) {
    iface->get_item_type = itemType;
    iface->get_n_items = itemCount;
    iface->get_item = item;
}

G_DEFINE_TYPE_WITH_CODE(MirlIndexModel, mirl_index_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, initListModel))

void mirl_index_model_init(MirlIndexModel* model) { model->count = nullptr; }
void mirl_index_model_class_init(MirlIndexModelClass*) {}

}  // namespace

IndexListModel::IndexListModel(std::function<std::size_t()> count)
    : object_(GObjectRef<GObject>::adopt(G_OBJECT(g_object_new(mirl_index_model_get_type(), nullptr)))) {
    reinterpret_cast<MirlIndexModel*>(object_.get())->count = new std::function<std::size_t()>(std::move(count));
}

IndexListModel::~IndexListModel() {
    auto* model = reinterpret_cast<MirlIndexModel*>(object_.get());
    // A list view may hold the model a little longer: it then has no rows, and hears so, so that
    // it lets the widgets of the rows it showed go.
    const guint shown = itemCount(G_LIST_MODEL(object_.get()));
    delete model->count;
    model->count = nullptr;
    if (shown > 0) g_list_model_items_changed(G_LIST_MODEL(object_.get()), 0, shown, 0);
}

Glib::RefPtr<Gio::ListModel> IndexListModel::model() const {
    // Takes a reference of its own, so the result may outlive this object.
    return Glib::wrap(G_LIST_MODEL(object_.get()), true);
}

// `count()` must already give the new length here: when 10 rows lose two at 3 and gain one, it
// returns 9 by the time (3, 2, 1) is announced.
void IndexListModel::itemsChanged(std::size_t position, std::size_t removed, std::size_t added) {
    g_list_model_items_changed(G_LIST_MODEL(object_.get()), static_cast<guint>(position), static_cast<guint>(removed),
                               static_cast<guint>(added));
}

}  // namespace mirl
