#include "orb/clientauth.h"

#include "orb/orbmsgs.h"
#include "environ/host.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"

#include <cctype>
#include <ctime>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const uint32_t ORB_FLAVOUR = 0x204F5242;

std::string lower(char const *text) {
    std::string s(text != nullptr ? text : "");
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

Bytes bodyOf(opaque_auth const &auth) {
    return auth.body == nullptr ? Bytes() : Bytes(auth.body, auth.body + auth.length);
}

Bytes wireOf(opaque_auth const &auth) {
    EncodeStream out;
    out << auth;
    return out.bytes();
}

// Checks a full credentials body made between before and after for the
// given names, and answers its stamp.
uint32_t expectFullCredentials(opaque_auth const &auth, uint32_t before, uint32_t after, std::string const &host,
                               std::string const &user) {
    EXPECT_EQ(ORB_FLAVOUR, static_cast<uint32_t>(auth.flavour));
    Bytes body = bodyOf(auth);
    XdrReader reader(body);
    uint32_t stamp = reader.word();
    EXPECT_LE(before, stamp);
    EXPECT_GE(after, stamp);
    Bytes expected = words({stamp, static_cast<uint32_t>(getpid()), 0}) + xdrText(host) + xdrText(user);
    EXPECT_EQ(expected, body);
    EXPECT_EQ(xdrInt(static_cast<int32_t>(ORB_FLAVOUR)) + xdrCounted(expected), wireOf(auth));
    return stamp;
}

uint32_t now() { return static_cast<uint32_t>(std::time(nullptr)); }

// Puts bytes into a verifier as a reply would bring it.
void readVerifier(Bytes const &wire, opaque_auth &verifier) {
    DecodeStream in(wire);
    in >> verifier;
    ASSERT_TRUE(in.good());
}

}  // namespace

using ClientAuthTest = HandlerTest;

TEST_F(ClientAuthTest, NewCredentialsDescribeThisProcessAndHost) {
    uint32_t before = now();
    ClientAuth auth;
    uint32_t after = now();
    Vy_Host host;
    ASSERT_NE(nullptr, host.name());
    EXPECT_TRUE(auth.ready());
    expectFullCredentials(auth.credentials(), before, after, lower(host.name()), lower(Vy_Host::userName()));
    // The verifier is the null one: flavour 0 and an empty body.
    EXPECT_EQ(words({0, 0}), wireOf(auth.verifier()));
    EXPECT_EQ(0, messageCount());
}

// The names are lower-cased by the credentials themselves; names are taken
// whole up to the 400 bytes of the body and refused beyond, never cut.
TEST_F(ClientAuthTest, NamesAreLowerCasedAndRefusedWhenTheyDoNotFit) {
    // 12 bytes of words, then each name as a counted text.
    std::string fits(376, 'H');       // 12 + 380 + 4 + 4 = 400
    std::string tooLong(377, 'H');    // 12 + 384 + 4 + 4 = 404
    std::string longUser(400, 'u');
    struct {
        char const *name;
        char const *host;
        char const *user;
        bool made;
    } cases[] = {
        {"mixed case", "Build-07.Example.ORG", "AnnE", true},
        {"no user name", "host", "", true},
        {"null user name", "host", nullptr, true},
        {"names fill the body", fits.c_str(), "abc", true},
        {"names one word too long", tooLong.c_str(), "abc", false},
        {"user name too long", "h", longUser.c_str(), false},
        {"no host name", nullptr, "ann", false},
        {"empty host name", "", "ann", false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        ClientAuth auth;
        uint32_t before = now();
        int answer = auth.refill(c.host, c.user);
        uint32_t after = now();
        if (c.made) {
            EXPECT_EQ(0, answer);
            EXPECT_TRUE(auth.ready());
            expectFullCredentials(auth.credentials(), before, after, lower(c.host), lower(c.user));
            EXPECT_EQ(0, messageCount());
        } else {
            // Nothing is left that a connection could send.
            EXPECT_EQ(-1, answer);
            EXPECT_FALSE(auth.ready());
            EXPECT_EQ(0, auth.credentials().flavour);
            EXPECT_EQ(nullptr, auth.credentials().body);
            EXPECT_EQ(0u, auth.credentials().length);
            EXPECT_EQ((std::vector<int>{ORB_MSG_ARGUMENTS}), numbers());
        }
    }
}

// What a verifier does to the credentials sent next. The short-hand is
// adopted byte for byte; a flavour we do not know is refused and its body
// freed (the sanitizers see it go); the null verifier changes nothing.
TEST_F(ClientAuthTest, VerifierFlavoursDecideTheNextCredentials) {
    Bytes twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct {
        char const *name;
        Bytes wire;
        int answer;
        bool adopted;
        std::vector<int> messages;
    } cases[] = {
        {"null", words({0, 0}), 0, false, {}},
        {"null with a body", xdrInt(0) + xdrCounted({9, 9, 9, 9}), 0, false, {}},
        {"short-hand", xdrInt(2) + xdrCounted(twelve), 0, true, {}},
        {"empty short-hand", xdrInt(2) + xdrCounted({}), 0, true, {}},
        {"flavour 1", xdrInt(1) + xdrCounted(twelve), 6, false, {ORB_MSG_VERIFIER}},
        {"our own flavour", xdrInt(static_cast<int32_t>(ORB_FLAVOUR)) + xdrCounted(twelve), 6, false,
         {ORB_MSG_VERIFIER}},
        {"negative flavour", xdrInt(-2) + xdrCounted({}), 6, false, {ORB_MSG_VERIFIER}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        ClientAuth auth;
        ASSERT_EQ(0, auth.refill("host", "ann"));
        Bytes full = wireOf(auth.credentials());
        opaque_auth verifier;
        readVerifier(c.wire, verifier);
        Bytes verifierBody = bodyOf(verifier);

        EXPECT_EQ(c.answer, auth.acceptVerifier(verifier));
        EXPECT_EQ(c.messages, numbers());
        EXPECT_TRUE(auth.ready());
        if (c.adopted) {
            EXPECT_EQ(c.wire, wireOf(auth.credentials()));
            EXPECT_EQ(nullptr, verifier.body);  // the body moved, it is not shared
            EXPECT_EQ(0u, verifier.length);
        } else {
            EXPECT_EQ(full, wireOf(auth.credentials()));
        }
        if (c.answer != 0) {
            EXPECT_EQ(nullptr, verifier.body);
            EXPECT_EQ(0u, verifier.length);
        } else if (!c.adopted) {
            EXPECT_EQ(verifierBody, bodyOf(verifier));  // still the caller's
        }
        EXPECT_EQ(words({0, 0}), wireOf(auth.verifier()));
    }
}

TEST_F(ClientAuthTest, RefillAfterAShortHandSendsFullCredentialsAgain) {
    ClientAuth auth;
    ASSERT_EQ(0, auth.refill("Host", "Ann"));
    opaque_auth verifier;
    readVerifier(xdrInt(2) + xdrCounted({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), verifier);
    ASSERT_EQ(0, auth.acceptVerifier(verifier));
    ASSERT_EQ(2, auth.credentials().flavour);

    uint32_t before = now();
    EXPECT_EQ(0, auth.refill("Host", "Ann"));
    expectFullCredentials(auth.credentials(), before, now(), "host", "ann");

    // A refill that fails does not leave the short-hand to be sent.
    readVerifier(xdrInt(2) + xdrCounted({1, 2, 3, 4}), verifier);
    ASSERT_EQ(0, auth.acceptVerifier(verifier));
    EXPECT_EQ(-1, auth.refill(nullptr, "ann"));
    EXPECT_FALSE(auth.ready());
    EXPECT_EQ(words({0, 0}), wireOf(auth.credentials()));
    EXPECT_EQ((std::vector<int>{ORB_MSG_ARGUMENTS}), numbers());
}

// Credentials records from the wire: at most 400 body bytes; whatever
// fails leaves no body behind, and a record read over another frees the old
// body.
TEST_F(ClientAuthTest, CredentialsRecordsFromTheWire) {
    struct {
        char const *name;
        Bytes wire;
        bool good;
        int flavour;
        Bytes body;
    } cases[] = {
        {"null", words({0, 0}), true, 0, {}},
        {"odd length", xdrInt(2) + xdrCounted({1, 2, 3, 4, 5}), true, 2, {1, 2, 3, 4, 5}},
        {"400 bytes", xdrInt(7) + xdrCounted(Bytes(400, 0xAB)), true, 7, Bytes(400, 0xAB)},
        {"401 bytes", xdrInt(7) + xdrCounted(Bytes(401, 0xAB)), false, 7, {}},
        {"huge count", xdrInt(7) + words({0xFFFFFFF0u}), false, 7, {}},
        {"body cut short", xdrInt(2) + words({12, 1, 2}), false, 2, {}},
        {"no count", xdrInt(2), false, 2, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        opaque_auth auth;
        readVerifier(xdrInt(3) + xdrCounted({7, 7, 7, 7, 7, 7, 7, 7}), auth);
        DecodeStream in(c.wire);
        in >> auth;
        EXPECT_EQ(c.good, in.good() != 0);
        EXPECT_EQ(c.flavour, auth.flavour);
        EXPECT_EQ(c.body, bodyOf(auth));
        EXPECT_EQ(c.body.size(), auth.length);
        EXPECT_EQ(c.body.empty(), auth.body == nullptr);
        if (c.good) {
            EXPECT_EQ(c.wire, wireOf(auth));
        }
    }
}

TEST_F(ClientAuthTest, PackedRecordDecodesForAServer) {
    AuthORB_parms parms;
    ASSERT_EQ(0, parms.fill("Server.Example", "Bob"));
    opaque_auth auth;
    ASSERT_EQ(0, parms.pack(auth));
    AuthORB_parms back;
    ASSERT_EQ(0, back.unpack(auth));
    EXPECT_EQ(parms.stamp, back.stamp);
    EXPECT_EQ(static_cast<uint32_t>(getpid()), back.processId);
    EXPECT_EQ(0u, back.reserved);
    EXPECT_STREQ("server.example", back.host);
    EXPECT_STREQ("bob", back.user);
    EXPECT_EQ(0, messageCount());

    // Bodies a server must refuse leave its record as it was.
    struct {
        char const *name;
        int flavour;
        Bytes body;
    } bad[] = {
        {"other flavour", 2, words({1, 2, 0}) + xdrText("h") + xdrText("u")},
        {"no user", static_cast<int>(ORB_FLAVOUR), words({1, 2, 0}) + xdrText("h")},
        {"text past the end", static_cast<int>(ORB_FLAVOUR), words({1, 2, 0, 40, 0})},
        {"empty", static_cast<int>(ORB_FLAVOUR), {}},
    };
    for (auto &c : bad) {
        SCOPED_TRACE(c.name);
        handler().clear();
        opaque_auth record;
        readVerifier(xdrInt(c.flavour) + xdrCounted(c.body), record);
        EXPECT_EQ(-1, back.unpack(record));
        EXPECT_EQ((std::vector<int>{ORB_MSG_ARGUMENTS}), numbers());
        EXPECT_STREQ("server.example", back.host);
        EXPECT_STREQ("bob", back.user);
    }
}
