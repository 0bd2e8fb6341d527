/*
 * Runs one file read at a time for a composer and publishes the lists it yields. An import hands
 * the attached files and the new addresses to a Load, whose reply replaces both lists or reports a
 * failure. A generation id and a cancel token tie each reply to its read, so an abandoned read can
 * still finish without changing anything. backgroundFileLoad supplies a Load that works on one
 * queue and answers on another.
 */
#include "core/ai/ChatComposerFiles.h"

#include <algorithm>
#include <exception>

#include "core/ai/ChatAttachments.h"
#include "core/ai/ChatSession.h"
#include "core/base/BackgroundQueue.h"
#include "core/base/CancellationToken.h"
#include "core/base/MainQueue.h"

namespace mirl {

ChatComposerFiles::ChatComposerFiles(sigc::signal<void()>& objectWillChange, Report report)
    : images(objectWillChange, {}),
      documents(objectWillChange, {}),
      importing(objectWillChange, false),
      error(objectWillChange, std::nullopt),
      report_(std::move(report)) {}

// Only asks a running read to stop; its reply then finds no object through the weak lifetime and
// returns.
ChatComposerFiles::~ChatComposerFiles() {
    if (cancel_) cancel_->cancel();
}

void ChatComposerFiles::report(std::optional<std::string> text) {
    if (report_)
        report_(std::move(text));
    else
        error = std::move(text);
}

void ChatComposerFiles::import(std::vector<std::string> urls, const Load& load, bool acceptsImages) {
    if (importing.get()) return;
    report(std::nullopt);
    importing = true;
    // The reply compares this id with the current one; cancel() changes it, which makes replies to
    // earlier reads stale.
    const Uuid started = generation_;
    cancel_ = std::make_shared<CancellationToken>();
    load(
        std::move(urls), images.get(), documents.get(), acceptsImages,
        [weak = lifetime_.weak(), started](const ChatReply<Batch>& reply) {
            ChatComposerFiles* self = Lifetime<ChatComposerFiles>::get(weak);
            if (!self || started != self->generation_) return;
            if (reply.succeeded()) {
                // The load was given the attached files too, so its result replaces the lists
                // instead of being appended.
                self->images = reply.value().first;
                self->documents = reply.value().second;
            } else {
                try {
                    // A cancelled read ends without a message; other failures show their text.
                    // Either way the lists stay as they were and importing is reset below.
                    std::rethrow_exception(reply.error());
                } catch (const ChatCancelled&) {
                } catch (const std::exception& failure) {
                    self->report(std::string(failure.what()));
                }
            }
            self->cancel_.reset();
            self->importing = false;
        },
        cancel_);
}

void ChatComposerFiles::drop(const std::vector<std::string>& urls, const Load& load, bool acceptsImages) {
    // Counts the new files alone; those already attached are left to the load.
    if (urls.size() > ChatQuestionLimits::attachments) {
        report(std::string(tooManyFilesMessage));
        return;
    }
    import(urls, load, acceptsImages);
}

void ChatComposerFiles::remove(const Uuid& id) {
    if (std::any_of(images->begin(), images->end(), [&](const auto& image) { return image.id == id; }))
        images.modify(
            [&](auto& list) { std::erase_if(list, [&](const auto& image) { return image.id == id; }); });
    if (std::any_of(documents->begin(), documents->end(),
                    [&](const auto& document) { return document.id == id; }))
        documents.modify([&](auto& list) {
            std::erase_if(list, [&](const auto& document) { return document.id == id; });
        });
}

void ChatComposerFiles::cancel() {
    // Changing the id also drops a reply already posted but not yet run, which the token can't
    // stop. With importing reset, a new read may start at once.
    generation_ = Uuid::make();
    if (auto running = std::move(cancel_)) running->cancel();
    importing = false;
}

void ChatComposerFiles::clear() {
    // Must come first, or a late reply could fill the emptied lists again.
    cancel();
    images = std::vector<ChatImageAttachment>{};
    documents = std::vector<ChatDocumentAttachment>{};
}

// The returned function keeps references to both queues, so they must outlive it and its jobs.
ChatComposerFiles::Load backgroundFileLoad(BackgroundQueue& background, MainQueue& main) {
    return [&background, &main](std::vector<std::string> urls, std::vector<ChatImageAttachment> images,
                                std::vector<ChatDocumentAttachment> documents, bool acceptsImages,
                                std::function<void(ChatReply<ChatComposerFiles::Batch>)> done,
                                std::shared_ptr<const CancellationToken> cancel) {
        background.run([urls = std::move(urls), images = std::move(images), documents = std::move(documents),
                        acceptsImages, done = std::move(done), cancel = std::move(cancel), &main]() mutable {
            using Reply = ChatReply<ChatComposerFiles::Batch>;
            Reply reply = Reply::failure(nullptr);
            try {
                ChatAttachmentBatch batch = ChatAttachmentBatch::load(
                    urls, std::move(images), std::move(documents), acceptsImages, cancel.get());
                reply = Reply::success({std::move(batch.images), std::move(batch.documents)});
            } catch (...) {
                // Carries the exception over to the main queue, where import's reply rethrows it.
                reply = Reply::failure(std::current_exception());
            }
            main.post([done = std::move(done), reply = std::move(reply)] { done(reply); });
        });
    };
}

}  // namespace mirl
