/*
 * Checks how files become chat attachments: raw bytes decoded to text, RTF and PDF reduced to
 * plain text, pictures re-encoded as JPEG, and batches held to shared limits. Refusals are
 * compared by exact message, which failureText gets by running a call and turning its outcome into
 * a string. Tests that need real files use the Files fixture to write them into a temporary
 * folder. Pictures that come out as JPEG go back through decodeJpeg, so that their size and single
 * pixels can be examined.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/ai/ChatAttachments.h"
#include "core/ai/ChatProviders.h"
#include "core/base/AtomicFile.h"
#include "core/base/CancellationToken.h"
#include "core/base/UnicodeText.h"
#include "support/EncodedPictures.h"
#include "support/PdfDocuments.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

// An empty result means the call returned normally, so a case table can use "" for success. Only a
// ChatGPTFailure gives its bare message; another standard exception gets the "other: " prefix, so
// the right words thrown as the wrong type still fail a comparison.
std::string failureText(const std::function<void()>& run) {
    try {
        run();
    } catch (const ChatGPTFailure& failure) {
        return failure.what();
    } catch (const ChatCancelled&) {
        return "cancelled";
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "";
}

// Nothing is percent-encoded here, so the path must be absolute and hold only characters that may
// stand in a URI as they are.
std::string uriOf(const std::filesystem::path& path) { return "file://" + path.string(); }

// Owns one reference to the pixbuf and releases it on destruction. A copy would release that same
// reference twice, so pass it on by the unique_ptr that decodeJpeg returns.
struct Decoded {
    int width = 0;
    int height = 0;
    GdkPixbuf* pixbuf = nullptr;
    ~Decoded() {
        if (pixbuf) g_object_unref(pixbuf);
    }
    // Whether the pixel is mostly red.
    bool red(int x, int y) const {
        // Rows may be padded and a pixel may take three or four bytes, so the offset uses the row
        // stride and channel count. The caller must make sure that pixbuf is set and that x and y
        // lie inside it.
        const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                          x * gdk_pixbuf_get_n_channels(pixbuf);
        // The wide margins absorb JPEG loss: the marked corner is painted with red 224 and blue
        // 32, the rest with red 32 and blue 224.
        return p[0] > 180 && p[2] < 90;
    }
};

// The result itself is never null. When the bytes don't decode, its pixbuf stays null and both
// sizes stay 0, which makes a size check in the caller fail.
std::unique_ptr<Decoded> decodeJpeg(const Bytes& jpeg) {
    auto decoded = std::make_unique<Decoded>();
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(jpeg.value.data()), jpeg.value.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    decoded->pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (decoded->pixbuf) {
        // The loader owns the pixbuf it hands out, so a reference of our own is needed before the
        // loader is released below.
        g_object_ref(decoded->pixbuf);
        decoded->width = gdk_pixbuf_get_width(decoded->pixbuf);
        decoded->height = gdk_pixbuf_get_height(decoded->pixbuf);
    }
    g_object_unref(loader);
    return decoded;
}

// A 40 × 20 JPEG, blue with its stored top-left 20 × 10 quarter red.
std::string cornerMarkedJpeg() {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 20);
    // The colour is packed as red, green, blue, alpha; this pixbuf has no alpha channel, so the
    // last byte has no effect.
    gdk_pixbuf_fill(pixbuf, 0x2040e0ff);
    // A sub-pixbuf shares its parent's pixels, so filling it paints the corner of the full
    // picture.
    GdkPixbuf* corner = gdk_pixbuf_new_subpixbuf(pixbuf, 0, 0, 20, 10);
    gdk_pixbuf_fill(corner, 0xe02020ff);
    g_object_unref(corner);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "95", nullptr);
    // The length is passed because JPEG data can hold zero bytes, at which a plain C string would
    // end.
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// GoogleTest builds a new fixture for each test, so tests don't see one another's files. Within a
// test, loops reuse names such as case.pdf and rely on the later write replacing the earlier
// content.
struct Files : ::testing::Test {
    test::TempDir folder;
    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        auto path = folder / name;
        writeFileAtomically(path, bytes);
        return path;
    }
};

}  // namespace

TEST(ChatText, IsUtf8ThenUtf16ByItsMarkAndNeverHoldsANul) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;  // null: refused
    };
    // Strings with zero bytes give their length, or they would be cut at the first zero. The
    // surrogate pair 3D D8 00 DE reads little-endian as D83D DE00, which is U+1F600, or F0 9F 98
    // 80 in UTF-8. Literals are split before a letter such as "a", which would otherwise be taken
    // as another hex digit of the escape.
    const Case cases[] = {
        {"utf-8", "caf\xC3\xA9\n", "caf\xC3\xA9\n"},
        {"utf-16 little-endian with its mark", std::string("\xFF\xFE" "h\0i\0\xE9\0", 8), "hi\xC3\xA9"},
        {"utf-16 big-endian with its mark", std::string("\xFE\xFF\0h\0i", 6), "hi"},
        {"utf-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
        {"utf-16 with a lone surrogate", std::string("\xFF\xFE\x3D\xD8" "a\0", 6), nullptr},
        {"odd length", std::string("\xFF\xFE" "a", 3), nullptr},
        {"utf-8 holding U+0000", std::string("a\0b", 3), nullptr},
        {"bytes that read as utf-16 holding U+0000", std::string("\x80\x01\x00\x00", 4), nullptr},
    };
    for (const auto& c : cases) {
        // Comparing a std::string with a null pointer is undefined, so refused cases must take the
        // other branch.
        if (c.expected) {
            EXPECT_EQ(decodeChatText(c.bytes), c.expected) << c.name;
        } else {
            EXPECT_EQ(failureText([&] { decodeChatText(c.bytes); }),
                      "this file isn’t supported text. use UTF-8 or UTF-16.")
                << c.name;
        }
    }
}

TEST(ChatRichText, TakesThePlainTextOfGroupsEscapesAndCodePages) {
    struct Case {
        const char* name;
        const char* rtf;
        const char* expected;
    };
    const Case cases[] = {
        {"paragraphs and a table of fonts",
         R"({\rtf1\ansi{\fonttbl{\f0 Helvetica;}}\f0 Hello\par World})", "Hello\nWorld"},
        {"\\'e9 in the default code page", R"({\rtf1\ansi caf\'e9})", "caf\xC3\xA9"},
        {"\\'e9 in code page 1251", R"({\rtf1\ansi\ansicpg1251 \'e9})", "\xD0\xB9"},
        {"\\u with its stand-in skipped", R"({\rtf1 \u8364?5})", "\xE2\x82\xAC" "5"},
        {"\\uc2 skips two stand-ins", R"({\rtf1\uc2 \u8364\'80\'80!})", "\xE2\x82\xAC!"},
        {"\\u as a surrogate pair", R"({\rtf1 \u-10179?\u-8704?})", "\xF0\x9F\x98\x80"},
        {"a picture", R"({\rtf1 before{\pict\pngblip 89504e470d0a1a0a}after})", "beforeafter"},
        {"an unknown starred destination", R"({\rtf1 a{\*\unknownthing b}c})", "ac"},
        {"escaped braces and backslash", R"({\rtf1 \{x\}\\})", "{x}\\"},
        {"tabs and typographic quotes", R"({\rtf1 a\tab b \lquote c\rquote})", "a\tb \xE2\x80\x98" "c\xE2\x80\x99"},
        {"binary data", "{\\rtf1 a\\bin3 {}}b}", "ab"},
        {"a field shows its result", R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})", "link"},
    };
    for (const auto& c : cases) EXPECT_EQ(rtfPlainText(c.rtf), c.expected) << c.name;
    // What follows the document's last brace (a line break, padding) is not read.
    EXPECT_EQ(rtfPlainText("{\\rtf1 a}\n\0"), "a");

    // The last input opens 301 groups and closes none, so deep nesting must also end in the
    // ordinary refusal.
    for (std::string broken : {std::string("plain text"), std::string("{\\rtf1 unclosed"),
                               std::string(300, '{').insert(0, "{\\rtf1")})
        EXPECT_EQ(failureText([&] { rtfPlainText(broken); }), "this rich text file can’t be read.")
            << broken.substr(0, 20);
}

TEST(ChatPdfText, CountsPagesAsItReadsThemAndThenTheWhole) {
    auto pages = [](std::vector<std::size_t> sizes) {
        return [sizes](std::size_t index) { return std::string(sizes[index], 'x'); };
    };
    // The pages alone come to 20,000 + 20,000 + 1 = 40,001 characters, one over the limit before
    // any separator is counted.
    EXPECT_EQ(failureText([&] { joinedPdfPageText(3, pages({20000, 20000, 1})); }),
              "this PDF has too much text. attach an excerpt under 40,000 characters.");
    // The running count passes; the joined text, with its separator, is the document's check.
    EXPECT_EQ(characterCount(joinedPdfPageText(2, pages({20000, 20000}))), 40002u);
    // The blank line goes between pages only, with none after the last.
    EXPECT_EQ(joinedPdfPageText(3, [](std::size_t i) { return std::to_string(i); }), "0\n\n1\n\n2");
    CancellationToken cancel;
    cancel.cancel();
    // Two one-letter pages break no limit, so the cancelled token is the only reason to stop.
    EXPECT_EQ(failureText([&] { joinedPdfPageText(2, pages({1, 1}), &cancel); }), "cancelled");
}

TEST_F(Files, APdfGivesItsPagesTextAndRefusesWhatItCantRead) {
    // The upper-case extension must still select the PDF reader, and the attachment keeps the name
    // as written.
    auto three = file("three.PDF", test::pdfDocument({{"first page"}, {"second page"}, {"third page"}}));
    auto read = readChatDocumentAttachment(three);
    EXPECT_EQ(read.name, "three.PDF");
    EXPECT_NE(read.text.find("first page"), std::string::npos);
    EXPECT_NE(read.text.find("\n\n"), std::string::npos);
    EXPECT_LT(read.text.find("first page"), read.text.find("third page"));
    // The size reported is that of the file on disk, not the length of the extracted text.
    EXPECT_EQ(read.fileBytes, static_cast<std::int64_t>(std::filesystem::file_size(three)));

    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;
    };
    std::vector<std::vector<std::string>> many(201, std::vector<std::string>{"a page"});
    std::vector<std::vector<std::string>> empty(2, std::vector<std::string>{});
    const Case cases[] = {
        {"protected", test::pdfDocument({{"secret"}}, true), "this PDF can’t be read or is password protected."},
        {"damaged", "%PDF-1.4\nnot really", "this PDF can’t be read or is password protected."},
        {"201 pages", test::pdfDocument(many), "attach a PDF with no more than 200 pages."},
        {"pages without text", test::pdfDocument(empty),
         "this file has no readable text. scanned PDFs need selectable text."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureText([&] { readChatDocumentAttachment(file("case.pdf", c.bytes)); }), c.expected)
            << c.name;
    // Exactly 200 pages pass where 201 were refused above, which pins the limit from both sides.
    std::vector<std::vector<std::string>> most(200, std::vector<std::string>{"a page"});
    EXPECT_NO_THROW(readChatDocumentAttachment(file("most.pdf", test::pdfDocument(most))));
}

TEST_F(Files, ADocumentIsCheckedInOrderAndKeepsItsTextAsItIs) {
    struct Case {
        const char* name;
        std::string fileName;
        std::string bytes;
        const char* expected;
    };
    // An empty expectation means the file is accepted. The two long plain files differ by one
    // character and sit on either side of the 40,000 limit.
    const Case cases[] = {
        {"surrounding blank lines are kept", "notes.md", "\n\n  kestrel\n\n", ""},
        {"only white space", "blank.txt", " \n\t\n ", "this file has no readable text. scanned PDFs need selectable text."},
        {"a word-processor document", "letter.docx", "PK\x03\x04", "unsupported file. attach an image, PDF, plain text or code file."},
        {"no extension", "README", "text", "unsupported file. attach an image, PDF, plain text or code file."},
        {"40,001 characters", "long.txt", std::string(40001, 'a'), "attach an excerpt under 40,000 characters."},
        {"40,000 characters", "edge.txt", std::string(40000, 'a'), ""},
        {"40,000 user-perceived characters", "accents.txt", [] {
             std::string s;
             // Each round adds three bytes and two code points but one perceived character:
             // 120,000 bytes and 80,000 code points still count as 40,000.
             for (int i = 0; i < 40000; ++i) s += "e\xCC\x81";  // e + combining acute
             return s;
         }(), ""},
        {"rich text", "note.rtf", R"({\rtf1 kestrel\'e9})", ""},
        {"broken rich text", "note.rtf", "kestrel", "this rich text file can’t be read."},
    };
    for (const auto& c : cases) {
        auto path = file(c.fileName, c.bytes);
        EXPECT_EQ(failureText([&] { readChatDocumentAttachment(path); }), c.expected) << c.name;
    }
    EXPECT_EQ(readChatDocumentAttachment(file("notes.md", "\n\n  kestrel\n\n")).text, "\n\n  kestrel\n\n");
    EXPECT_EQ(readChatDocumentAttachment(file("note.rtf", R"({\rtf1 kestrel\'e9})")).text, "kestrel\xC3\xA9");
}

TEST_F(Files, TenMillionBytesIsTheLargestFileOfEachKind) {
    // Line breaks only, so a file of exactly the limit passes the size check and fails later with
    // a different message. A size message here would mean the limit is off by one.
    auto atLimit = file("big.txt", std::string(chatAttachmentFileLimit, '\n'));
    // Read whole, then refused for its text only.
    EXPECT_EQ(failureText([&] { readChatDocumentAttachment(atLimit); }),
              "this file has no readable text. scanned PDFs need selectable text.");
    auto over = file("bigger.txt", std::string(chatAttachmentFileLimit + 1, 'a'));
    EXPECT_EQ(failureText([&] { readChatDocumentAttachment(over); }),
              "each attachment must be a regular file no larger than 10 MB.");
    // The content is no picture either, so getting the size message shows that size is checked
    // before the format.
    auto overImage = file("big.png", std::string(chatAttachmentFileLimit + 1, 'a'));
    EXPECT_EQ(failureText([&] { readChatImageAttachment(overImage); }), "choose an image smaller than 10 MB.");
    EXPECT_EQ(failureText([&] { readChatImageAttachment(folder.path()); }), "choose an image smaller than 10 MB.");
    EXPECT_EQ(failureText([&] { readChatDocumentAttachment(folder.path()); }),
              "each attachment must be a regular file no larger than 10 MB.");
    // A pipe is no regular file; it is never opened, so nothing waits for a writer.
    auto pipe = folder / "pipe.txt";
    // Stops the test if the pipe can't be made, since the check below would then be run on a
    // missing file.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(failureText([&] { readChatDocumentAttachment(pipe); }),
              "each attachment must be a regular file no larger than 10 MB.");
}

TEST_F(Files, AnImageBecomesAnUprightJpegOfAtMost2048Pixels) {
    struct Case {
        int width, height;
        const char* type;
        int expectedWidth, expectedHeight;
    };
    // The longer side is brought down to 2048 and the other follows: 3000 × 2048 / 4000 = 1536.
    // Pictures already within the limit keep their size and are not enlarged.
    const Case cases[] = {
        {4000, 3000, "png", 2048, 1536},
        {3000, 4000, "jpeg", 1536, 2048},
        {100, 100, "png", 100, 100},
        {2048, 10, "png", 2048, 10},
    };
    for (const auto& c : cases) {
        auto path = file(std::string("picture.") + (std::string(c.type) == "png" ? "png" : "jpg"),
                         test::encodedPicture(c.width, c.height, c.type));
        auto image = readChatImageAttachment(path);
        ASSERT_TRUE(image.jpeg.value.starts_with("\xFF\xD8")) << c.width;
        auto decoded = decodeJpeg(image.jpeg);
        EXPECT_EQ(decoded->width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(decoded->height, c.expectedHeight) << c.width << "x" << c.height;
        // This is the source file's size, not that of the new JPEG; the batch total relies on it.
        EXPECT_EQ(image.sourceByteCount, static_cast<std::int64_t>(std::filesystem::file_size(path)));
    }

    // Where the stored top-left corner shows after each EXIF orientation.
    struct Turn {
        unsigned char orientation;
        bool upright;  // still 40 wide
        bool right, bottom;
    };
    // Orientations 5 to 8 swap width and height. With 6, for example, the picture is turned a
    // quarter clockwise, so the stored top-left corner ends up at the top right of a 20 × 40
    // result.
    const Turn turns[] = {{1, true, false, false}, {2, true, true, false},  {3, true, true, true},
                          {4, true, false, true},  {5, false, false, false}, {6, false, true, false},
                          {7, false, true, true},  {8, false, false, true}};
    const auto marked = cornerMarkedJpeg();
    for (const auto& t : turns) {
        auto image = readChatImageAttachment(file("photo.jpg", test::orientedJpeg(40, 20, t.orientation, marked)));
        auto decoded = decodeJpeg(image.jpeg);
        ASSERT_EQ(decoded->width, t.upright ? 40 : 20) << int(t.orientation);
        ASSERT_EQ(decoded->height, t.upright ? 20 : 40) << int(t.orientation);
        // Samples two pixels in from the expected corner, well inside the red patch, where JPEG
        // blending at its edge doesn't reach. For orientation 6 that is x = 20 - 3 = 17, y = 2.
        const int x = t.right ? decoded->width - 3 : 2, y = t.bottom ? decoded->height - 3 : 2;
        EXPECT_TRUE(decoded->red(x, y)) << "orientation " << int(t.orientation);
    }
}

TEST_F(Files, AnImageThatIsntOneOrDeclaresTooManyPixelsIsRefusedBeforeDecoding) {
    // A PNG header declaring 50,000 × 50,000 pixels, followed by nothing worth decoding.
    std::string huge = "\x89PNG\r\n\x1a\n" +
                       test::pngChunk("IHDR", test::bigEndian(50000) + test::bigEndian(50000) +
                                                  std::string("\x08\x02\x00\x00\x00", 5)) +
                       test::pngChunk("IDAT", std::string(64, '\0'));
    const std::pair<const char*, std::string> cases[] = {
        {"too many pixels", huge},
        {"not an image", "GIF89a but not really"},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(failureText([&] { readChatImageAttachment(file("picture.png", bytes)); }),
                  "this file isn’t a supported image.")
            << name;
    // A transparent picture comes out white where it is clear.
    GdkPixbuf* clear = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 8, 8);
    // The clear pixels are black underneath, so merely dropping the alpha channel would give
    // black; only blending onto white passes the check below.
    gdk_pixbuf_fill(clear, 0x00000000);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(clear, &buffer, &size, "png", nullptr, nullptr);
    auto decoded = decodeJpeg(chatImageJpeg(std::string(buffer, size)));
    g_free(buffer);
    g_object_unref(clear);
    ASSERT_TRUE(decoded->pixbuf);
    // Compares with 240 rather than 255 to leave room for JPEG rounding.
    EXPECT_GT(gdk_pixbuf_get_pixels(decoded->pixbuf)[0], 240);
}

TEST_F(Files, ABatchChecksCountKindAndTotalsBeforeAndWhileItReads) {
    auto text = file("notes.txt", "the notes");
    auto picture = file("photo.png", test::encodedPicture(10, 10));
    // The arguments are the new URIs, the images and documents already attached, and whether the
    // model accepts images; a cancellation token may follow.
    auto batch = ChatAttachmentBatch::load({uriOf(text), uriOf(picture)}, {}, {}, true);
    ASSERT_EQ(batch.documents.size(), 1u);
    ASSERT_EQ(batch.images.size(), 1u);
    EXPECT_EQ(batch.documents[0].text, "the notes");
    EXPECT_EQ(batch.images[0].name, "photo.png");

    // Three attached and two new: refused before anything is read.
    auto missing = uriOf(folder / "never-read.txt");
    // Three attached plus two new make five, over the limit of four. The new files don't exist, so
    // trying to read them first would give another failure.
    EXPECT_EQ(failureText([&] {
                  ChatAttachmentBatch::load({missing, missing}, batch.images, {batch.documents[0], batch.documents[0]},
                                            true);
              }),
              "attach up to 4 files.");
    EXPECT_EQ(failureText([&] { ChatAttachmentBatch::load({}, {}, {}, true); }),
              "this drop doesn’t contain a readable file.");
    EXPECT_EQ(failureText([&] { ChatAttachmentBatch::load({"https://example.test/a.txt"}, {}, {}, true); }),
              "attach a local file.");
    EXPECT_EQ(failureText([&] { ChatAttachmentBatch::load({uriOf(text), uriOf(picture)}, {}, {}, false); }),
              "choose an image-capable ChatGPT model before attaching images.");

    // Measured on the files' own sizes, not on the smaller JPEGs.
    ChatImageAttachment nineMillion{Uuid::make(), "a.jpg", Bytes{"\xFF\xD8"}, 9000000};
    // Three million bytes of one user-perceived character: a letter and its combining marks.
    std::string marks = "a";
    for (int i = 0; i < 1500000; ++i) marks += "\xCC\x81";
    auto small = file("small.txt", marks);
    // Two images of 9,000,000 bytes plus a file of 3,000,001 make 21,000,001, over 20 MB. The file
    // is under its own 10 MB limit and counts as one character, so no other limit can be the
    // cause.
    EXPECT_EQ(failureText([&] {
                  ChatAttachmentBatch::load({uriOf(small)}, {nineMillion, nineMillion}, {}, true);
              }),
              "attachments must total no more than 20 MB.");
    ChatDocumentAttachment long1{Uuid::make(), "a.txt", std::string(40000, 'a'), 40000};
    auto more = file("more.txt", std::string(30000, 'b'));
    // The attached texts already fill the 80,000 characters, and the new one brings 30,000 more.
    // It is under 40,000 itself and only the third file, so just the shared text limit is broken.
    EXPECT_EQ(failureText([&] { ChatAttachmentBatch::load({uriOf(more)}, {}, {long1, long1}, true); }),
              "attached text must total no more than 80,000 characters.");

    CancellationToken cancel;
    cancel.cancel();
    // The same file loaded without trouble above, so only the token can stop this call.
    EXPECT_EQ(failureText([&] { ChatAttachmentBatch::load({uriOf(text)}, {}, {}, true, &cancel); }), "cancelled");
}
