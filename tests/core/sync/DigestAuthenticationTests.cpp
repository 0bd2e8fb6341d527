/*
 * Checks how a server's Digest challenge is read, chosen and answered. parseDigestChallenge turns
 * one header into an optional DigestChallenge, chooseDigestChallenge picks among several headers,
 * and digestAuthorization builds the answering header from a challenge and the request. The target
 * that goes into the hash comes from digestRequestTarget. The client nonce and the count are
 * arguments, so a response can be compared with a fixed text, and the tests share no state.
 */
#include <gtest/gtest.h>

#include "core/sync/DigestAuthentication.h"

namespace mirl {
namespace {

// The worked examples of RFC 7616 (section 3.9.1) and RFC 2617 (section 3.5).
TEST(DigestAuthorization, AnswersTheRFCsExamples) {
    struct Case {
        const char* example;
        DigestChallenge challenge;
        const char* password;
        const char* cnonce;
        const char* response;
    };
    // The three flags at the end are, in order: qop "auth" offered, stale, userhash.
    DigestChallenge rfc7616{"http-auth@example.org",
                            "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v",
                            "FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS",
                            "MD5",
                            true,
                            false,
                            false};
    // Only the algorithm differs from the MD5 case, so a different response comes from the hash
    // alone.
    auto rfc7616sha = rfc7616;
    rfc7616sha.algorithm = "SHA-256";
    DigestChallenge rfc2617{"testrealm@host.com",
                            "dcd98b7102dd2f0e8b11d0f600bfb0c093",
                            "5ccc069c403ebaf9f0171e9517f40e41",
                            "MD5",
                            true,
                            false,
                            false};
    // The passwords differ in one letter's case, "of" in the first two and "Of" in the last.
    // Making them alike would change a hash.
    const Case cases[] = {
        {"RFC 7616, MD5", rfc7616, "Circle of Life", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
         "8ca523f5e9506fed4657c9700eebdbec"},
        {"RFC 7616, SHA-256", rfc7616sha, "Circle of Life", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
         "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
        {"RFC 2617", rfc2617, "Circle Of Life", "0a4f113b", "6629fae49393a05397450978507c4ef1"},
    };
    for (const auto& c : cases) {
        auto header =
            digestAuthorization(c.challenge, "Mufasa", c.password, "GET", "/dir/index.html", 1, c.cnonce);
        // The closing quote is part of the search, so a longer value that merely begins with the
        // expected digits doesn't match.
        EXPECT_NE(header.find(std::string("response=\"") + c.response + "\""), std::string::npos)
            << c.example << ": " << header;
        EXPECT_NE(header.find("nc=00000001"), std::string::npos) << header;
        // Each case needs an opaque value, as the optional is dereferenced unchecked.
        EXPECT_NE(header.find("opaque=\"" + *c.challenge.opaque + "\""), std::string::npos) << header;
        EXPECT_TRUE(header.starts_with("Digest username=\"Mufasa\", realm=\"" + c.challenge.realm + "\""))
            << header;
    }
}

TEST(DigestAuthorization, CountsInHexadecimalAndQuotesWhatItMust) {
    DigestChallenge challenge{"a \"quoted\" realm", "n", std::nullopt, "MD5", true, false, false};
    auto header = digestAuthorization(challenge, "sync", "pw", "PUT", "/dav/x.json", 26, "c");
    // 26 is 1a in hexadecimal, padded to eight digits. A decimal count would read 00000026.
    EXPECT_NE(header.find("nc=0000001a"), std::string::npos) << header;
    // An inner quote gets a backslash, as it would otherwise end the realm early.
    EXPECT_NE(header.find("realm=\"a \\\"quoted\\\" realm\""), std::string::npos) << header;
    EXPECT_EQ(header.find("opaque"), std::string::npos) << header;
    // Without qop the answer has the old form, and no count.
    challenge.qopAuth = false;
    EXPECT_EQ(digestAuthorization(challenge, "sync", "pw", "PUT", "/dav/x.json", 1, "c").find("nc="),
              std::string::npos);
}

TEST(DigestChallengeReading, ReadsWhatServersWrite) {
    struct Case {
        const char* header;
        std::optional<DigestChallenge> expected;
    };
    // A missing algorithm reads as MD5, and the scheme name and "TRUE" match in any case. With
    // only "auth-int" offered the challenge is still read, but qopAuth is false. A line break or
    // tab inside a value rejects the whole header.
    const Case cases[] = {
        {"Digest realm=\"mirl\", nonce=\"AbC+/=\", algorithm=MD5, qop=\"auth\"",
         DigestChallenge{"mirl", "AbC+/=", std::nullopt, "MD5", true, false, false}},
        {"digest realm=\"mirl\",nonce=\"n1\",opaque=\"o\",qop=\"auth,auth-int\",stale=TRUE",
         DigestChallenge{"mirl", "n1", "o", "MD5", true, true, false}},
        {"Digest realm=\"x\", nonce=\"n\", qop=\"auth-int\", algorithm=SHA-256, userhash=true",
         DigestChallenge{"x", "n", std::nullopt, "SHA-256", false, false, true}},
        {"Digest realm=\"a \\\"b\\\"\", nonce=n2, algorithm=MD5-sess, qop=auth",
         DigestChallenge{"a \"b\"", "n2", std::nullopt, "MD5-sess", true, false, false}},
        {"Digest realm=\"x\"", std::nullopt},
        {"Digest nonce=\"n\"", std::nullopt},
        {"Digest realm=\"x\", nonce=\"n\", algorithm=SHA-512-256", std::nullopt},
        {"Basic realm=\"mirl\"", std::nullopt},
        {"Digestive realm=\"x\", nonce=\"n\"", std::nullopt},
        {"Digest realm=\"x\", nonce=\"n\r\nX-Injected: 1\"", std::nullopt},
        {"Digest realm=\"x\", nonce=\"n\", opaque=\"o\to\"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDigestChallenge(c.header), c.expected) << c.header;
}

TEST(DigestChallengeReading, TakesSHA256BeforeMD5AndSkipsOthers) {
    // MD5 stands before SHA-256 here, so taking the first usable challenge would return nonce "m".
    auto chosen =
        chooseDigestChallenge({"Basic realm=\"x\"", "Digest realm=\"x\", nonce=\"m\", algorithm=MD5",
                               "Digest realm=\"x\", nonce=\"s\", algorithm=SHA-256"});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->nonce, "s");
    EXPECT_FALSE(chooseDigestChallenge({"Basic realm=\"x\""}));
}

TEST(DigestRequestTarget, IsThePathAndQueryAsSent) {
    // The fragment is dropped, the query stays, and an empty path becomes "/". Percent escapes
    // stay as written, because the hash has to cover the same text that the request line carries.
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080/dav/app.quorvel.mirl/key.json", "/dav/app.quorvel.mirl/key.json"},
        {"https://dav.example/remote.php/dav/files/me/?a=b#part", "/remote.php/dav/files/me/?a=b"},
        {"https://dav.example", "/"},
        {"http://192.168.1.2/dav/caf%C3%A9/", "/dav/caf%C3%A9/"},
    };
    for (const auto& [url, target] : cases) EXPECT_EQ(digestRequestTarget(url), target) << url;
}

}  // namespace
}  // namespace mirl
