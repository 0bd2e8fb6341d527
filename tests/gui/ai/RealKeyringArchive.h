#pragma once

#include "core/ai/ChatArchive.h"
#include "core/app/BrowserApplication.h"
#include "platform/GLibMainQueue.h"
#include "platform/SecretKeychain.h"
#include "platform/ThreadBackgroundQueue.h"
#include "support/TempDir.h"

namespace mirl::test {

// The saved chats as the program keeps them: their key in the session's real secret service,
// the file and the keyring dealt with on worker threads.
struct RealKeyringArchive {
    TempDir archiveFolder;
    SecretKeychain secrets;
    GLibMainQueue archiveQueue;
    ThreadBackgroundQueue archiveWorkers{1};

    BrowserApplication::Options archiveOptions() {
        BrowserApplication::Options options;
        options.chatArchive =
            std::make_unique<ChatArchive>(archiveFolder / "mirl", &secrets, nullptr, std::nullopt,
                                          ChatArchive::KeyLoader{}, &archiveWorkers, &archiveQueue);
        return options;
    }
};

}  // namespace mirl::test
