#pragma once

#include <string>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/sync/CloudDatabase.h"
#include "core/sync/WebDAVClient.h"

namespace mirl {

// Sync's records in a WebDAV folder the user has: the container "app.quorvel.mirl/" under the
// address holds "key.json" and the zone "MirlSyncV1/", one "<record name>.json" per record;
// change tags are ETags, so a save over a record changed elsewhere fails with 412. A server that
// gives no ETags gets tags made from the files' content, checked by reading before writing. No
// push: changes are found by listing the zone against the tags seen last time.
class WebDAVCloudDatabase final : public CloudDatabase {
public:
    // Requests go through `transport`, or sendWebDAVRequest on `queue` without one.
    WebDAVCloudDatabase(MainQueue& queue, WebDAVAccount account, WebDAVTransport transport = {});

    std::string accountID() const override;
    void accountStatus(std::function<void(CloudAccountStatus, std::exception_ptr)> done) override;
    void saveZone(std::function<void(std::exception_ptr)> done) override;
    void deleteZone(std::function<void(std::exception_ptr)> done) override;
    void fetchChanges(const std::optional<JsonValue>& state,
                      std::function<void(std::optional<CloudChanges>, std::exception_ptr)> done) override;
    void saveRecords(std::vector<CloudRecord> records, std::function<void(CloudSaveResult)> done) override;
    void readKeyFile(std::function<void(std::optional<std::string>, std::exception_ptr)> done) override;
    void createKeyFile(std::string body, std::function<void(std::exception_ptr)> done) override;

    std::string containerURL() const;
    std::string zoneURL() const;

private:
    struct Fetch;
    struct Save;
    void send(WebDAVRequest request, std::size_t limit,
              std::function<void(WebDAVCloudDatabase&, WebDAVResponse)> done);
    void fetchNext(std::shared_ptr<Fetch> fetch);
    void saveNext(std::shared_ptr<Save> save);
    // Writes one record under `condition` (a header line, or none).
    void put(std::shared_ptr<Save> save, const CloudRecord& record, const std::string& url,
             const std::string& condition);
    // The record failed as changed on the server, which has `current` now.
    void serverCopy(std::shared_ptr<Save> save, const CloudRecord& record, const std::string& url,
                    WebDAVResponse current);
    // The tag of one file, for servers that leave it out of a GET or PUT answer (lighttpd does
    // for a file changed within the current second) but always list it.
    void tagOf(const std::string& url, std::optional<std::string> known,
               std::function<void(WebDAVCloudDatabase&, std::optional<std::string>)> done);

    MainQueue& queue_;
    WebDAVAccount account_;
    WebDAVTransport transport_;
    Lifetime<WebDAVCloudDatabase> lifetime_{this};
};

}  // namespace mirl
