#pragma once

#include <string>
#include <vector>

namespace mirl {

// Menu titles are written in title case and shown in the style the user chose: title case
// (every word capitalised, the product's name kept lower case) or lower case.
enum class MenuTitleStyle { TitleCase, LowerCase };

MenuTitleStyle menuTitleStyle(bool capitalizeMenus);

// Every word capitalised; quoted text, words with a capital already and "mirl" stay as they
// are.
std::string titleCasedMenuTitle(const std::string& title);

// How a menu-bar item's title shows: lower-cased whole, then title-cased in the title style, so
// "Search or Enter URL" reads "Search Or Enter Url".
std::string styledMenuTitle(const std::string& written, MenuTitleStyle style);

// A title the program makes while the menu opens ("earlier this session", "yesterday", a time):
// title-cased as it stands in the title style, so "3:04 PM" keeps its capitals, else lower-cased.
std::string styledComputedMenuTitle(const std::string& title, MenuTitleStyle style);

// A profile's new-window item: only its leading "new window · " is restyled, never the name.
std::string styledProfileWindowTitle(const std::string& title, MenuTitleStyle style);

// A web view's context-menu title: lower-cased in the lower-case style when its first word is
// one of the menu verbs; quoted text and a few product names keep their case.
std::string styledContextMenuTitle(const std::string& title, MenuTitleStyle style);

// A title lower-cased whole, but for quoted text and the few product names that keep their case.
std::string lowercasedMenuTitle(const std::string& title);

// The maximal runs of letters of a text.
std::vector<std::string> letterWords(const std::string& text);

// Lower case, Unicode-aware.
std::string lowercased(const std::string& text);

}  // namespace mirl
