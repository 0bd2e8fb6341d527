#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirl::test {

// Collects the warnings and criticals the toolkit logs while it lives, as "domain: message":
// a stale object the toolkit trips over shows there and nowhere else. The toolkit logs both
// through GLib's structured log (its own warnings directly, failed checks through the default
// handler), so one writer for the process sees them all; collectors may nest, and each sees what
// was logged while it lived. With G_DEBUG's fatal flags the process still stops at the first one.
class ToolkitWarnings {
public:
    ToolkitWarnings() : outer_(std::exchange(innermost(), this)) {
        static const bool installed = (g_log_set_writer_func(&write, nullptr, nullptr), true);
        (void)installed;
    }
    ~ToolkitWarnings() { innermost() = outer_; }
    ToolkitWarnings(const ToolkitWarnings&) = delete;
    ToolkitWarnings& operator=(const ToolkitWarnings&) = delete;

    std::vector<std::string> logged;

private:
    static ToolkitWarnings*& innermost() {
        static ToolkitWarnings* collector = nullptr;
        return collector;
    }

    static GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
        std::string domain, message;
        for (gsize i = 0; i < count; ++i) {
            const std::string key = fields[i].key;
            const auto* value = static_cast<const char*>(fields[i].value);
            if (!value || (key != "GLIB_DOMAIN" && key != "MESSAGE")) continue;
            std::string text = fields[i].length < 0 ? std::string(value) : std::string(value, fields[i].length);
            (key == "GLIB_DOMAIN" ? domain : message) = std::move(text);
        }
        const bool toolkit = domain == "GLib" || domain == "GLib-GObject" || domain == "GLib-GIO" ||
                             domain == "Gdk" || domain == "Gtk" || domain == "Gsk";
        if (!innermost() || !toolkit || !(level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)))
            return g_log_writer_default(level, fields, count, data);
        for (auto* collector = innermost(); collector; collector = collector->outer_)
            collector->logged.push_back(domain + ": " + message);
        return G_LOG_WRITER_HANDLED;
    }

    ToolkitWarnings* outer_;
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
