#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace mirl::test {

// One item of a menu model as a reader of the model (the desktop, a popover) sees it.
struct MenuModelItem {
    std::string label;   // empty when the item has none
    std::string action;  // "group.name"; empty when the item has none
    std::string target;  // a text target; empty otherwise
    // The labels of the submenus that hold the item, each followed by "/", then its label:
    // "File/New Window".
    std::string path;
    // How many submenus hold the item (0 in the model itself or its sections).
    int depth = 0;
};

namespace detail {

inline std::string menuText(GMenuModel* model, int index, const char* attribute) {
    gchar* text = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, attribute, "s", &text)) return {};
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

inline void walkMenuModel(GMenuModel* model, const std::string& prefix, int depth, std::vector<MenuModelItem>& out) {
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        MenuModelItem item;
        item.label = menuText(model, i, G_MENU_ATTRIBUTE_LABEL);
        item.action = menuText(model, i, G_MENU_ATTRIBUTE_ACTION);
        if (GVariant* target = g_menu_model_get_item_attribute_value(model, i, G_MENU_ATTRIBUTE_TARGET, nullptr)) {
            if (g_variant_is_of_type(target, G_VARIANT_TYPE_STRING)) item.target = g_variant_get_string(target, nullptr);
            g_variant_unref(target);
        }
        item.path = prefix + item.label;
        item.depth = depth;
        if (!item.label.empty() || !item.action.empty()) out.push_back(item);
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            walkMenuModel(section, prefix, depth, out);
            g_object_unref(section);
        }
        if (GMenuModel* submenu = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU)) {
            walkMenuModel(submenu, item.path + "/", depth + 1, out);
            g_object_unref(submenu);
        }
    }
}

}  // namespace detail

// Every item with a label or an action, in the order shown: sections flattened, each submenu's
// items right after the item that opens it.
inline std::vector<MenuModelItem> menuModelItems(GMenuModel* model) {
    std::vector<MenuModelItem> out;
    if (model) detail::walkMenuModel(model, "", 0, out);
    return out;
}

// The labels of those items, in order.
inline std::vector<std::string> menuModelLabels(GMenuModel* model) {
    std::vector<std::string> out;
    for (const auto& item : menuModelItems(model))
        if (!item.label.empty()) out.push_back(item.label);
    return out;
}

}  // namespace mirl::test
