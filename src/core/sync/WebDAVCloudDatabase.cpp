/*
 * Keeps sync records as single files in a WebDAV folder and moves them with chained asynchronous
 * requests. Requests leave through send, whose answer arrives together with the database object,
 * so that a callback can start the next step. A fetch lists the zone, compares its tags with the
 * saved state, then repeats fetchNext until nothing is pending. A save repeats saveNext, which
 * writes through put and reports a conflict through serverCopy. Each run carries its progress in
 * one shared Fetch or Save that the waiting callback holds. The folders must exist before files go
 * into them, so saveZone comes before the first write.
 */
#include "core/sync/WebDAVCloudDatabase.h"

#include <set>

#include "core/base/HexDigest.h"
#include "core/base/UrlValue.h"
#include "core/sync/SyncSealing.h"
#include "core/sync/WebDAVMultistatus.h"

namespace mirl {

namespace {

// Asks for just the two properties parseMultistatus reads, which keeps a long listing short.
constexpr std::string_view propfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:getetag/>"
    "<D:resourcetype/></D:prop></D:propfind>";
// Caps answers that carry little: folder and PUT replies, the key file, and the properties of a
// single file.
constexpr std::size_t smallAnswerLimit = 64 * 1024;

using Code = CloudDatabaseError::Code;

std::exception_ptr davFailure(Code code, const std::string& message) {
    return std::make_exception_ptr(CloudDatabaseError(code, message));
}

// The fallback matters where a caller refuses an answer webDAVError has nothing against, such as a
// status other than 207 in accountStatus: the caller still gets a real exception rather than a
// null one.
std::exception_ptr davFailure(const WebDAVResponse& response) {
    if (auto error = webDAVError(response)) return std::make_exception_ptr(*error);
    return davFailure(Code::serverResponseLost, "The server’s answer can’t be read.");
}

WebDAVRequest propfind(std::string url, const char* depth) {
    return WebDAVRequest{"PROPFIND",
                         std::move(url),
                         {std::string("Depth: ") + depth, "Content-Type: application/xml; charset=utf-8"},
                         std::string(propfindBody)};
}

bool succeeded(const WebDAVResponse& response) { return !webDAVError(response).has_value(); }

// Some servers tag no file at all (sabre/dav's plain file-system classes give no ETag). Their
// records carry a tag made here from the file's content instead; a save over such a record
// reads the file first and writes only when it is the one this computer saw.
constexpr std::string_view contentTagPrefix = "mirl-content:";

// The prefix keeps these tags apart from the server's: an ETag is a quoted string, perhaps after
// W/, so it can't start with these letters. A content tag must never be sent in If-Match, since
// the server doesn't know it.
std::string contentTag(std::string_view body) { return std::string(contentTagPrefix) + hexDigest(body); }
bool isContentTag(const std::optional<std::string>& tag) { return tag && tag->starts_with(contentTagPrefix); }

// A weak tag never matches If-Match, which compares strongly: Apache tags a file changed within
// the current second weakly in its GET and PUT answers (while its listing tags it strongly).
std::optional<std::string> strongTag(const std::optional<std::string>& tag) {
    // W/"5" gives none, "5" in its quotes comes back unchanged. Callers take none as a sign to
    // look for a tag elsewhere.
    if (!tag || tag->starts_with("W/")) return std::nullopt;
    return tag;
}

std::string pathOf(const std::string& url) {
    auto parsed = Url::parse(url);
    return parsed ? parsed->path() : std::string();
}

}  // namespace

// Enters a saved record's tag in the state fetchChanges compares against, so that the next listing
// with the same tag doesn't read this computer's own save back. Without a tag the entry is
// dropped, and the file counts as new if the server still lists it. A state of the wrong shape is
// replaced by an empty listing, which makes the next fetch read every record.
void noteSavedInState(std::optional<JsonValue>& state, const std::string& name,
                      const std::optional<std::string>& tag) {
    if (!state || !state->isObject()) state = JsonValue::object({{"listing", JsonValue::object()}});
    auto& listing = (*state)["listing"];
    if (!listing.isObject()) listing = JsonValue::object();
    if (tag)
        listing[name] = *tag;
    else
        listing.erase(name);
}

// One fetchChanges run. `before` holds the tags of the last run, `listing` those that become the
// next state, and `pending` the names still to be read.
struct WebDAVCloudDatabase::Fetch {
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> listing;
    std::vector<std::string> pending;
    CloudChanges changes;
    std::function<void(std::optional<CloudChanges>, std::exception_ptr)> done;
};

// One saveRecords run. `next` is the index of the first record not yet taken up; `records` must
// not change during the run, because saveNext and put work with references into it.
struct WebDAVCloudDatabase::Save {
    std::vector<CloudRecord> records;
    std::size_t next = 0;
    CloudSaveResult result;
    std::function<void(CloudSaveResult)> done;
};

WebDAVCloudDatabase::WebDAVCloudDatabase(MainQueue& queue, WebDAVAccount account, WebDAVTransport transport)
    : queue_(queue), account_(std::move(account)), transport_(std::move(transport)) {
    // The lambda captures the queue by reference, so the queue has to outlive this object.
    if (!transport_)
        transport_ = [&queue](const WebDAVAccount& account, WebDAVRequest request, std::size_t limit,
                              std::function<void(WebDAVResponse)> done) {
            sendWebDAVRequest(queue, account, std::move(request), limit, std::move(done));
        };
    if (!account_.address.empty() && account_.address.back() != '/') account_.address += '/';
}

std::string WebDAVCloudDatabase::accountID() const { return account_.user + "@" + account_.address; }
std::string WebDAVCloudDatabase::containerURL() const { return account_.address + "app.quorvel.mirl/"; }
std::string WebDAVCloudDatabase::zoneURL() const { return containerURL() + "MirlSyncV1/"; }

// The one way out to the transport. lifetime_.guard turns a callback that takes the database into
// one that takes the response alone, so callbacks use the reference they are handed and don't
// capture `this`.
void WebDAVCloudDatabase::send(WebDAVRequest request, std::size_t limit,
                               std::function<void(WebDAVCloudDatabase&, WebDAVResponse)> done) {
    transport_(account_, std::move(request), limit, lifetime_.guard(std::move(done)));
}

void WebDAVCloudDatabase::accountStatus(std::function<void(CloudAccountStatus, std::exception_ptr)> done) {
    if (account_.address.empty() || account_.user.empty() || account_.password.empty()) {
        // Posted rather than called directly, so that `done` doesn't run before accountStatus has
        // returned.
        queue_.post([done] { done(CloudAccountStatus::noAccount, nullptr); });
        return;
    }
    send(propfind(account_.address, "0"), multistatusByteLimit,
         [done](WebDAVCloudDatabase&, WebDAVResponse response) {
             // Only 207 is the answer of a WebDAV folder to PROPFIND; an ordinary web page with
             // status 200 doesn't make the account available.
             if (response.result == CURLE_OK && response.status == 207)
                 done(CloudAccountStatus::available, nullptr);
             else
                 done(CloudAccountStatus::couldNotDetermine, davFailure(response));
         });
}

void WebDAVCloudDatabase::saveZone(std::function<void(std::exception_ptr)> done) {
    // 405: the folder exists already.
    auto made = [](const WebDAVResponse& response) { return succeeded(response) || response.status == 405; };
    // The outer folder goes first, since MKCOL doesn't create missing parents. As an existing
    // folder counts as made, the call can be repeated, also after a run that stopped between the
    // two.
    send({"MKCOL", containerURL(), {}, std::nullopt}, smallAnswerLimit,
         [done, made](WebDAVCloudDatabase& self, WebDAVResponse response) {
             if (!made(response)) return done(davFailure(response));
             self.send({"MKCOL", self.zoneURL(), {}, std::nullopt}, smallAnswerLimit,
                       [done, made](WebDAVCloudDatabase&, WebDAVResponse zone) {
                           done(made(zone) ? nullptr : davFailure(zone));
                       });
         });
}

void WebDAVCloudDatabase::deleteZone(std::function<void(std::exception_ptr)> done) {
    // Removes the records but not the key file, which lies in the container beside the zone. A
    // zone that is already gone counts as deleted.
    send({"DELETE", zoneURL(), {}, std::nullopt}, smallAnswerLimit,
         [done](WebDAVCloudDatabase&, WebDAVResponse response) {
             done(succeeded(response) || response.status == 404 ? nullptr : davFailure(response));
         });
}

void WebDAVCloudDatabase::fetchChanges(
    const std::optional<JsonValue>& state,
    std::function<void(std::optional<CloudChanges>, std::exception_ptr)> done) {
    auto fetch = std::make_shared<Fetch>();
    fetch->done = std::move(done);
    // Without a usable listing `before` stays empty: every record is then read and no deletion is
    // reported.
    if (state)
        if (const auto* listing = state->find("listing"); listing && listing->isObject())
            for (const auto& [name, tag] : listing->asObject())
                if (tag.isString()) fetch->before[name] = tag.asString();
    // Depth 1 lists the folder itself and its direct children; folderListing leaves the folder
    // out.
    send(propfind(zoneURL(), "1"), multistatusByteLimit,
         [fetch](WebDAVCloudDatabase& self, WebDAVResponse response) {
             // Tested before the general failures so that the caller can tell a missing zone from
             // other errors.
             if (response.result == CURLE_OK && (response.status == 404 || response.status == 409))
                 return fetch->done(std::nullopt,
                                    davFailure(Code::zoneNotFound, "The sync folder isn’t on the server."));
             if (!succeeded(response)) return fetch->done(std::nullopt, davFailure(response));
             if (response.status != 207)
                 return fetch->done(std::nullopt, davFailure(Code::serverResponseLost,
                                                             "The server’s listing can’t be read."));
             std::map<std::string, std::string> files;
             try {
                 files = folderListing(parseMultistatus(response.body), pathOf(self.zoneURL()));
             } catch (const MultistatusError& e) {
                 return fetch->done(std::nullopt, davFailure(Code::serverResponseLost, e.what()));
             }
             // With a at tag 1 and b at tag 2 in `before`, and the server listing a at 1 and c at
             // 3, only c becomes pending and b is reported as deleted below.
             for (const auto& [file, tag] : files) {
                 auto name = recordNameOfFile(file);
                 if (!name) continue;  // another kind of file: not sync's
                 // A file without a tag yet is read every time until it has one.
                 if (!tag.empty()) fetch->listing[*name] = tag;
                 auto seen = fetch->before.find(*name);
                 if (tag.empty() || seen == fetch->before.end() || seen->second != tag)
                     fetch->pending.push_back(*name);
             }
             // Taken from the files and not from `fetch->listing`, which lacks those without a
             // tag: they would otherwise be reported as deleted while still on the server.
             std::set<std::string> present;
             for (const auto& [file, tag] : files)
                 if (auto name = recordNameOfFile(file)) present.insert(*name);
             for (const auto& [name, tag] : fetch->before)
                 if (!present.contains(name)) fetch->changes.deletions.push_back(name);
             self.fetchNext(fetch);
         });
}

// Reads one pending file per call and calls itself from the answer. The new state is handed out
// only once all are read; a failed GET ends the run without one, so the next run starts from the
// old state and finds the same changes again.
void WebDAVCloudDatabase::fetchNext(std::shared_ptr<Fetch> fetch) {
    if (fetch->pending.empty()) {
        JsonValue::Object listing;
        for (const auto& [name, tag] : fetch->listing) listing.emplace_back(name, tag);
        fetch->changes.state = JsonValue::object({{"listing", JsonValue::object(std::move(listing))}});
        return fetch->done(std::move(fetch->changes), nullptr);
    }
    auto name = fetch->pending.back();
    fetch->pending.pop_back();
    // The file name can be dereferenced unchecked because pending names come from
    // recordNameOfFile, which accepts only names recordFileName can build.
    send({"GET", zoneURL() + *recordFileName(name), {}, std::nullopt}, syncRecordFileByteLimit,
         [fetch, name](WebDAVCloudDatabase& self, WebDAVResponse response) {
             if (response.result == CURLE_OK && response.status == 404) {
                 fetch->listing.erase(name);  // gone since the listing
             } else if (!succeeded(response)) {
                 return fetch->done(std::nullopt, davFailure(response));
             } else {
                 auto listed = fetch->listing.find(name);
                 auto tag = strongTag(response.etag);
                 // The listing's tag may be older than the body just read. If the file changed in
                 // between, that tag won't match the next listing and the file is read again.
                 if (!tag && listed != fetch->listing.end()) tag = strongTag(listed->second);
                 if (!tag) tag = contentTag(response.body);
                 fetch->listing[name] = *tag;
                 fetch->changes.records.push_back({name, std::move(response.body), tag});
             }
             self.fetchNext(fetch);
         });
}

void WebDAVCloudDatabase::saveRecords(std::vector<CloudRecord> records,
                                      std::function<void(CloudSaveResult)> done) {
    auto save = std::make_shared<Save>();
    save->records = std::move(records);
    save->done = std::move(done);
    saveNext(save);
}

// Takes up one record per call. A record that fails is noted in the result and the run goes on, so
// one batch can have both saved and failed records.
void WebDAVCloudDatabase::saveNext(std::shared_ptr<Save> save) {
    if (save->next == save->records.size()) {
        // Posted so that an empty batch, or one whose names are all refused, also answers after
        // saveRecords has returned.
        queue_.post([save] { save->done(std::move(save->result)); });
        return;
    }
    const auto& record = save->records[save->next++];
    auto file = recordFileName(record.name);
    if (!file) {
        save->result.failed.emplace(
            record.name, CloudDatabaseError(Code::serverRejectedRequest, "The record name can’t be used."));
        return saveNext(save);
    }
    auto url = zoneURL() + *file;
    // A record with a server tag is written only over that very version, and one without a tag
    // only where no file exists yet. The server makes both checks itself and answers 412 when they
    // don't hold.
    if (!isContentTag(record.changeTag))
        return put(save, record, url,
                   record.changeTag ? "If-Match: " + *record.changeTag : "If-None-Match: *");
    send({"GET", url, {}, std::nullopt}, syncRecordFileByteLimit,
         [save, record, url](WebDAVCloudDatabase& self, WebDAVResponse current) {
             if (current.result == CURLE_OK && current.status == 404) {
                 save->result.failed.emplace(
                     record.name, CloudDatabaseError(Code::unknownItem, "The record isn’t on the server."));
                 return self.saveNext(save);
             }
             if (!succeeded(current)) {
                 save->result.failed.emplace(record.name, *webDAVError(current));
                 return self.saveNext(save);
             }
             if (contentTag(current.body) != *record.changeTag)
                 return self.serverCopy(save, record, url, std::move(current));
             // Unchanged since this computer saw it; the date narrows what could come between.
             self.put(save, record, url,
                      current.lastModified ? "If-Unmodified-Since: " + *current.lastModified : std::string());
         });
}

// Sends the PUT and sorts its outcome; every path records a result for the record and then goes on
// to saveNext, or the batch would never finish. An empty condition sends no condition header.
void WebDAVCloudDatabase::put(std::shared_ptr<Save> save, const CloudRecord& record, const std::string& url,
                              const std::string& condition) {
    std::vector<std::string> headers = {"Content-Type: application/json"};
    if (!condition.empty()) headers.push_back(condition);
    auto fail = [save, name = record.name](CloudDatabaseError error) {
        save->result.failed.emplace(name, error);
    };
    send({"PUT", url, headers, record.body}, smallAnswerLimit,
         [save, url, fail, record](WebDAVCloudDatabase& self, WebDAVResponse response) {
             if (response.result == CURLE_OK && response.status == 412) {
                 // Changed elsewhere, or gone: the server's copy decides which.
                 return self.send(
                     {"GET", url, {}, std::nullopt}, syncRecordFileByteLimit,
                     [save, fail, record, url](WebDAVCloudDatabase& self, WebDAVResponse current) {
                         if (current.result == CURLE_OK && current.status == 404) {
                             fail(CloudDatabaseError(Code::unknownItem, "The record isn’t on the server."));
                         } else if (!succeeded(current)) {
                             fail(*webDAVError(current));
                         } else {
                             return self.serverCopy(save, record, url, std::move(current));
                         }
                         self.saveNext(save);
                     });
             }
             // The file's parent folder is missing. A PUT creates the file but not the folder
             // above it.
             if (response.result == CURLE_OK && (response.status == 404 || response.status == 409)) {
                 fail(CloudDatabaseError(Code::zoneNotFound, "The sync folder isn’t on the server."));
                 return self.saveNext(save);
             }
             if (auto error = webDAVError(response)) {
                 fail(*error);
                 return self.saveNext(save);
             }
             // The new tag goes back with the saved record so that its next save can be
             // conditional. If the server names no strong tag, the hash of the body just sent
             // stands in.
             self.tagOf(url, response.etag,
                        [save, record](WebDAVCloudDatabase& self, std::optional<std::string> tag) {
                            save->result.saved.push_back(
                                {record.name, record.body, tag ? tag : contentTag(record.body)});
                            self.saveNext(save);
                        });
         });
}

void WebDAVCloudDatabase::serverCopy(std::shared_ptr<Save> save, const CloudRecord& record,
                                     const std::string& url, WebDAVResponse current) {
    // The tag and the body are separate members, so moving the body into the callback leaves the
    // tag intact whichever argument is evaluated first.
    tagOf(url, current.etag,
          [save, record, body = std::move(current.body)](WebDAVCloudDatabase& self,
                                                         std::optional<std::string> tag) {
              CloudDatabaseError changed(Code::serverRecordChanged, "The record changed on the server.");
              // The caller gets the server's body together with its tag, enough to merge and save
              // again over exactly that version.
              changed.serverRecord = CloudRecord{record.name, body, tag ? tag : contentTag(body)};
              save->result.failed.emplace(record.name, changed);
              self.saveNext(save);
          });
}

void WebDAVCloudDatabase::tagOf(const std::string& url, std::optional<std::string> known,
                                std::function<void(WebDAVCloudDatabase&, std::optional<std::string>)> done) {
    // With a strong tag at hand `done` runs at once, within this call; otherwise it runs after one
    // more request.
    if (auto strong = strongTag(known)) return done(*this, strong);
    send(propfind(url, "0"), smallAnswerLimit, [done](WebDAVCloudDatabase& self, WebDAVResponse response) {
        std::optional<std::string> tag;
        // Depth 0 describes the file alone, so any other number of entries is not trusted for a
        // tag. A failed or unreadable answer isn't an error here: the tag stays empty and the
        // callers use a content tag.
        if (response.result == CURLE_OK && response.status == 207) try {
                auto entries = parseMultistatus(response.body);
                if (entries.size() == 1) tag = strongTag(entries.front().etag);
            } catch (const MultistatusError&) {
            }
        done(self, tag);
    });
}

void WebDAVCloudDatabase::readKeyFile(
    std::function<void(std::optional<std::string>, std::exception_ptr)> done) {
    send({"GET", containerURL() + std::string(syncKeyFileName), {}, std::nullopt}, smallAnswerLimit,
         [done](WebDAVCloudDatabase&, WebDAVResponse response) {
             // No body and no error together mean that there is no key file yet, which is
             // different from failing to read it.
             if (response.result == CURLE_OK && response.status == 404) return done(std::nullopt, nullptr);
             if (!succeeded(response)) return done(std::nullopt, davFailure(response));
             done(std::move(response.body), nullptr);
         });
}

void WebDAVCloudDatabase::createKeyFile(std::string body, std::function<void(std::exception_ptr)> done) {
    // If-None-Match: * lets the server decide between two computers creating the key at once: the
    // first PUT makes the file, the second gets 412 and leaves the first key in place.
    send({"PUT",
          containerURL() + std::string(syncKeyFileName),
          {"Content-Type: application/json", "If-None-Match: *"},
          std::move(body)},
         smallAnswerLimit, [done](WebDAVCloudDatabase&, WebDAVResponse response) {
             if (response.result == CURLE_OK && response.status == 412)
                 return done(
                     davFailure(Code::serverRecordChanged, "Another computer made the sync key first."));
             done(succeeded(response) ? nullptr : davFailure(response));
         });
}

}  // namespace mirl
