#pragma once

// The engine's extension runtime as the tests drive it: reads answer from the folder's manifest
// at once; loads wait until the test answers them, or succeed at once when `answersAtOnce`.

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/extensions/ExtensionManifest.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/model/InstalledExtension.h"

namespace mirl::test {

class FakeExtensionRuntime final : public ExtensionRuntime {
public:
    struct PendingLoad {
        InstalledExtension record;
        std::filesystem::path folder;
        std::string key;
        std::function<void(std::exception_ptr)> done;
    };

    void read(const std::filesystem::path& folder,
              std::function<void(std::optional<ExtensionReading>, std::exception_ptr)> done) override {
        auto manifest = readExtensionManifest(folder);
        ExtensionReading reading;
        reading.displayName = manifest.displayName;
        reading.manifest = manifest.manifest;
        reading.requestedPermissionMatchPatterns = manifest.requestedPermissionMatchPatterns;
        done(reading, nullptr);
    }
    void load(const InstalledExtension& record, const std::filesystem::path& folder, const std::string& key,
              std::function<void(std::exception_ptr)> done) override {
        if (answersAtOnce) return done(nullptr);
        loads.push_back({record, folder, key, std::move(done)});
    }
    std::exception_ptr unload(const Uuid& recordID) override {
        unloaded.push_back(recordID);
        return refuseUnload
                   ? std::make_exception_ptr(std::runtime_error("The extension could not be unloaded."))
                   : nullptr;
    }

    // Holds those waiting for the request filters while `filtersStarting`; `releaseFilters` runs them.
    void whenRequestFiltersReady(std::function<void()> next) override {
        if (!filtersStarting) return next();
        filterWaiters.push_back(std::move(next));
    }
    void releaseFilters() {
        filtersStarting = false;
        for (auto& next : std::exchange(filterWaiters, {})) next();
    }

    void setBrowserCalls(BrowserCalls given) override { calls = std::move(given); }
    // An event is heard by the records in `listening`, each with the arguments made for it.
    void dispatchEvent(const std::string& name, const EventArguments& arguments) override {
        for (const auto& record : listening)
            if (auto given = arguments(record)) events.emplace_back(record.id, name, *given);
    }

    // Answers the oldest waiting load.
    void answer(std::exception_ptr failure = nullptr) {
        ASSERT_FALSE(loads.empty());
        auto load = std::move(loads.front());
        loads.erase(loads.begin());
        load.done(failure);
    }

    std::vector<PendingLoad> loads;
    std::vector<Uuid> unloaded;
    bool refuseUnload = false;
    bool answersAtOnce = false;
    bool filtersStarting = false;
    std::vector<std::function<void()>> filterWaiters;
    BrowserCalls calls;
    std::vector<InstalledExtension> listening;
    std::vector<std::tuple<Uuid, std::string, JsonValue>> events;
};

}  // namespace mirl::test
