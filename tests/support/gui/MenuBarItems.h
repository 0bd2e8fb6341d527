#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace mirl::test {

// The window's menu bar, as the toolkit shows it: its items, their open menus and the entries
// in them, found as the user sees them, by their texts.

inline GtkWidget* shownMenuBar(GtkWidget* window) {
    for (GtkWidget* child = gtk_widget_get_first_child(window); child;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER_MENU_BAR(child)) return child;
    return nullptr;
}

// The first item of the window's menu bar.
inline GtkWidget* firstBarItem(GtkWidget* window) {
    GtkWidget* bar = shownMenuBar(window);
    return bar ? gtk_widget_get_first_child(bar) : nullptr;
}

// The text of the first label in `widget`, searched depth first; empty without one.
inline std::string labelTextIn(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER(child))
            continue;
        else if (auto text = labelTextIn(child); !text.empty())
            return text;
    return {};
}

// The bar's item titled `title`, if the bar shows one.
inline GtkWidget* barItem(GtkWidget* window, const std::string& title) {
    for (GtkWidget* item = firstBarItem(window); item; item = gtk_widget_get_next_sibling(item))
        if (labelTextIn(item) == title) return item;
    return nullptr;
}

// The menu of the bar that is open now, if any (the bar makes its items again as the menus change).
inline GtkWidget* openBarMenu(GtkWidget* window) {
    for (GtkWidget* item = firstBarItem(window); item; item = gtk_widget_get_next_sibling(item))
        for (GtkWidget* child = gtk_widget_get_first_child(item); child;
             child = gtk_widget_get_next_sibling(child))
            if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child)) return child;
    return nullptr;
}

namespace menubar_detail {
inline bool isMenuEntry(GtkWidget* widget) {
    return g_str_equal(G_OBJECT_TYPE_NAME(widget), "GtkModelButton");
}
inline void collectEntries(GtkWidget* widget, bool mappedOnly, std::vector<GtkWidget*>& found) {
    if (mappedOnly && !gtk_widget_get_mapped(widget)) return;
    if (isMenuEntry(widget)) found.push_back(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        collectEntries(child, mappedOnly, found);
}
}  // namespace menubar_detail

// The entries a menu shows now (the page of a submenu that is open), in order.
inline std::vector<GtkWidget*> shownMenuEntries(GtkWidget* menu) {
    std::vector<GtkWidget*> found;
    menubar_detail::collectEntries(menu, true, found);
    return found;
}

inline std::string menuEntryText(GtkWidget* entry) {
    char* text = nullptr;
    g_object_get(entry, "text", &text, nullptr);
    std::string answer = text ? text : "";
    g_free(text);
    return answer;
}

inline std::vector<std::string> shownMenuTexts(GtkWidget* menu) {
    std::vector<std::string> texts;
    for (GtkWidget* entry : shownMenuEntries(menu)) texts.push_back(menuEntryText(entry));
    return texts;
}

// The shown entry of the menu with that text, if any.
inline GtkWidget* shownMenuEntry(GtkWidget* menu, const std::string& text) {
    for (GtkWidget* entry : shownMenuEntries(menu))
        if (menuEntryText(entry) == text) return entry;
    return nullptr;
}

}  // namespace mirl::test
