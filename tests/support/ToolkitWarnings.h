#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirl::test {

// Collects the warnings and criticals the toolkit logs while it lives, as "domain: message":
// a stale object the toolkit trips over shows there and nowhere else. With G_DEBUG's fatal
// flags the process still stops at the first one, as before.
class ToolkitWarnings {
public:
    ToolkitWarnings() {
        for (const char* domain : {"GLib", "GLib-GObject", "GLib-GIO", "Gdk", "Gtk", "Gsk"})
            handlers_.emplace_back(domain, g_log_set_handler(domain, levels, &ToolkitWarnings::record, this));
    }
    ~ToolkitWarnings() {
        for (const auto& [domain, id] : handlers_) g_log_remove_handler(domain.c_str(), id);
    }
    ToolkitWarnings(const ToolkitWarnings&) = delete;
    ToolkitWarnings& operator=(const ToolkitWarnings&) = delete;

    std::vector<std::string> logged;

private:
    static constexpr GLogLevelFlags levels = static_cast<GLogLevelFlags>(
        G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);

    static void record(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer self) {
        static_cast<ToolkitWarnings*>(self)->logged.push_back(std::string(domain ? domain : "") + ": " +
                                                               (message ? message : ""));
    }

    std::vector<std::pair<std::string, guint>> handlers_;
};

// Fails each test during which the toolkit warned: the toolkit's warnings and criticals point at
// our widgets. Installed once for a whole test program.
class FailOnToolkitWarnings : public testing::EmptyTestEventListener {
public:
    static bool install() {
        testing::UnitTest::GetInstance()->listeners().Append(new FailOnToolkitWarnings);
        return true;
    }

    void OnTestStart(const testing::TestInfo&) override { warnings_.emplace(); }
    // Runs after the fixture went, so what its teardown left behind counts too.
    void OnTestEnd(const testing::TestInfo&) override {
        std::string all;
        for (const auto& line : warnings_->logged) all += "\n  " + line;
        const bool clean = warnings_->logged.empty();
        warnings_.reset();
        EXPECT_TRUE(clean) << "the toolkit warned:" << all;
    }

private:
    std::optional<ToolkitWarnings> warnings_;
};

}  // namespace mirl::test
