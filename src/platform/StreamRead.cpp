#include "platform/StreamRead.h"

#include <memory>

namespace mirl {

namespace {

struct StreamRead {
    GObjectRef<GInputStream> stream;
    std::size_t limit;
    std::string bytes;
    std::function<void(std::optional<std::string>)> done;
};

void readMore(std::unique_ptr<StreamRead> read) {
    GInputStream* stream = read->stream.get();
    g_input_stream_read_bytes_async(
        stream, 65536, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<StreamRead> read(static_cast<StreamRead*>(data));
            GLibHandle<GBytes, g_bytes_unref> bytes(
                g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr));
            if (!bytes) return read->done(std::nullopt);
            gsize size = 0;
            const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
            if (chunk && size > 0) read->bytes.append(chunk, size);
            if (size == 0 || read->bytes.size() > read->limit) return read->done(std::move(read->bytes));
            readMore(std::move(read));
        },
        read.release());
}

}  // namespace

void readStream(GObjectRef<GInputStream> stream, std::size_t limit,
                std::function<void(std::optional<std::string>)> done) {
    readMore(std::make_unique<StreamRead>(StreamRead{std::move(stream), limit, {}, std::move(done)}));
}

}  // namespace mirl
