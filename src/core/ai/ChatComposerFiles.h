#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ai/ChatProviders.h"
#include "core/ai/ChatRecords.h"
#include "core/base/Lifetime.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

class BackgroundQueue;
class CancellationToken;
class MainQueue;

// The files a chat's composer holds for its next question, as the side chat collects them:
// read with ChatAttachmentBatch's checks off the main thread and published once read. A stop
// drops a read still running; its files are not attached.
class ChatComposerFiles {
public:
    static constexpr const char* tooManyFilesMessage = "attach up to 4 files.";

    using Batch = std::pair<std::vector<ChatImageAttachment>, std::vector<ChatDocumentAttachment>>;
    // Reads `urls` after the files already attached and answers, on the main thread, with the
    // new lists or the first error; `cancel` is set by a stop.
    using Load = std::function<void(std::vector<std::string> urls, std::vector<ChatImageAttachment> images,
                                    std::vector<ChatDocumentAttachment> documents, bool acceptsImages,
                                    std::function<void(ChatReply<Batch>)> done,
                                    std::shared_ptr<const CancellationToken> cancel)>;
    // Where a failure's text goes (none when a new read starts).
    using Report = std::function<void(std::optional<std::string>)>;

    // The lists announce themselves on `objectWillChange` too; without a report the failures go
    // into `error`.
    explicit ChatComposerFiles(sigc::signal<void()>& objectWillChange, Report report = {});
    ChatComposerFiles(const ChatComposerFiles&) = delete;
    ChatComposerFiles& operator=(const ChatComposerFiles&) = delete;
    ~ChatComposerFiles();

    Published<std::vector<ChatImageAttachment>> images;
    Published<std::vector<ChatDocumentAttachment>> documents;
    Published<bool> importing;
    Published<std::optional<std::string>> error;

    // Reads the files; does nothing while a read runs.
    void import(std::vector<std::string> urls, const Load& load, bool acceptsImages);
    // Files dropped or pasted: more than a question takes are refused before any is read.
    void drop(const std::vector<std::string>& urls, const Load& load, bool acceptsImages);
    void remove(const Uuid& id);
    // Abandons a running read.
    void cancel();
    // Abandons a running read and lets go of every file.
    void clear();
    bool empty() const { return images->empty() && documents->empty(); }
    std::size_t count() const { return images->size() + documents->size(); }

private:
    void report(std::optional<std::string> text);

    Report report_;
    std::shared_ptr<CancellationToken> cancel_;
    Uuid generation_ = Uuid::make();
    Lifetime<ChatComposerFiles> lifetime_{this};
};

// Reads the files with ChatAttachmentBatch on `background` and answers on `main`.
ChatComposerFiles::Load backgroundFileLoad(BackgroundQueue& background, MainQueue& main);

}  // namespace mirl
