/*
 * Gives the alternate search settings their stored form. The provider and the shortcut each have a
 * table that serves both directions, and the JSON of the whole struct is built from those
 * conversions plus a flag and a template string. The struct's writer and reader name the same four
 * keys, which have to change together.
 */
#include "core/search/SearchRedirect.h"

namespace mirl {

namespace {

using Provider = SearchRedirect::Provider;
using Shortcut = SearchRedirect::Shortcut;

const EnumText<Provider> providerTexts[] = {
    {Provider::automatic, "automatic"},
    {Provider::perplexity, "perplexity"},
    {Provider::chatgpt, "chatgpt"},
    {Provider::claude, "claude"},
    {Provider::appleIntelligence, "appleIntelligence"},
    {Provider::duckduckgo, "duckduckgo"},
    {Provider::google, "google"},
    {Provider::googleAIOverview, "googleAIOverview"},
    {Provider::bing, "bing"},
    {Provider::ecosia, "ecosia"},
    {Provider::yahoo, "yahoo"},
    {Provider::startpage, "startpage"},
    {Provider::kagi, "kagi"},
    {Provider::wikipedia, "wikipedia"},
    {Provider::custom, "custom"},
};

// Unlike the providers, the stored text is not the case name: optionReturn is kept as the two
// characters U+2325 U+21B5, so the text "optionReturn" matches no row. A new label for a shortcut
// would therefore also change what is saved.
const EnumText<Shortcut> shortcutTexts[] = {
    {Shortcut::commandReturn, "\u2318\u21B5"},
    {Shortcut::optionReturn, "\u2325\u21B5"},
    {Shortcut::commandShiftReturn, "\u2318\u21E7\u21B5"},
};

}  // namespace

const char* toString(Provider provider) { return enumToText(providerTexts, provider); }
std::optional<Provider> searchRedirectProviderFromString(std::string_view text) {
    return enumFromText(providerTexts, text);
}
const std::vector<Provider>& allSearchRedirectProviders() {
    static const auto all = enumCases(providerTexts);
    return all;
}

const char* toString(Shortcut shortcut) { return enumToText(shortcutTexts, shortcut); }
std::optional<Shortcut> searchRedirectShortcutFromString(std::string_view text) {
    return enumFromText(shortcutTexts, text);
}
const std::vector<Shortcut>& allSearchRedirectShortcuts() {
    static const auto all = enumCases(shortcutTexts);
    return all;
}

Json toJson(Provider value) { return Json(toString(value)); }
void fromJson(const JsonIn& in, Provider& out) { fromJsonEnum(in, providerTexts, out); }
Json toJson(Shortcut value) { return Json(toString(value)); }
void fromJson(const JsonIn& in, Shortcut& out) { fromJsonEnum(in, shortcutTexts, out); }

// Writes customTemplate whichever provider is chosen, so a template the user typed outlasts a
// switch to another provider and back.
Json toJson(const SearchRedirect& value) {
    Json o = Json::object();
    putMember(o, "enabled", value.enabled);
    putMember(o, "provider", value.provider);
    putMember(o, "shortcut", value.shortcut);
    putMember(o, "customTemplate", value.customTemplate);
    return o;
}

// Fields are assigned straight into `out` in this order, so if one read throws, those before it
// already hold the new values.
void fromJson(const JsonIn& in, SearchRedirect& out) {
    out.enabled = in.get<bool>("enabled");
    out.provider = in.get<Provider>("provider");
    out.shortcut = in.get<Shortcut>("shortcut");
    out.customTemplate = in.get<std::string>("customTemplate");
}

}  // namespace mirl
