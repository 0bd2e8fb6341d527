#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"
#include "core/extensions/UserScriptRegistrations.h"

namespace mirl {

class MainQueue;

// One script the engine injects for an extension's user scripts: its text (already guarded by
// the registration's own conditions), its world and the pages the engine lets it reach.
struct UserScriptPlan {
    std::string source;
    // Empty: the page's own world.
    std::string world;
    bool documentStart = false;
    bool allFrames = false;
    std::vector<std::string> allowList;
    std::vector<std::string> blockList;
    friend bool operator==(const UserScriptPlan&, const UserScriptPlan&) = default;
};

// Where a user-script document's message comes from, as the browser's part of the web process
// reports it: never what the page says about itself.
struct UserScriptFrame {
    // Unique among the live views.
    std::string view;
    std::string world;
    std::uint64_t frameID = 0;
    bool mainFrame = false;
    std::string url;
    std::optional<std::int64_t> tab;
    // The view holds this extension's user scripts.
    bool attached = false;
    // The extension's grants reach the frame's address.
    bool reachable = false;
};

// JavaScript conditions over the page's address, as user scripts are guarded.
namespace UserScriptConditions {
std::string jsonLiteral(const JsonValue& value);
std::string patternCondition(const std::string& pattern);
std::string patternsCondition(const std::vector<std::string>& patterns);
std::string globCondition(const std::string& glob);
std::string globsCondition(const std::vector<std::string>& globs);
std::string scriptCondition(const JsonValue& registration, const std::vector<std::string>& granted);
}  // namespace UserScriptConditions

// The user-script host of one loaded extension with the "userScripts" permission: its
// registrations, the scripts they make, and the messages between its user scripts and its
// background, which reach it over one port.
class UserScriptHost {
public:
    static constexpr std::size_t mostPending = 256;
    static constexpr std::size_t mostClients = 2048;
    static constexpr std::size_t mostConnections = 2048;
    static constexpr std::chrono::seconds requestTimeout{30};

    // Reads the stored registrations; throws as `UserScriptRegistrations::load` does.
    // `extensionID` is the id its scripts know it by, `baseURL` its own address.
    UserScriptHost(Uuid recordID, std::string extensionID, std::string baseURL,
                   std::vector<std::string> permissions, std::filesystem::path root,
                   UserScriptRegistrations::SyntaxCheck syntaxCheck, MainQueue& queue);
    ~UserScriptHost();
    UserScriptHost(const UserScriptHost&) = delete;
    UserScriptHost& operator=(const UserScriptHost&) = delete;

    const Uuid generation = Uuid::make();

    // The name of a world of user scripts; the default world's is the one with the empty id.
    std::string worldName(const std::string& worldID) const;
    // Whether `world` is one of this host's worlds and its configuration allows messaging.
    bool allowsMessaging(const std::string& world) const;

    // Answers a userScripts API call; throws PackageError with its text. A call that changed the
    // registrations calls `changed` afterwards.
    JsonValue handleMethod(const std::string& method, const JsonValue& arguments);
    std::function<void()> changed;

    // The scripts to inject for the extension's grants: one per registration whose sources
    // resolve and that reaches a granted page, each world's page runtime before its first script.
    std::vector<UserScriptPlan> plans(const std::vector<std::string>& granted,
                                      const std::vector<std::string>& denied) const;
    // The registrations' worlds, as `plans` uses them.
    std::vector<std::string> worldNames() const;

    // A message of a user-script document; `answer` gets the value or the error's text.
    using Answer = std::function<void(bool succeeded, const JsonValue& valueOrError)>;
    void handlePageMessage(const UserScriptFrame& frame, const JsonValue& body, Answer answer);

    // The port to the extension's background: `send` carries a message to it.
    void attachPort(std::function<void(const JsonValue&)> send);
    // A message the background sent on the port.
    void portMessage(const JsonValue& message);
    void portDisconnected();
    bool hasPort() const { return static_cast<bool>(port_); }

    // Runs the page runtime's receive function in a client's frame and world.
    std::function<void(const UserScriptFrame& frame, const std::string& operation, const std::string& portID,
                       const JsonValue& message)>
        deliver;

    // The view went: its connections close and its documents are forgotten.
    void detach(const std::string& view);
    // Closes the connections whose world no longer allows messaging.
    void prune();
    // Ends the host: every waiting request fails, nothing is heard afterwards.
    void stop();
    bool active() const { return active_; }

    const UserScriptRegistrations& registrations() const { return registrations_; }
    std::size_t pendingCount() const { return pending_.size(); }
    std::size_t connectionCount() const { return connections_.size(); }
    std::size_t clientCount() const { return clients_.size(); }

private:
    struct Client {
        UserScriptFrame frame;
        JsonValue sender;
        std::string documentID;
    };
    struct Connection {
        Client client;
        std::string localID;
    };
    using Reply = std::function<void(std::optional<JsonValue> value, std::optional<std::string> error)>;

    void request(JsonValue message, Reply reply);
    void send(const JsonValue& message) const;
    void changeScripts(std::vector<JsonValue> scripts);
    void changeWorlds(std::vector<JsonValue> worlds);
    void failPending(const std::string& text);

    Uuid recordID_;
    std::string extensionID_;
    std::string baseURL_;
    std::vector<std::string> permissions_;
    MainQueue& queue_;
    UserScriptRegistrations registrations_;
    bool active_ = true;
    std::function<void(const JsonValue&)> port_;
    std::map<std::string, Client> clients_;
    std::map<std::string, Connection> connections_;
    std::map<std::string, Reply> pending_;
    Lifetime<UserScriptHost> lifetime_{this};
};

}  // namespace mirl
