/*
 * Checks the JSON layer from both ends, with the dates, ids and Base64 text that its documents are
 * made of. Sample and Outer are records with their own toJson and fromJson, which encodeDocument
 * and decodeDocument call, so the tests see the exact text written, the values read back and the
 * path named in an error. Other tests go below the records, to parseJson, writeJson and lookups on
 * a JsonDocument, with tables of cases or texts drawn from a seeded generator. The limit on
 * nesting is checked for reading and for writing, with expected paths built by small helpers. One
 * test forks, and its child must leave without returning to the test runner.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>

#include "core/base/Base64.h"
#include "core/base/Json.h"

using namespace mirl;

namespace {

// A record with one member for each form the tests need: id, text, number, date, bytes, a list, a
// map keyed by id, and optionals that may be left out.
struct Sample {
    Uuid id;
    std::string name;
    std::optional<std::string> emoji;
    double fraction = 0.5;
    Date date;
    std::optional<Bytes> icon;
    std::vector<std::int64_t> counts;
    std::map<Uuid, std::string> notes;
};

// The order of the calls is the order of the members in the text, which WritesTheCoderForm
// compares as a whole. putOptional writes nothing for an empty optional, where putMember writes
// its member whatever the value.
void toJson(JsonWriter& out, const Sample& s) {
    out.beginObject();
    putMember(out, "id", s.id);
    putMember(out, "name", s.name);
    putOptional(out, "emoji", s.emoji);
    putMember(out, "fraction", s.fraction);
    putMember(out, "date", s.date);
    putOptional(out, "icon", s.icon);
    putMember(out, "counts", s.counts);
    putMember(out, "notes", s.notes);
    out.endObject();
}

// get refuses a member that is missing or null, with an error that names it, while getOptional
// gives an empty optional for both. Keep the names equal to those in toJson, or the round trip
// breaks.
void fromJson(const JsonIn& in, Sample& s) {
    s.id = in.get<Uuid>("id");
    s.name = in.get<std::string>("name");
    s.emoji = in.getOptional<std::string>("emoji");
    s.fraction = in.get<double>("fraction");
    s.date = in.get<Date>("date");
    s.icon = in.getOptional<Bytes>("icon");
    s.counts = in.get<std::vector<std::int64_t>>("counts");
    s.notes = in.get<std::map<Uuid, std::string>>("notes");
}

// Holds samples in an array so that an error inside one has a path with an index, such as
// samples[1].name. It is only read here, so it has no toJson.
struct Outer {
    std::vector<Sample> samples;
};

void fromJson(const JsonIn& in, Outer& o) { o.samples = in.get<std::vector<Sample>>("samples"); }

// In upper case, as Uuid writes itself, so it can stand in the text expected of the writer.
// Lookups and decoding take lower case too.
const char* kID = "0F8FAD5B-D9CB-469F-A165-70867728950E";

}  // namespace

TEST(Json, WritesTheCoderForm) {
    Sample s;
    s.id = *Uuid::fromString("0f8fad5b-d9cb-469f-a165-70867728950e");
    s.name = "a/b \"q\" \x01 é";
    s.fraction = 220.0;
    s.date = Date{0};
    // Four bytes make one full group of three and one left over, so the Base64 text is iVBO
    // followed by Rw==, with two pad signs.
    s.icon = Bytes{"\x89PNG"};
    s.counts = {1, -2};
    // A map keyed by ids is written as one flat array, key then value, and not as an object: one
    // entry gives an array of two strings.
    s.notes = {{s.id, "n"}};
    // emoji was never set, so its name must not appear between name and fraction.
    EXPECT_EQ(encodeDocument(s),
              std::string(R"({"id":")") + kID +
                  R"(","name":"a\/b \"q\" \u0001 é","fraction":220,"date":0,"icon":"iVBORw==","counts":[1,-2],)"
                  R"("notes":[")" + kID + R"(","n"]})");
}

TEST(Json, FormatsDoublesShortestAndWholeWithoutFraction) {
    struct Case {
        double value;
        const char* text;
    };
    // The cases sit on both sides of the change to an exponent: 0.0001 is written out but 0.00001
    // is 1e-05, and 1e15 is written out but 1e17 is not. A whole value has no “.0”.
    const Case cases[] = {
        {220.0, "220"},         {0.5, "0.5"},           {-1.25, "-1.25"},       {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},               {787654321.123456, "787654321.123456"},
        {0.0001, "0.0001"},     {0.00001, "1e-05"},     {1.5e-7, "1.5e-07"},    {1e15, "1000000000000000"},
        {1e17, "1e+17"},        {0.0, "0"},             {123456789012.0, "123456789012"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDouble(c.value), c.text) << c.value;
        // The shortest text must still be enough: read again, it has to give the very same double,
        // so the comparison is exact.
        EXPECT_EQ(std::stod(formatDouble(c.value)), c.value) << c.value;
    }
}

TEST(Json, NonFiniteNumbersAreRefusedWithTheMemberNamed) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        JsonWriter root;
        root.beginObject();
        Sample s;
        s.fraction = bad;
        try {
            // The first sample keeps its default fraction of 0.5 and is written without trouble,
            // so the path must carry index 1. The error passes through the writers of the member,
            // the element and the array, and has to name all three.
            putMember(root, "samples", std::vector<Sample>{Sample{}, s});
            FAIL() << "wrote " << bad;
        } catch (const JsonWriteError& e) {
            EXPECT_EQ(e.path(), "samples[1].fraction");
            EXPECT_NE(std::string(e.what()).find("“samples[1].fraction”"), std::string::npos) << e.what();
        }
    }
    // A raw value that slipped into a document is caught by the writer too.
    JsonValue raw = JsonValue::object();
    // Assigning to a JsonValue goes round putMember and its check, so the number is first refused
    // when the value is turned into text.
    raw["width"] = std::nan("");
    EXPECT_THROW(writeJson(raw), JsonError);
}

TEST(Json, ReadsRoundTrip) {
    Sample s;
    s.id = Uuid::make();
    s.name = "ünïcode ✓ / \\ \n";
    s.emoji = "🙂";
    // This sum is 0.30000000000000004, not 0.3, and needs 17 digits to come back unchanged.
    s.fraction = 0.1 + 0.2;
    s.date = Date{788000000.123456};
    // The length is given because the bytes begin with a zero, at which a string made from the
    // bare literal would end.
    s.icon = Bytes{std::string("\0\1\2\xFF", 4)};
    // The largest 64-bit integer has no exact double, so a reader that passed whole numbers
    // through one would change it.
    s.counts = {std::numeric_limits<std::int64_t>::min(), 0, std::numeric_limits<std::int64_t>::max()};
    s.notes = {{Uuid::make(), "x"}, {Uuid::make(), "y"}};
    auto text = encodeDocument(s);
    auto back = decodeDocument<Sample>(text);
    EXPECT_EQ(back.id, s.id);
    EXPECT_EQ(back.name, s.name);
    EXPECT_EQ(back.emoji, s.emoji);
    EXPECT_EQ(back.fraction, s.fraction);
    EXPECT_EQ(back.date, s.date);
    EXPECT_EQ(back.icon, s.icon);
    EXPECT_EQ(back.counts, s.counts);
    EXPECT_EQ(back.notes, s.notes);
    // Encoding what was read must give the same text byte for byte, which also covers the order of
    // the map's entries.
    EXPECT_EQ(encodeDocument(back), text);
}

TEST(Json, DecodingErrorsNameTheMember) {
    std::string id = kID;
    std::string good = R"({"id":")" + id + R"(","name":"n","fraction":1,"date":0,"counts":[],"notes":[]})";
    struct Case {
        std::string document;
        const char* member;  // quoted in the message; nullptr: decodes
    };
    // Changes the first match of `from` in a copy and puts the copy after an untouched sample, so
    // the errors must name index 1. `from` has to occur in `good`: otherwise find gives npos and
    // replace throws out_of_range.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string d = good;
        d.replace(d.find(from), from.size(), to);
        return R"({"samples":[)" + good + "," + d + "]}";
    };
    // 9223372036854775808 is one more than a 64-bit signed integer holds. In notes, an odd count
    // of elements is the fault of the whole array, while a key that is no id is named by its own
    // index. A null for an optional and an unknown member are both accepted, and 3.0 is read as an
    // integer since nothing is lost.
    const Case cases[] = {
        {with(R"("name":"n",)", ""), "samples[1].name"},                      // missing
        {with(R"("name":"n")", R"("name":null)"), "samples[1].name"},          // null required
        {with(R"("name":"n")", R"("name":5)"), "samples[1].name"},             // wrong form
        {with(R"("fraction":1)", R"("fraction":"1")"), "samples[1].fraction"},
        {with(R"("counts":[])", R"("counts":[1.5])"), "samples[1].counts[0]"},  // fraction in an Int
        {with(R"("counts":[])", R"("counts":[1,null])"), "samples[1].counts[1]"},
        {with(R"("counts":[])", R"("counts":[9223372036854775808])"), "samples[1].counts[0]"},
        {with(id, "not-a-uuid"), "samples[1].id"},
        {with(R"("notes":[])", R"("notes":[")" + id + R"("])"), "samples[1].notes"},  // odd array
        {with(R"("notes":[])", R"("notes":["x","y"])"), "samples[1].notes[0]"},
        {with(R"("date":0)", R"("date":0,"icon":"***")"), "samples[1].icon"},
        {with(R"("date":0)", R"("date":0,"icon":null,"emoji":null,"extra":{"a":[1]})"), nullptr},
        {with(R"("counts":[])", R"("counts":[3.0])"), nullptr},  // a whole number with a fraction
        {with(id, "0f8fad5b-d9cb-469f-a165-70867728950e"), nullptr},
    };
    for (const auto& c : cases) {
        if (!c.member) {
            EXPECT_NO_THROW(decodeDocument<Outer>(c.document)) << c.document;
            continue;
        }
        try {
            decodeDocument<Outer>(c.document);
            ADD_FAILURE() << "decoded " << c.document;
        } catch (const JsonError& e) {
            // The member is looked for with its quotation marks, so a longer or shorter path than
            // expected does not pass.
            EXPECT_NE(std::string(e.what()).find(std::string("“") + c.member + "”"), std::string::npos)
                << e.what() << " for " << c.document;
        }
    }
}

TEST(Json, OptionalMembersReadAsAbsentWhenMissingOrNull) {
    // The closing brace is left off so that each check can add its own last member.
    std::string base = R"({"id":")" + std::string(kID) + R"(","name":"n","fraction":1,"date":0,"counts":[],"notes":[])";
    EXPECT_FALSE(decodeDocument<Sample>(base + "}").emoji);
    EXPECT_FALSE(decodeDocument<Sample>(base + R"(,"emoji":null})").emoji);
    EXPECT_EQ(decodeDocument<Sample>(base + R"(,"emoji":"x"})").emoji, "x");
    // Written back, an absent optional is left out entirely.
    EXPECT_EQ(encodeDocument(decodeDocument<Sample>(base + R"(,"emoji":null})")).find("emoji"),
              std::string::npos);
}

// A member is found by its name however the name and its neighbours are written: a longer or
// shorter name beside it, escapes in the name or the value, a name given twice.
TEST(Json, MembersAreFoundByNameWhateverTheirWrittenForm) {
    struct Case {
        const char* text;
        const char* key;
        std::optional<std::string> expected;
    };
    // In the raw strings, \b is JSON's escape for a backspace. So {"a\b":"x"} holds a name of a
    // and a backspace: asking with a real backslash and b finds nothing, asking with the backspace
    // finds x. Of two members named id, the later one is the answer.
    const Case cases[] = {
        {R"({"idx":"a","id":"b"})", "id", "b"},
        {R"({"i":"a","id":"b"})", "id", "b"},
        {R"({"i\u0064":"b"})", "id", "b"},
        {R"({"id\"":"a","id":"b"})", "id", "b"},
        {R"({"id\"":"a"})", "id", std::nullopt},
        {R"({"a\\":"x","id":"b"})", "id", "b"},
        {R"({"id":"a\/b \"q\""})", "id", "a/b \"q\""},
        {R"({"id" : "spaced"})", "id", "spaced"},
        {R"({"id":"a","id":"b"})", "id", "b"},
        {R"({"a\\b":"x"})", "a\\b", "x"},
        {R"({"a\b":"x"})", "a\\b", std::nullopt},
        {R"({"a\b":"x"})", "a\b", "x"},
        {R"({"":"empty"})", "", "empty"},
        {R"({"x":1})", "id", std::nullopt},
    };
    for (const auto& c : cases) {
        JsonDocument document(c.text);
        auto found = document.root().getOptional<std::string>(c.key);
        EXPECT_EQ(found, c.expected) << c.text;
        // The same lookup by the other route, which hands back the member itself and not a decoded
        // string. Both routes must agree, also on what is absent.
        auto text = document.root().optionalMember(c.key);
        std::optional<std::string> viewed;
        if (text) viewed = std::string(text->stringValue().value_or(""));
        EXPECT_EQ(viewed, c.expected) << c.text;
    }
    // Asked for in another order than written, each is still found.
    JsonDocument document(R"({"a":"1","b":"2\/","c":"3"})");
    auto root = document.root();
    EXPECT_EQ(root.get<std::string>("c"), "3");
    EXPECT_EQ(root.get<std::string>("a"), "1");
    EXPECT_EQ(root.get<std::string>("b"), "2/");
    EXPECT_EQ(root.get<std::string>("a"), "1");
}

// Objects of names that share letters, some written with escapes or twice, asked for in
// random orders and again: every lookup finds what the object's members, read in turn, hold.
TEST(Json, LookupsInAnyOrderFindWhatTheMembersHold) {
    // Each pair is a name as written in the text and the name it means. ab is there in two
    // spellings, so a text can hold the same name twice without the same bytes.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"a", "a"}, {"b", "b"}, {"ab", "ab"}, {"ba", "ba"}, {"a\\u0062", "ab"}, {"c\\\"", "c\""}, {"", ""}};
    // A fixed seed, and plain remainders in place of a library distribution, give the same texts
    // on every run, so a failure can be repeated.
    std::mt19937 random(79);
    for (int round = 0; round < 3000; ++round) {
        std::string text = "{";
        std::map<std::string, std::string> holds;
        const int members = static_cast<int>(random() % 6);
        for (int m = 0; m < members; ++m) {
            const auto& [written, name] = names[random() % names.size()];
            // Differs for each member of each round, so an answer taken from the wrong one of two
            // equal names is noticed.
            const std::string value = std::to_string(round) + "-" + std::to_string(m);
            if (m) text += ",";
            text += "\"" + written + "\":\"" + value + "\"";
            holds[name] = value;  // a later member of a name wins
        }
        text += "}";
        JsonDocument document(text);
        auto root = document.root();
        // Several lookups go to the same root, since an earlier one must not change what a later
        // one finds, whether it hit or missed.
        for (int ask = 0; ask < 8; ++ask) {
            const auto& name = names[random() % names.size()].second;
            auto held = holds.find(name);
            EXPECT_EQ(root.getOptional<std::string>(name),
                      held == holds.end() ? std::nullopt : std::optional<std::string>(held->second))
                << text << " asking " << name;
        }
    }
}

// Members read in their written order, then one that is absent, then the same ones again and
// out of order: each is found or missing as a walk over the whole object finds it.
TEST(Json, LookupsAfterReadingInOrderFindWhatTheObjectHolds) {
    struct Step {
        const char* key;
        std::optional<std::string> expected;
    };
    struct Case {
        const char* text;
        std::vector<Step> steps;
    };
    // An expected {} means the member is absent. The steps of a case share one root, so asking for
    // c, which is missing, and then for b and a again shows whether a miss leaves the lookup able
    // to start over.
    const Case cases[] = {
        {R"({"a":"1","b":"2"})", {{"a", "1"}, {"b", "2"}, {"c", {}}, {"b", "2"}, {"a", "1"}, {"c", {}}}},
        {R"({"a":"1"})", {{"a", "1"}, {"a", "1"}, {"b", {}}, {"a", "1"}}},
        {R"({"b":"2","a":"1"})", {{"a", "1"}, {"b", "2"}, {"c", {}}, {"a", "1"}}},
        {R"({"a":"1","b":"2","c":"3"})", {{"a", "1"}, {"c", "3"}, {"b", "2"}, {"d", {}}, {"c", "3"}}},
        {R"({"a":"1","b":"2"})", {{"b", "2"}, {"a", "1"}, {"b", "2"}}},
        {R"({"x":"1","y":"2"})", {{"z", {}}, {"x", "1"}, {"y", "2"}, {"x", "1"}}},
        {R"({})", {{"a", {}}, {"a", {}}}},
    };
    for (const auto& c : cases) {
        JsonDocument document(c.text);
        auto root = document.root();
        std::size_t n = 0;
        for (const auto& step : c.steps)
            EXPECT_EQ(root.getOptional<std::string>(step.key), step.expected) << c.text << " step " << n++;
    }
}

// The first elements of an array, however many it holds and whatever they hold.
TEST(Json, TheFirstElementsOfAnArrayAreReadUpToTheLimit) {
    struct Case {
        const char* text;
        std::size_t limit;
        std::vector<std::vector<std::int64_t>> expected;
    };
    // {{}} is one empty array and {} is none, which tells "[[]]" from "[]". With three elements
    // and a limit of 2, the third is left out; a limit of 0 gives nothing even when there are
    // elements.
    const Case cases[] = {
        {"[]", 5, {}},
        {"[ ]", 5, {}},
        {"[[]]", 5, {{}}},
        {"[[1,2],[3],[]]", 5, {{1, 2}, {3}, {}}},
        {"[[1,2],[3],[]]", 2, {{1, 2}, {3}}},
        {"[[1,2] , [3,4,5]]", 0, {}},
        {"[[1],[2],[3],[4]]", 4, {{1}, {2}, {3}, {4}}},
    };
    for (const auto& c : cases) {
        JsonDocument document(c.text);
        EXPECT_EQ(decodeFirstElements<std::vector<std::int64_t>>(document.root(), c.limit), c.expected)
            << c.text << " " << c.limit;
    }
}

TEST(Json, DuplicateUuidKeysKeepTheLaterValue) {
    // The flat array holds the same id twice, first with "first" and then with "second", so the
    // map ends with one entry.
    std::string doc = R"({"id":")" + std::string(kID) + R"(","name":"n","fraction":1,"date":0,"counts":[],"notes":[")" +
                      kID + R"(","first",")" + kID + R"(","second"]})";
    auto s = decodeDocument<Sample>(doc);
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_EQ(s.notes.begin()->second, "second");
}

TEST(Json, BrokenTextIsAnError) {
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "\xFF", "{\"a\":\"\xC3\x28\"}"})
        EXPECT_THROW(parseJson(text), JsonError) << text;
}

TEST(Json, InvalidUtf8IsNeverWritten) {
    // Two kinds of bad bytes: \xC3 starts a two-byte character but is followed by a plain
    // parenthesis, and \xED\xA0\x80 spells a surrogate, which UTF-8 does not allow.
    JsonValue j = std::string("ok \xC3\x28 \xED\xA0\x80 end");
    auto text = writeJson(j);
    EXPECT_NO_THROW(parseJson(text));
    // Each bad byte becomes one replacement character: one for \xC3, with the parenthesis kept,
    // and three for the surrogate.
    EXPECT_EQ(text, "\"ok \xEF\xBF\xBD( \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end\"");
}

TEST(Dates, CountFromTheYear2001) {
    // 978307200 is the distance in seconds from the start of 1970 to the start of 2001. The last
    // check below is that difference: 1797379200 - 978307200 = 819072000.
    EXPECT_EQ(Date{0}.unixSeconds(), 978307200.0);
    EXPECT_EQ(Date::fromUnixSeconds(0).secondsSinceReferenceDate, -978307200.0);
    // 2026-12-16 00:00:00 UTC
    EXPECT_EQ(Date::fromUnixSeconds(1797379200).secondsSinceReferenceDate, 819072000.0);
    auto now = std::chrono::system_clock::now();
    auto back = Date::fromSystemTime(now).systemTime();
    // At this size a double moves in steps of roughly a tenth of a microsecond, so the clock's
    // value cannot be expected back exactly.
    EXPECT_LT(std::chrono::abs(back - now), std::chrono::microseconds(2));
}

TEST(Uuids, ParseEitherCaseAndWriteUpperCase) {
    struct Case {
        const char* text;
        const char* expected;  // nullptr: refused
    };
    // The characters just outside the hex ranges are / and : around the digits, and @, G, ` and g
    // around the letters. Some literals are split, as in "\x80""E", because a hex escape would
    // otherwise swallow the digits after it.
    const Case cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
        {"0F8FAD5BD9CB469FA16570867728950E", nullptr},
        {"0F8FAD5B-D9CB-469F-A165-70867728950", nullptr},
        {"0F8FAD5B-D9CB-469F-A165-70867728950EE", nullptr},
        {"0F8FAD5B-D9CB-469F-A165_70867728950E", nullptr},
        {"0G8FAD5B-D9CB-469F-A165-70867728950E", nullptr},
        // A digit's neighbours in every group, and bytes past ASCII.
        {"abcdefAB-CDEF-0123-4567-89abcdef0189", "ABCDEFAB-CDEF-0123-4567-89ABCDEF0189"},
        {"/F8FAD5B-D9CB-469F-A165-70867728950E", nullptr},
        {"0F8FAD5:-D9CB-469F-A165-70867728950E", nullptr},
        {"0F8FAD5B-@9CB-469F-A165-70867728950E", nullptr},
        {"0F8FAD5B-D9CB-469`-A165-70867728950E", nullptr},
        {"0F8FAD5B-D9CB-469F-g165-70867728950E", nullptr},
        {"0F8FAD5B-D9CB-469F-A165-70867728950G", nullptr},
        {"0F8FAD5B-D9CB-469F-A165-7086772895\x80""E", nullptr},
        {"0F8FAD5B-D9CB-469F-A165-\xC6""0867728950E", nullptr},
        {"0F8FAD5B-D9CB-469F-A165-70867728950\xE6", nullptr},
        {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto id = Uuid::fromString(c.text);
        if (!c.expected) {
            EXPECT_FALSE(id) << c.text;
            continue;
        }
        ASSERT_TRUE(id) << c.text;
        EXPECT_EQ(id->toString(), c.expected);
    }
    auto a = Uuid::make(), b = Uuid::make();
    EXPECT_NE(a, b);
    // Eight digits, a dash, four digits and a dash come before index 14, which is where the
    // version digit stands: 4 marks a random id.
    EXPECT_EQ(a.toString()[14], '4');
    EXPECT_EQ(Uuid::fromString(a.toString()), a);
}

// Ids are drawn from a store of random bytes; a forked child starts a store of its own.
TEST(Uuids, AForkedChildNeverRepeatsItsParentsIds) {
    Uuid::make();  // the store holds more ids now
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through the pipe and its exit status and leaves by _exit. Were it to
    // return, the remaining tests would run a second time in the child.
    if (child == 0) {
        auto id = Uuid::make();
        bool sent = ::write(pipe[1], id.bytes().data(), id.bytes().size()) == 16;
        ::_exit(sent ? 0 : 1);
    }
    // Drawn after the fork, so parent and child both take their next id from the state that the
    // store had when they parted. A child that went on with its copy would send this same id.
    auto parentID = Uuid::make();
    std::array<std::uint8_t, 16> childBytes{};
    // Blocks until the child has written, so no other signal between the two is needed.
    EXPECT_EQ(::read(pipe[0], childBytes.data(), childBytes.size()), 16);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipe[0]);
    ::close(pipe[1]);
    EXPECT_NE(Uuid(childBytes), parentID);
}

TEST(Base64, PaddedStandardAlphabet) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    // The lengths cover each padding: one byte left over gives two pad signs, two give one, and a
    // full group none. The last case uses + and /, the two signs in which the URL alphabet
    // differs.
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {std::string("\xFB\xFF", 2), "+/8="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(c.bytes), c.text);
        EXPECT_EQ(base64Decode(c.text), c.bytes);
    }
    // Refused are missing or misplaced padding, a line break, a space, and the - and _ of the URL
    // alphabet: nothing is skipped or filled in.
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm 9", "Zm-_", "=Zm9"})
        EXPECT_FALSE(base64Decode(bad)) << bad;
}

namespace {

// nested(3, "1") is [[[1]]]. With no inner text, the innermost array is empty.
std::string nested(std::size_t depth, std::string_view inner = "") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// Gives the error's text, or an empty string when the text was read without one, which then fails
// the comparison with an expected message.
std::string readError(std::string_view text) {
    try {
        parseJson(text);
    } catch (const JsonError& e) {
        return e.what();
    }
    return {};
}

// The path to the first element of the first element and so on: indexPath(2) is [0][0].
std::string indexPath(std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) path += "[0]";
    return path;
}

}  // namespace

TEST(Json, NestingBeyondTheLimitIsRefusedNamingWhere) {
    // As deep as the limit reads and writes back unchanged.
    auto deepest = nested(jsonDepthLimit, "1");
    EXPECT_EQ(writeJson(parseJson(deepest)), deepest);

    struct Case {
        std::string text;
        std::string member;  // named in the error
    };
    // The array that is one too deep is reached through as many indexes as the limit. In the last
    // case, two objects and the array d already take three levels, so the nested text starts at
    // level four and passes the limit after jsonDepthLimit - 3 further indexes.
    const Case cases[] = {
        {nested(jsonDepthLimit + 1), indexPath(jsonDepthLimit)},
        {nested(50'000), indexPath(jsonDepthLimit)},
        {std::string(50'000, '['), indexPath(jsonDepthLimit)},  // too deep before it is broken
        {R"({"a":1,"b\"c":{"d":[2,)" + nested(jsonDepthLimit) + "]}}",
         "b\"c.d[1]" + indexPath(jsonDepthLimit - 3)},
    };
    for (const auto& c : cases) {
        auto error = readError(c.text);
        // The whole message is compared, so a path with one index too many or too few fails.
        EXPECT_EQ(error, "The data couldn’t be read because “" + c.member + "” isn’t in the correct format.")
            << c.text.substr(0, 40);
    }
    // Records refuse it the same way, wherever it sits, known member or not.
    std::string sample = R"({"id":")" + std::string(kID) + R"(","name":"n","fraction":1,"date":0,"counts":[],"notes":[])";
    for (const std::string& text : {sample + R"(,"extra":)" + nested(50'000) + "}",
                                    R"({"samples":[)" + sample + "}," + nested(50'000) + "]}"}) {
        try {
            decodeDocument<Outer>(text);
            ADD_FAILURE() << "decoded";
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find("isn’t in the correct format"), std::string::npos) << e.what();
        }
    }

    // The writer keeps the same limit, naming the value that would nest too deep.
    JsonValue value = 1;
    // Each turn puts the value into one more array, which ends exactly at the limit and so equals
    // the text used above.
    for (std::size_t i = 0; i < jsonDepthLimit; ++i) value = JsonValue::array({std::move(value)});
    EXPECT_EQ(writeJson(value), deepest);
    // The object adds a level, putting the innermost array one past the limit. The object is level
    // one and the array under deep level two, so level jsonDepthLimit + 1 is reached after
    // jsonDepthLimit - 1 indexes.
    value = JsonValue::object({{"deep", std::move(value)}});
    try {
        writeJson(value);
        ADD_FAILURE() << "wrote a value nested too deeply";
    } catch (const JsonWriteError& e) {
        EXPECT_EQ(e.path(), "deep" + indexPath(jsonDepthLimit - 1));
        EXPECT_NE(std::string(e.what()).find("is nested too deeply"), std::string::npos) << e.what();
    }
}

TEST(Json, ReadsTheTextsTheFilesHaveAlwaysBeenReadFrom) {
    // Left without fraction and without its closing brace, so that each check below can supply
    // both.
    std::string base = R"({"id":")" + std::string(kID) + R"(","name":"n","date":0,"counts":[],"notes":[])";
    // A byte-order mark, and zero bytes after the document (a file padded after a crash).
    EXPECT_EQ(decodeDocument<Sample>("\xEF\xBB\xBF" + base + R"(,"fraction":2})").fraction, 2);
    EXPECT_EQ(decodeDocument<Sample>(base + R"(,"fraction":2})" + std::string(5, '\0')).fraction, 2);
    // Zero bytes are accepted only after the document. Here one stands inside the array, and the
    // length 7 keeps the string from ending at it.
    EXPECT_THROW(parseJson(std::string("[1,\0 2]", 7)), JsonError);
    // No text at all, as an empty view without data gives it, and a byte-order mark alone.
    EXPECT_THROW(parseJson(std::string_view()), JsonError);
    EXPECT_THROW(parseJson("\xEF\xBB\xBF"), JsonError);
    // Whole numbers beyond 64 bits are doubles: fine where a double is read, wrong for an Int.
    EXPECT_EQ(decodeDocument<Sample>(base + R"(,"fraction":123456789012345678901234})").fraction, 1.2345678901234568e23);
    // One below the smallest 64-bit signed integer, so it is read as a double, whose nearest value
    // is that smallest integer.
    EXPECT_EQ(parseJson("[-9223372036854775809]")[0], -9223372036854775808.0);
    // The largest unsigned 64-bit value still fits a whole number and must not be rounded to a
    // double.
    EXPECT_EQ(parseJson("18446744073709551615"), JsonValue(std::uint64_t{18446744073709551615u}));
    std::string wide = base;
    // 11 is the length of "counts":[] with its quotes, so just that member is replaced.
    wide.replace(wide.find(R"("counts":[])"), 11, R"("counts":[123456789012345678901234])");
    try {
        decodeDocument<Sample>(wide + R"(,"fraction":1})");
        ADD_FAILURE() << "decoded";
    } catch (const JsonError& e) {
        // Here the sample is the document itself, so the path starts at counts, with no samples
        // index before it.
        EXPECT_NE(std::string(e.what()).find("“counts[0]”"), std::string::npos) << e.what();
    }
    EXPECT_THROW(parseJson("[01]"), JsonError);
    // A member given twice reads as its later value.
    EXPECT_EQ(decodeDocument<Sample>(base + R"(,"fraction":1,"fraction":3})").fraction, 3);
    // The tree of values follows the same rule as the records: the repeated name is written once,
    // with its later value.
    EXPECT_EQ(writeJson(parseJson(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
}
