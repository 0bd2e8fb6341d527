#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"

namespace mirl {

inline constexpr const char* userScriptsFileName = "userscripts.json";

// The registrations of one extension's userScripts API and its world configurations, as
// checked, stored in "userscripts.json" of the extension's folder and read back.
class UserScriptRegistrations {
public:
    static constexpr std::size_t mostRegistrations = 1000;
    static constexpr std::size_t mostWorlds = 32;
    static constexpr std::size_t largestStore = 25'000'000;
    static constexpr std::size_t largestSource = 2'000'000;

    // Compiles a script without running it; the engine's exception text when it doesn't compile.
    using SyntaxCheck = std::function<std::optional<std::string>(const std::string& source)>;

    // `root` is the extension's folder: the store lies in it, file sources in its "runtime".
    UserScriptRegistrations(std::filesystem::path root, SyntaxCheck syntaxCheck);

    // Reads and checks the store again; a missing store is none registered. Throws the first
    // failure (PackageError or the file system's).
    void load();

    // The normalized form of one registration, with its sources checked and compiled.
    JsonValue validatedScript(const JsonValue& registration) const;
    // The registration's sources as one text, each followed by a line feed.
    std::string resolvedSource(const JsonValue& sources) const;
    static JsonValue validatedWorldConfiguration(const JsonValue& configuration);
    // None: every registration; else the ids named.
    static std::optional<std::set<std::string>> scriptIDFilter(const JsonValue& arguments);
    // Writes the complete new lists (0600), changing nothing held here.
    void save(const std::vector<JsonValue>& scripts, const std::vector<JsonValue>& worlds) const;

    const std::vector<JsonValue>& scripts() const { return scripts_; }
    const std::vector<JsonValue>& configurations() const { return configurations_; }
    void assign(std::vector<JsonValue> scripts, std::vector<JsonValue> worlds) {
        scripts_ = std::move(scripts);
        configurations_ = std::move(worlds);
    }

private:
    std::filesystem::path root_;
    SyntaxCheck syntaxCheck_;
    std::vector<JsonValue> scripts_;
    std::vector<JsonValue> configurations_;
};

}  // namespace mirl
