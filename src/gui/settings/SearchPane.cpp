/*
 * Builds the search settings pane: the engine, the suggestion sources and the alternate search
 * shortcut. Each picker and switch is given a function that reads its value from the preferences
 * and one that writes it back, while the text fields write through writePreference themselves.
 * Choices travel as stored strings and are shown by title. Refresh functions then decide which
 * fields and hints show for the values now in force. The alternate search settings form one value,
 * so each of its edits copies the whole, changes one part and stores it again.
 */
#include "core/omnibar/OmnibarPresentation.h"
#include "core/settings/SettingsPaneRules.h"
#include "core/settings/SettingsRoot.h"
#include "core/windows/WindowContext.h"
#include "gui/settings/SettingsPane.h"

namespace mirl {

namespace {

// Google's title is also the fallback for a provider without a case of its own, so one that is
// added needs a case here or it shows as Google.
const char* suggestionTitle(SuggestionProvider provider) {
    switch (provider) {
        case SuggestionProvider::duckduckgo:
            return "DuckDuckGo";
        case SuggestionProvider::wikipedia:
            return "Wikipedia";
        default:
            return "Google";
    }
}

// The engine, the wonderbar's suggestion sources and the alternate search shortcut.
class SearchPane : public SettingsPane {
public:
    SearchPane(WindowContext& window, SettingsRoot& root) : SettingsPane(window, root) {
        auto& engine = group("search engine");
        std::vector<Choice> engines;
        // The first string is what gets stored, the second what the menu shows; a title can be
        // reworded without touching saved preferences.
        for (const auto choice : searchEngineChoices()) engines.push_back({toString(choice), title(choice)});
        addPicker(
            engine, "search engine", "", std::move(engines),
            [](const auto& p) { return std::string(toString(p.effectiveSearchEngine())); },
            [](auto& p, const std::string& value) { p.searchEngine = searchEngineFromString(value); },
            [](const auto& p) { return std::string(title(p.effectiveSearchEngine())); });
        auto* customTemplate = Gtk::make_managed<SettingsTextRow>(
            "", std::string(customSearchTemplatePlaceholder), [this](std::string text) {
                // Runs on each edit, so a half-typed template is stored as well and the hint below
                // tells when it won't do. The text is borrowed by reference, which relies on the
                // write being done before this handler returns.
                writePreference(this->window(),
                                [&](BrowserPreferences& p) { p.customSearchTemplate = text; });
            });
        engine.add(*customTemplate);
        auto& templateHint = engine.addCaption(std::string(customSearchTemplateHint));
        onRefresh([this, customTemplate, &templateHint] {
            const auto preferences = this->window().preferences();
            // The field follows the stored choice, while the hint asks about the effective engine.
            // Were the field tied to the effective one, an engine that differs from the choice
            // could hide the very field being edited.
            const bool custom = preferences.searchEngine == SearchEngine::custom;
            customTemplate->set_visible(custom);
            // Called even while the field is hidden, so it has the right text as soon as custom is
            // chosen. Showing text doesn't count as an edit and writes nothing.
            customTemplate->show(preferences.effectiveCustomSearchTemplate());
            templateHint.set_visible(customSearchTemplateProblem(preferences.effectiveSearchEngine(),
                                                                 preferences.customSearchTemplate)
                                         .has_value());
        });

        auto& wonderbar = group("wonderbar");
        wonderbar.addCaption(
            "local tabs, history, favorites, and the bundled site catalog are always available. type > for "
            "commands, or @ to search tabs, history, bookmarks, and recently closed tabs.");
        addSwitch(
            wonderbar, "search suggestions", "google-suggestions",
            [](const auto& p) { return p.googleSuggestions; },
            [](auto& p, bool on) { p.googleSuggestions = on; });
        std::vector<Choice> providers;
        for (const auto provider : allSuggestionProviders())
            providers.push_back({toString(provider), suggestionTitle(provider)});
        addPicker(
            wonderbar, "suggestion provider", "", std::move(providers),
            [](const auto& p) { return std::string(toString(p.effectiveSuggestionProvider())); },
            [](auto& p, const std::string& value) {
                p.suggestionProvider = suggestionProviderFromString(value);
            });
        // Reads the effective value but writes the plain one, so flipping the switch replaces a
        // default with an explicit choice.
        addSwitch(
            wonderbar, "remote site discovery", "site-discovery",
            [](const auto& p) { return p.effectiveRemoteSites(); },
            [](auto& p, bool on) { p.remoteSites = on; });
        wonderbar.addCaption(
            "search text is sent to your selected provider for suggestions. remote suggestions and discovery "
            "are off "
            "in private sessions; url-like input is kept local.");

        auto& alternate = group("alternate search");
        addSwitch(
            alternate, "enable alternate search shortcut", "alternate-search",
            [](const auto& p) { return effectiveAlternateSearch(p).enabled; },
            [](auto& p, bool on) {
                // Starts from the effective settings rather than the stored ones, so that
                // switching on keeps the provider, shortcut and template in force. The first edit
                // thereby stores those values too, even where nothing had been stored for them.
                auto redirect = effectiveAlternateSearch(p);
                redirect.enabled = on;
                p.alternateSearch = redirect;
            });
        // No on-device model here: it is never offered.
        std::vector<Choice> offered;
        // The list is made once, with the AI preference as it stands when the pane is built;
        // refreshing doesn't make it anew.
        for (const auto provider :
             alternateSearchProviderChoices(false, window.preferences().aiFeaturesEnabled))
            offered.push_back({toString(provider), title(provider)});
        auto& provider = addPicker(
            alternate, "provider", "", std::move(offered),
            [](const auto& p) { return std::string(toString(effectiveAlternateSearch(p).provider)); },
            [](auto& p, const std::string& value) {
                auto redirect = effectiveAlternateSearch(p);
                // A string that names no known provider leaves the current one in place instead of
                // clearing it.
                redirect.provider = searchRedirectProviderFromString(value).value_or(redirect.provider);
                p.alternateSearch = redirect;
            },
            [](const auto& p) { return std::string(title(effectiveAlternateSearch(p).provider)); });
        std::vector<Choice> shortcuts;
        for (const auto shortcut : allSearchRedirectShortcuts())
            // Stored as the other platform's key symbols; shown with this desktop's key names.
            shortcuts.push_back({toString(shortcut), shortcutLabel(shortcut)});
        auto& shortcut = addPicker(
            alternate, "shortcut", "", std::move(shortcuts),
            [](const auto& p) { return std::string(toString(effectiveAlternateSearch(p).shortcut)); },
            [](auto& p, const std::string& value) {
                auto redirect = effectiveAlternateSearch(p);
                // As with the provider, an unknown string keeps the shortcut that was set.
                redirect.shortcut = searchRedirectShortcutFromString(value).value_or(redirect.shortcut);
                p.alternateSearch = redirect;
            });
        auto* redirectTemplate =
            Gtk::make_managed<SettingsTextRow>("", "HTTPS URL with {query}", [this](std::string text) {
                writePreference(this->window(), [&](BrowserPreferences& p) {
                    // Takes a fresh copy from the preferences being written, not one kept from
                    // when the pane was built, so edits made since to the provider or shortcut
                    // aren't undone.
                    auto redirect = effectiveAlternateSearch(p);
                    redirect.customTemplate = text;
                    p.alternateSearch = redirect;
                });
            });
        alternate.add(*redirectTemplate);
        auto& hint = alternate.addCaption(std::string(SearchRedirect::customTemplateHint));
        auto& automatic = alternate.addCaption(
            "automatic uses the quick search provider and model in intelligence settings.");
        auto& chatgpt = alternate.addCaption(
            "this shortcut uses ChatGPT, regardless of the answer provider in intelligence settings.");
        alternate.addCaption(
            "the shortcut searches your wonderbar text with this provider. return keeps its usual behavior. "
            "queries "
            "are sent only when you submit.");
        onRefresh([this, &provider, &shortcut, redirectTemplate, &hint, &automatic, &chatgpt] {
            const auto redirect = effectiveAlternateSearch(this->window().preferences());
            // Both pickers are cast to the common base so that the braced list has a single
            // element type.
            for (Gtk::Widget* menu :
                 {static_cast<Gtk::Widget*>(&provider), static_cast<Gtk::Widget*>(&shortcut)}) {
                // Switched off, the pickers dim but go on showing their values, which return to
                // use unchanged when the shortcut is switched on.
                setSettingDisabled(*menu, !redirect.enabled);
            }
            const bool custom = redirect.provider == SearchRedirect::Provider::custom;
            redirectTemplate->set_visible(custom);
            redirectTemplate->show(redirect.customTemplate);
            // The provider decides which extra lines show. For automatic it is just the automatic
            // caption; for ChatGPT just its own; for custom the field, joined by the hint while
            // the template is invalid; for any other provider none of them.
            hint.set_visible(custom && !SearchRedirect::isValidCustomTemplate(redirect));
            automatic.set_visible(redirect.provider == SearchRedirect::Provider::automatic);
            chatgpt.set_visible(redirect.provider == SearchRedirect::Provider::chatgpt);
        });
    }
};

}  // namespace

std::unique_ptr<Gtk::Widget> makeSearchPane(WindowContext& window, SettingsRoot& root) {
    return std::make_unique<SearchPane>(window, root);
}

}  // namespace mirl
