#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace mirl::test {

// Set before the toolkit starts (a namespace-scope initializer of the test file), so that every
// widget keeps the accessible properties it is given where tests can read them.
inline bool keepAccessibleProperties() { return g_setenv("GTK_A11Y", "test", TRUE); }

// The text of an accessible property, none when it isn't set. The toolkit's test call answers
// with the value it holds whenever that differs from the one asked for.
inline std::optional<std::string> accessibleProperty(GtkWidget* widget, GtkAccessibleProperty property) {
    auto* accessible = GTK_ACCESSIBLE(widget);
    if (!gtk_test_accessible_has_property(accessible, property)) return std::nullopt;
    constexpr const char* never = "\x7f";
    char* value = gtk_test_accessible_check_property(accessible, property, never);
    std::string text = value ? value : never;
    g_free(value);
    return text;
}

// What a screen reader would read wrongly among the controls shown under `root`: a control with
// neither a label nor a labelling widget, which the toolkit names by its type ("gtkmm__GtkButton"),
// and a name that holds a type name or a camel-case identifier ("worldClock widget settings").
// One line per fault, naming the control.
inline std::vector<std::string> misnamedControls(GtkWidget* root) {
    static const std::regex camelCase(R"(\b[a-z]+[A-Z][A-Za-z]*\b)");
    std::vector<std::string> faults;
    std::vector<GtkWidget*> stack{root};
    while (!stack.empty()) {
        GtkWidget* widget = stack.back();
        stack.pop_back();
        if (!gtk_widget_get_mapped(widget)) continue;
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
             child = gtk_widget_get_next_sibling(child))
            stack.push_back(child);
        const std::string type = G_OBJECT_TYPE_NAME(widget);
        for (auto property : {GTK_ACCESSIBLE_PROPERTY_LABEL, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION}) {
            auto text = accessibleProperty(widget, property);
            if (text && (text->find("gtkmm__") != std::string::npos || std::regex_search(*text, camelCase)))
                faults.push_back(type + " reads “" + *text + "”");
        }
        switch (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget))) {
            case GTK_ACCESSIBLE_ROLE_BUTTON:
            case GTK_ACCESSIBLE_ROLE_CHECKBOX:
            case GTK_ACCESSIBLE_ROLE_COMBO_BOX:
            case GTK_ACCESSIBLE_ROLE_LINK:
            case GTK_ACCESSIBLE_ROLE_RADIO:
            case GTK_ACCESSIBLE_ROLE_SEARCH_BOX:
            case GTK_ACCESSIBLE_ROLE_SLIDER:
            case GTK_ACCESSIBLE_ROLE_SPIN_BUTTON:
            case GTK_ACCESSIBLE_ROLE_SWITCH:
            case GTK_ACCESSIBLE_ROLE_TEXT_BOX:
                break;
            default:
                continue;
        }
        const bool named =
            accessibleProperty(widget, GTK_ACCESSIBLE_PROPERTY_LABEL).value_or("") != "" ||
            gtk_test_accessible_has_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
        if (!named) {
            const char* tooltip = gtk_widget_get_tooltip_text(widget);
            faults.push_back(type + " has no name, so it reads as its type" +
                             (tooltip ? std::string(" (its help text: “") + tooltip + "”)" : std::string()));
        }
    }
    return faults;
}

}  // namespace mirl::test
