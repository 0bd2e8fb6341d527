/*
 * Serves all extension keys with one application action whose string target is the accelerator
 * itself. rebind compares the wanted keys with bound_ and changes just the differences, at the
 * start and again whenever the application reports a change.
 */
#include "gui/app/ExtensionCommandKeys.h"

#include "core/app/BrowserApplication.h"

namespace mirl {

namespace {

constexpr const char* actionName = "extensionKey";

std::string detailed(const std::string& accelerator) {
    // For "<Control>k" this gives "app.extensionKey::<Control>k"; binding and unbinding must build
    // the same name to meet.
    return std::string("app.") + actionName + "::" + accelerator;
}

}  // namespace

ExtensionCommandKeys::ExtensionCommandKeys(Glib::RefPtr<Gtk::Application> gtkApplication,
                                           BrowserApplication& application)
    : gtkApplication_(std::move(gtkApplication)),
      application_(application),
      action_(Gio::SimpleAction::create(actionName, Glib::VARIANT_TYPE_STRING)) {
    action_->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        if (!parameter.gobj() || !parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return;
        application_.runExtensionCommandKey(
            Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get());
    });
    gtkApplication_->add_action(action_);
    changed_ = application_.extensionCommandsChanged.connect([this] { rebind(); });
    rebind();
}

ExtensionCommandKeys::~ExtensionCommandKeys() {
    changed_.disconnect();
    // The accelerators live in the GTK application, which can outlive this object, so they are
    // taken back one by one.
    for (const auto& key : bound_) gtkApplication_->unset_accels_for_action(detailed(key));
    gtkApplication_->remove_action(actionName);
}

void ExtensionCommandKeys::rebind() {
    auto wanted = application_.extensionCommandKeys();
    for (auto it = bound_.begin(); it != bound_.end();) {
        if (wanted.count(*it)) {
            ++it;
            continue;
        }
        gtkApplication_->unset_accels_for_action(detailed(*it));
        it = bound_.erase(it);
    }
    for (const auto& key : wanted) {
        // Tested before the lookup below, which would report our own binding as a holder.
        if (bound_.count(key)) continue;
        // A key another action holds stays that action's.
        if (!gtkApplication_->get_actions_for_accel(key).empty()) continue;
        gtkApplication_->set_accels_for_action(detailed(key), {key});
        bound_.insert(key);
    }
}

}  // namespace mirl
