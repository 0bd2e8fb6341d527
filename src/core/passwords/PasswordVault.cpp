/*
 * Keeps saved logins as keyring items, one service name per profile. The static functions do the
 * blocking work and throw; the member functions wrap that work so that failures become values,
 * queue it on the worker through perform and answer on the main queue. The account string, origin
 * and username joined by a line feed, identifies a login throughout: listing splits it, and
 * lookups and writes build it again. A successful save, remove or deleteAll emits changed before
 * its own callback runs. The overloads with plainer reply types convert the answers of the others.
 */
#include "core/passwords/PasswordVault.h"

#include <algorithm>
#include <map>

#include "core/base/Json.h"
#include "core/base/MainQueue.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"
#include "core/passwords/LoginChecks.h"
#include "core/passwords/LoginKeyring.h"

namespace mirl {

namespace {

using VaultErrorKind = PasswordVaultError::Kind;

// Runs one blocking operation, its failures turned into the vault's own error.
template <class T, class F>
VaultAnswer<T> attempt(F operation) {
    // The order of the handlers matters: PasswordVaultError is itself a std::exception, so a
    // general handler placed first would catch it and replace its kind with keyring. Either the
    // value or the error is filled, which lets callers test just one of them.
    try {
        return {operation(), std::nullopt};
    } catch (const PasswordVaultError& error) {
        return {std::nullopt, error};
    } catch (const LoginKeyringError& error) {
        return {std::nullopt, PasswordVaultError(VaultErrorKind::keyring, error.what())};
    } catch (const std::exception& error) {
        return {std::nullopt, PasswordVaultError(VaultErrorKind::keyring, error.what())};
    }
}

// A write has no result to put in a VaultAnswer, so a bool stands in and is dropped. What comes
// back is the error alone, and nullopt means success.
template <class F>
std::optional<PasswordVaultError> attemptWrite(F operation) {
    return attempt<bool>([&] {
               operation();
               return true;
           })
        .error;
}

// The title a label shows: what follows our prefix, none for a label of another program or for
// the origin itself (written when the login had no title).
std::string titleFromLabel(std::string_view label, std::string_view origin) {
    if (!label.starts_with(PasswordVault::labelPrefix)) return {};
    // The label "mirl · Bank" gives "Bank". This undoes what write does, where an untitled login
    // gets its origin after the prefix.
    std::string_view title = label.substr(PasswordVault::labelPrefix.size());
    if (title == origin) return {};
    return std::string(title);
}

std::optional<PasswordEntry> entryFromItem(const LoginKeyring::Item& item) {
    // The split is at the first line feed; whatever follows counts as the username and is judged
    // by the check below. An account without a line feed is no login of this form and is skipped.
    auto newline = item.account.find('\n');
    if (newline == std::string::npos) return std::nullopt;
    std::string origin = item.account.substr(0, newline);
    std::string username = item.account.substr(newline + 1);
    // An origin that normalizing would alter is left out, so listed origins are in one spelling
    // and can be compared as plain strings, as usernames does.
    if (normalizedLoginOrigin(origin) != origin) return std::nullopt;
    // Any program of the session can write items: a name that isn't one never reaches a card.
    if (!isValidLoginUsername(username)) return std::nullopt;
    // This has to come before the return, which moves origin away.
    std::string title = titleFromLabel(item.label, origin);
    return PasswordEntry{item.account, std::move(origin), std::move(username), std::move(title)};
}

// The tests run in order and the first fault is the one reported. Messages name the broken rule
// and not the value, which keeps passwords, notes and usernames out of them. The title isn't
// tested, since write shortens it instead.
void check(const PasswordOffer& login) {
    const char* fault = nullptr;
    if (normalizedLoginOrigin(login.origin) != login.origin)
        fault = "the website isn’t an https address";
    else if (!isValidLoginUsername(login.username))
        fault = "the username needs 1 to 256 characters without control characters";
    else if (!isStorablePassword(login.password))
        fault = "the password is empty, too long or holds a NUL character";
    else if (!areStorableNotes(login.notes))
        fault = "the notes are longer than 16384 bytes";
    if (fault)
        throw PasswordVaultError(VaultErrorKind::invalidValue, std::string("this login can’t be saved: ") + fault);
}

// Both keys are written even when the notes are empty, because decodeSecret treats an item without
// either key as corrupt.
std::string encodeSecret(const PasswordOffer& login) {
    JsonWriter out;
    out.beginObject();
    out.key("password");
    out.string(login.password);
    out.key("notes");
    out.string(login.notes);
    out.endObject();
    return out.take();
}

PasswordSecret decodeSecret(const LoginKeyring::Secret& secret) {
    // The marker alone decides how the data is read. With the current marker it must be JSON; with
    // another marker or none it is taken as the password itself, even if it happens to look like
    // JSON.
    if (secret.marker && *secret.marker == PasswordVault::itemMarker) {
        try {
            auto value = parseJson(secret.data);
            const JsonValue* password = value.find("password");
            const JsonValue* notes = value.find("notes");
            // A missing key or a value that isn't a string doesn't return here and so ends at the
            // same corruptItem error as a parse failure.
            if (password && notes && password->isString() && notes->isString())
                return {password->asString(), notes->asString()};
        } catch (const std::exception&) {
        }
        // The parser's message could quote the secret: say only what kind of fault it was.
        throw PasswordVaultError(VaultErrorKind::corruptItem, "the saved password’s data can’t be read");
    }
    // An item of the older form holds the bare password.
    if (!isValidUtf8(secret.data))
        throw PasswordVaultError(VaultErrorKind::corruptItem, "the saved password isn’t UTF-8 text");
    // The older form has no place for notes, so they come back empty.
    return {secret.data, {}};
}

}  // namespace

std::string PasswordEntry::displayName() const {
    if (!title.empty()) return title;
    // An origin that doesn't parse, or has no host, falls through and is shown whole.
    if (auto url = Url::parse(origin); url && url->host()) return *url->host();
    return origin;
}

// The keyring and the main queue are kept by reference, and queued jobs hold plain pointers to
// them, so both must outlive the vault and its unfinished jobs.
PasswordVault::PasswordVault(LoginKeyring& keyring, BackgroundQueue& background, MainQueue& mainQueue)
    : keyring_(keyring), mainQueue_(mainQueue), worker_(background) {}

// Every lookup goes by this string. A changed prefix or another text form of the id would leave
// the logins already stored out of reach.
std::string PasswordVault::service(const Uuid& profileID) {
    return "app.quorvel.mirl.passwords." + profileID.toString();
}

std::vector<PasswordEntry> PasswordVault::readEntries(LoginKeyring& keyring, const Uuid& profileID) {
    std::vector<PasswordEntry> entries;
    // The keyring may hold two items of one account (one of the older form is replaced by a new
    // item before it is removed): the login is listed once, with the current item's title.
    std::map<std::string, std::pair<std::size_t, bool>> seen;
    for (const auto& item : keyring.items(service(profileID))) {
        auto entry = entryFromItem(item);
        if (!entry) continue;
        bool current = item.marker == itemMarker;
        // For each account, seen holds its index in entries and whether that entry came from a
        // current item. entries.size() is the index the push_back below will fill; for an account
        // already seen, try_emplace changes nothing and returns the earlier record.
        auto [found, added] = seen.try_emplace(entry->account, entries.size(), current);
        if (added) {
            entries.push_back(std::move(*entry));
        } else if (current && !found->second.second) {
            // The current item takes over the older one's slot. For items X (older), Y, X
            // (current), the list stays X, Y, with X now titled by its current item. In the
            // reverse order the older item is ignored.
            entries[found->second.first] = std::move(*entry);
            found->second.second = true;
        }
    }
    // Sorting has to wait until the loop is done, because seen refers to entries by index. The
    // stable sort keeps the keyring's order among logins of one origin.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PasswordEntry& a, const PasswordEntry& b) { return a.origin < b.origin; });
    return entries;
}

PasswordSecret PasswordVault::readSecret(LoginKeyring& keyring, const Uuid& profileID, const std::string& origin,
                                         const std::string& username) {
    // The item found may be of either form, so decodeSecret looks at its marker again. Errors
    // thrown by the keyring itself pass through here and get their kind in attempt.
    auto secret = keyring.find(service(profileID), loginAccount(origin, username), std::string(itemMarker));
    if (!secret) throw PasswordVaultError(VaultErrorKind::notFound, "the saved password wasn’t found");
    return decodeSecret(*secret);
}

void PasswordVault::write(LoginKeyring& keyring, const PasswordOffer& login, bool replacing) {
    // Checking and encoding come before the first keyring call, so a refused login leaves the
    // stored items untouched.
    check(login);
    const std::string itemService = service(login.profileID);
    const std::string account = loginAccount(login.origin, login.username);
    const std::string data = encodeSecret(login);
    // An untitled login gets its origin as the label's text, which titleFromLabel turns back into
    // an empty title. Longer titles are cut to largestLoginTitle.
    const std::string label = std::string(labelPrefix) +
                              (login.title.empty() ? login.origin : characterPrefix(login.title, largestLoginTitle));
    const std::string marker(itemMarker);
    if (!replacing) {
        // The test and the add are separate calls; the worker runs one job at a time, so no other
        // queued job of this vault comes between them.
        if (keyring.contains(itemService, account))
            throw PasswordVaultError(VaultErrorKind::duplicateItem, "this account is already saved");
        keyring.add(itemService, account, marker, label, data);
        return;
    }
    // An item of the older form is not rewritten in place, where its secret and its marker would
    // change in separate calls and a kill between them would leave the new secret read as a bare
    // password: the new item comes first, the older goes after.
    if (!keyring.replace(itemService, account, marker, label, data)) keyring.add(itemService, account, marker, label, data);
    // This is reached only once the new item is stored, as a failure above throws first. If the
    // program stops just before it, two items of the account remain, and readEntries lists them as
    // one.
    keyring.removeOthers(itemService, account, marker);
}

// The removal goes by service alone, without listing first, so items that readEntries would skip
// are included.
void PasswordVault::deleteAll(LoginKeyring& keyring, const Uuid& profileID) { keyring.removeAll(service(profileID)); }

// Nothing here catches exceptions, so a job must turn its failures into its result, as those using
// attempt do. The job must not touch the vault either; only the reply is given one.
template <class Job, class Reply>
void PasswordVault::perform(Job job, Reply reply) {
    // The queue's pointer and a weak handle are captured instead of this, because the vault may be
    // gone when the job runs.
    worker_.run([job = std::move(job), reply = std::move(reply), queue = &mainQueue_,
                 weak = lifetime_.weak()]() mutable {
        auto result = job();
        // The handle is resolved on the main queue, in the same task that runs the reply. If the
        // vault has gone by then, the result is dropped and the caller's callback is never called.
        queue->post([reply = std::move(reply), result = std::move(result), weak]() mutable {
            if (auto* vault = Lifetime<PasswordVault>::get(weak)) reply(*vault, std::move(result));
        });
    });
}

void PasswordVault::entries(const Uuid& profileID, std::function<void(VaultAnswer<std::vector<PasswordEntry>>)> done) {
    // The profile id is copied, since the caller's reference may have ended by the time the worker
    // gets to the job.
    perform([keyring = &keyring_, profileID] {
                return attempt<std::vector<PasswordEntry>>([&] { return readEntries(*keyring, profileID); });
            },
            [done = std::move(done)](PasswordVault&, VaultAnswer<std::vector<PasswordEntry>> answer) {
                done(std::move(answer));
            });
}

void PasswordVault::usernames(const std::string& origin, const Uuid& profileID,
                              std::function<void(std::vector<std::string>)> done) {
    perform(
        [keyring = &keyring_, profileID, origin] {
            std::vector<std::string> names;
            auto listed = attempt<std::vector<PasswordEntry>>([&] { return readEntries(*keyring, profileID); });
            // Origins are compared character by character, so the caller has to pass the
            // normalized form. After a failed listing names stays empty.
            if (listed.value)
                for (auto& entry : *listed.value)
                    if (entry.origin == origin) names.push_back(std::move(entry.username));
            // The order is by character value, not by language: "Zoe" comes before "adam".
            std::sort(names.begin(), names.end());
            return names;
        },
        [done = std::move(done)](PasswordVault&, std::vector<std::string> names) { done(std::move(names)); });
}

void PasswordVault::secret(const Uuid& profileID, const std::string& origin, const std::string& username,
                           std::function<void(VaultAnswer<PasswordSecret>)> done) {
    perform(
        [keyring = &keyring_, profileID, origin, username] {
            return attempt<PasswordSecret>([&] { return readSecret(*keyring, profileID, origin, username); });
        },
        [done = std::move(done)](PasswordVault&, VaultAnswer<PasswordSecret> answer) { done(std::move(answer)); });
}

void PasswordVault::save(const PasswordOffer& login, bool replacing,
                         std::function<void(std::optional<PasswordVaultError>)> done) {
    perform([keyring = &keyring_, login, replacing] { return attemptWrite([&] { write(*keyring, login, replacing); }); },
            [done = std::move(done), profileID = login.profileID](PasswordVault& vault,
                                                                  std::optional<PasswordVaultError> error) {
                // Listeners of changed hear of the save before done does; a failed save announces
                // nothing.
                if (!error) vault.announce(profileID);
                done(std::move(error));
            });
}

void PasswordVault::remove(const PasswordEntry& entry, const Uuid& profileID,
                           std::function<void(std::optional<PasswordVaultError>)> done) {
    // service is static, so the job can call it without the vault.
    perform([keyring = &keyring_, account = entry.account,
             profileID] { return attemptWrite([&] { keyring->remove(service(profileID), account); }); },
            [done = std::move(done), profileID](PasswordVault& vault, std::optional<PasswordVaultError> error) {
                if (!error) vault.announce(profileID);
                done(std::move(error));
            });
}

void PasswordVault::deleteAll(const Uuid& profileID, std::function<void(std::optional<PasswordVaultError>)> done) {
    // The keyring as first argument selects the static overload, so this doesn't call itself.
    perform([keyring = &keyring_, profileID] { return attemptWrite([&] { deleteAll(*keyring, profileID); }); },
            [done = std::move(done), profileID](PasswordVault& vault, std::optional<PasswordVaultError> error) {
                if (!error) vault.announce(profileID);
                done(std::move(error));
            });
}

void PasswordVault::contains(const Uuid& profileID, const std::string& origin, const std::string& username,
                             std::function<void(bool)> done) {
    // A false answer is no promise that a save will succeed; write tests for the account again.
    perform(
        [keyring = &keyring_, profileID, origin, username] {
            // Failures count as absent.
            return attempt<bool>([&] {
                       return keyring->contains(service(profileID), loginAccount(origin, username));
                   }).value.value_or(false);
        },
        [done = std::move(done)](PasswordVault&, bool found) { done(found); });
}

void PasswordVault::notes(const Uuid& profileID, const std::string& origin, const std::string& username,
                          std::function<void(Answer<std::string>)> done) {
    // The whole secret is read and decoded to get at the notes; the password goes no further than
    // this callback.
    secret(profileID, origin, username, [done = std::move(done)](VaultAnswer<PasswordSecret> answer) {
        // attempt fills the error whenever the value is missing, so it is read here without a
        // test.
        if (!answer.value) return done({std::nullopt, answer.error->what()});
        done({std::move(answer.value->notes), {}});
    });
}

void PasswordVault::entries(const Uuid& profileID, std::function<void(Answer<std::vector<Entry>>)> done) {
    // The lambda's parameter type selects the other overload, the one that reads the keyring.
    entries(profileID, [done = std::move(done)](VaultAnswer<std::vector<PasswordEntry>> answer) {
        if (!answer.value) return done({std::nullopt, answer.error->what()});
        std::vector<Entry> list;
        for (auto& entry : *answer.value)
            list.push_back({std::move(entry.origin), std::move(entry.username), std::move(entry.title)});
        done({std::move(list), {}});
    });
}

void PasswordVault::save(const PasswordOffer& login, bool replacing, std::function<void(std::string)> done) {
    save(login, replacing, [done = std::move(done)](std::optional<PasswordVaultError> error) {
        // An empty string tells the caller that the save succeeded.
        done(error ? std::string(error->what()) : std::string());
    });
}

// This goes straight to the worker, since perform would drop the completion along with the vault.
// It emits no changed signal.
void PasswordVault::eraseProfileData(const Uuid& profileID, Completion done) {
    // The completion goes back to the main queue, where the caller guards its own lifetime;
    // it runs also when the vault has gone.
    worker_.run([keyring = &keyring_, queue = &mainQueue_, profileID, done = std::move(done)] {
        // Stays null on success. On failure it carries the original exception to the main queue,
        // so done runs in both cases and nothing is thrown into the worker.
        std::exception_ptr failure;
        try {
            deleteAll(*keyring, profileID);
        } catch (...) {
            failure = std::current_exception();
        }
        queue->post([done, failure] { done(failure); });
    });
}

}  // namespace mirl
