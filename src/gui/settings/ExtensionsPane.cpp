#include <gtkmm/expander.h>

#include "core/settings/SettingsPaneRules.h"
#include "core/settings/SettingsRoot.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/settings/SettingsPane.h"

namespace mirl {

namespace {

// The current profile's extensions and the ways to install one. This version's extension manager
// can't install, enable or remove extensions yet: the records show, their controls and both
// install controls are unavailable.
class ExtensionsPane : public SettingsPane {
public:
    ExtensionsPane(BrowserWindowState& window, SettingsRoot& root) : SettingsPane(window, root) {
        auto& section = group("");
        section.set_name("extensions");
        empty_.set_text("no installed extensions");
        settingsCaption(empty_);
        section.add(empty_);
        list_.set_orientation(Gtk::Orientation::VERTICAL);
        list_.set_spacing(4);
        section.add(list_);
        auto* folder = Gtk::make_managed<SettingsButtonRow>("load unpacked folder…", [] {});
        folder->setDisabled(true);
        section.add(*folder, "install-extension");
        auto* store = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* address = Gtk::make_managed<Gtk::Entry>();
        address->set_placeholder_text("Chrome Web Store URL or extension ID");
        address->set_hexpand(true);
        setHelpText(*address, "Chrome Web Store URL or extension ID");
        auto* install = Gtk::make_managed<SettingsButtonRow>("install…", [] {});
        install->setDisabled(true);
        store->append(*address);
        store->append(*install);
        section.add(*store);
        section.addCaption(
            "extensions can request access to sites and browsing data. review access before installing.");
        onRefresh([this, &section] {
            const auto& profile = this->window().selectedProfileRecord();
            section.header().set_text("extensions · " + profile.name);
            section.header().set_visible(true);
            showRows(profile.extensions);
        });
    }

private:
    void showRows(const std::vector<InstalledExtension>& extensions) {
        if (extensions == shown_) return;
        shown_ = extensions;
        empty_.set_visible(extensions.empty());
        // An empty list would leave a blank row between its lines.
        list_.set_visible(!extensions.empty());
        while (auto* child = list_.get_first_child()) list_.remove(*child);
        for (const auto& extension : extensions) {
            auto* row =
                Gtk::make_managed<Gtk::Expander>(extension.name + (extension.enabled ? "" : " · disabled"));
            row->set_name("extension-" + extension.id.toString());
            auto* details = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
            details->set_margin_top(8);
            auto caption = [details](const std::string& text) {
                auto* label = Gtk::make_managed<Gtk::Label>(text);
                details->append(settingsCaption(*label));
            };
            if (!extension.hosts.empty()) {
                std::string hosts;
                for (const auto& host : extension.hosts) hosts += (hosts.empty() ? "" : ", ") + host;
                caption(hosts);
            }
            if (extension.status) caption(*extension.status);
            const auto diagnostics = splitExtensionDiagnostics(extension.diagnostics);
            for (const auto& line : diagnostics.current) caption(line);
            if (!diagnostics.previousRun.empty()) {
                auto* previous = Gtk::make_managed<Gtk::Expander>(
                    "previous runtime diagnostics · " + std::to_string(diagnostics.previousRun.size()));
                auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
                for (const auto& line : diagnostics.previousRun) {
                    auto* label = Gtk::make_managed<Gtk::Label>(line);
                    lines->append(settingsCaption(*label));
                }
                previous->set_child(*lines);
                details->append(*previous);
            }
            auto* enabled = Gtk::make_managed<SettingsSwitchRow>("enabled", [](bool) {});
            enabled->show(extension.enabled);
            enabled->setDisabled(true);
            details->append(*enabled);
            row->set_child(*details);
            list_.append(*row);
        }
    }

    Gtk::Label empty_;
    Gtk::Box list_;
    std::vector<InstalledExtension> shown_{InstalledExtension{}};
};

}  // namespace

std::unique_ptr<Gtk::Widget> makeExtensionsPane(BrowserWindowState& window, SettingsRoot& root) {
    return std::make_unique<ExtensionsPane>(window, root);
}

}  // namespace mirl
