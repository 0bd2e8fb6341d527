#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/ChatRecords.h"
#include "core/base/PdfText.h"

namespace mirl {

class CancellationToken;

// A question carries at most four files; each is read whole, up to these sizes.
inline constexpr std::size_t chatAttachmentCountLimit = 4;
inline constexpr std::size_t chatAttachmentFileLimit = 10000000;
inline constexpr std::size_t chatAttachmentTotalBytesLimit = 20000000;
inline constexpr std::size_t chatDocumentCharacterLimit = 40000;
inline constexpr std::size_t chatDocumentsCharacterLimit = 80000;
inline constexpr std::size_t chatPdfPageLimit = 200;
// An image is made at most this long on its longer side, never larger than it is.
inline constexpr int chatImageSideLimit = 2048;
// A small file may declare an enormous picture; past this it is refused before it is decoded.
inline constexpr std::uint64_t chatImagePixelLimit = 100000000;

// The lower-case extensions read as text or code ("pdf" is read on its own).
const std::set<std::string, std::less<>>& chatTextFileExtensions();

// Each reader throws ChatGPTFailure with the user's text, FileError for a file that can't be
// read, and ChatCancelled when `cancel` is set between PDF pages or files. They block: callers
// run them off the main thread.
ChatImageAttachment readChatImageAttachment(const std::filesystem::path& path);
ChatDocumentAttachment readChatDocumentAttachment(const std::filesystem::path& path,
                                                  const CancellationToken* cancel = nullptr);

// The text of document bytes by the file's lower-case extension: PDF pages, rich text or
// UTF-8/UTF-16 text, before the checks on emptiness and length. Throws as the readers do.
std::string chatDocumentText(std::string_view extension, std::string_view bytes,
                             const CancellationToken* cancel = nullptr);
// Text: UTF-8, else UTF-16 by its byte-order mark (big-endian without one); throws for
// neither, or for text holding U+0000.
std::string decodeChatText(std::string_view bytes);
// The plain text of an RTF document: groups, \uN with \ucN, \'hh in the \ansicpg code page,
// destinations skipped. Throws ChatGPTFailure for bytes that aren't RTF.
std::string rtfPlainText(std::string_view rtf);
// The page texts of a PDF joined by two line feeds, checked against the page and character
// limits as they are read.
std::string pdfDocumentText(std::string_view bytes, const CancellationToken* cancel = nullptr);
// The PDF opened for its text, none when unreadable or locked; throws ChatGPTFailure saying so
// when the PDF reader isn't installed.
std::optional<PdfText> openPdfText(std::string_view bytes);
// The texts of `pages` pages joined by two line feeds; the running character count is checked
// as each page comes, and `cancel` before each.
std::string joinedPdfPageText(std::size_t pages, const std::function<std::string(std::size_t)>& pageText,
                              const CancellationToken* cancel = nullptr);
// A JPEG of the picture, upright and at most 2048 pixels on its longer side; throws
// ChatGPTFailure("this file isn’t a supported image.") for bytes that aren't one.
Bytes chatImageJpeg(std::string_view bytes);

// The attachments a question carries: those already in the composer, then the new ones.
struct ChatAttachmentBatch {
    std::vector<ChatImageAttachment> images;
    std::vector<ChatDocumentAttachment> documents;

    // Reads the new files (file:// addresses, in order) beside the attached ones; the first
    // failure is thrown and nothing is returned. Blocks: run it on a worker.
    static ChatAttachmentBatch load(const std::vector<std::string>& uris,
                                    std::vector<ChatImageAttachment> images,
                                    std::vector<ChatDocumentAttachment> documents, bool acceptsImages,
                                    const CancellationToken* cancel = nullptr);
};

}  // namespace mirl
