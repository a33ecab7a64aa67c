/*
 * Builds object images section by section, from the root class down to the object's own, and runs
 * each test against a server that holds them. The chain helpers nest: a property chain begins an
 * object chain, which begins a level chain, and the image builders append the sections of one
 * class. ContextTest's constructor installs the test's environment and context as singletons,
 * SetUp then fills the server, and the destructor puts the earlier singletons back. Tests read the
 * outcome from the plain environment's variables or from the server's record of calls.
 */
#pragma once

// What the client context's tests share: the repository test server with a
// client carried to it over TCP, a small repository (a corporate, a
// project, a configuration with a version, a user and two roles) as images
// in the tests' own XDR, a fresh plain environment singleton and a context
// of the test's own installed as the singleton.

#include "client/clientcont.h"
#include "model/model.h"
#include "orb/obid.h"
#include "orb/object.h"
#include "environ/environ.h"
#include "environ/ubenv.h"
#include "environ/vyvar.h"
#include "tests/support/loopconn.h"
#include "tests/support/handler.h"
#include "tests/support/repoids.h"
#include "tests/support/repopeer.h"
#include "tests/support/xdrbytes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ctx {

using peer::Section;
using peer::WireObid;

using peer::REPOSITORY;

inline WireObid fresh(char const *className) { return peer::freshObject(className); }

// Carries the wire identity over field by field, so a client handle made from the result names the
// object the server holds under the same identity.
inline OBID obid(WireObid const &w) {
    return OBID(w.serial, w.host, w.time, w.className.c_str(), w.implementation, w.extra);
}
// An object's root section with no corporate.
inline Section rootSection(std::string const &name) { return {"RepositoryObject", xdrText(name) + WireObid().bytes()}; }
// The identity text the context writes for an object.
inline std::string idText(WireObid const &w) { return ORB_object(obid(w)).toString().chars(); }

using ::operator+;
// The left operand is taken by value, so only the copy grows and the caller's sections stay as
// they were. An overload declared in ctx would hide the global operator+ that joins bytes; the
// using-declaration above keeps both usable here.
inline std::vector<Section> operator+(std::vector<Section> a, std::vector<Section> const &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Base class first: the order of the sections is part of the image. PropertyObject has no data of
// its own, yet its empty section has its place in the chain.
inline std::vector<Section> propertyChain(char const *name, WireObid const &corporate) {
    return {{"RepositoryObject", xdrText(name) + corporate.bytes()}, {"PropertyObject", {}}};
}
inline std::vector<Section> objectChain(char const *name, WireObid const &corporate) {
    return propertyChain(name, corporate) +
           std::vector<Section>{{"Controlled", words({0}) + xdrInt(0) + WireObid().bytes()}, {"ControlledObject", {}}};
}
// A level that holds customization files and is a security level.
inline std::vector<Section> levelChain(char const *name, WireObid const &corporate, WireObid const &enclosing) {
    // The customization references are all nil. The last section carries the enclosing level,
    // which is nil for the topmost one.
    WireObid const nil;
    return objectChain(name, corporate) + std::vector<Section>{{"CustomLevel", nil.bytes()},
                                                               {"CustomLevelVersion", nil.bytes() + nil.bytes()},
                                                               {"SecurityLevel", enclosing.bytes()}};
}

inline std::vector<Section> corporateImage(char const *name, WireObid const &self) {
    Bytes const empty = xdrText(""), here = xdrText(".");
    // A corporate is its own corporate, so self goes into the root section, and the nil enclosing
    // level ends the security chain here. The name is written twice, in the root section and in
    // the Corporate section.
    return levelChain(name, self, WireObid()) +
           std::vector<Section>{{"Corporate", xdrText(name) + empty + empty + here + empty + empty + empty + here +
                                                  empty + WireObid().bytes()}};
}
inline std::vector<Section> projectImage(char const *name, WireObid const &corporate,
                                         WireObid const &enclosing) {
    // Corporate and enclosing level are separate arguments, so a project can be nested below
    // another level; ContextTest passes corp for both.
    return levelChain(name, corporate, enclosing) +
           std::vector<Section>{{"Project", xdrText(name) + WireObid().bytes() + WireObid().bytes()}};
}
inline std::vector<Section> configImage(char const *name, WireObid const &corporate, WireObid const &project) {
    return objectChain(name, corporate) +
           std::vector<Section>{{"CustomLevel", WireObid().bytes()},
                                {"Versionable", WireObid().bytes()},
                                {"Config", xdrText(name) + project.bytes() + WireObid().bytes()}};
}
inline std::vector<Section> configVersionImage(char const *number, WireObid const &corporate,
                                               WireObid const &project, WireObid const &config) {
    WireObid const nil;
    // The number serves as the object's name and as the version's text. The third Version value is
    // the status, 1 for working.
    return objectChain(number, corporate) +
           std::vector<Section>{{"CustomLevelVersion", nil.bytes() + nil.bytes()},
                                {"Version", xdrText(number) + xdrText("") + xdrInt(1) + xdrText("") + xdrInt(0) +
                                                xdrInt(0) + xdrInt(0) + nil.bytes() + nil.bytes() + nil.bytes()},
                                {"ConfigVersion", project.bytes() + config.bytes() + nil.bytes() + nil.bytes()}};
}
// These are the same bytes as the Version section in configVersionImage, so a change of the layout
// has to be made in both.
inline std::vector<Section> versionSection(char const *number) {
    WireObid const nil;
    return {{"Version", xdrText(number) + xdrText("") + xdrInt(1) + xdrText("") + xdrInt(0) + xdrInt(0) + xdrInt(0) +
                             nil.bytes() + nil.bytes() + nil.bytes()}};
}
inline std::vector<Section> systemImage(char const *name, char const *type, WireObid const &corporate) {
    WireObid const nil;
    return objectChain(name, corporate) +
           std::vector<Section>{{"CustomLevel", nil.bytes()},
                                {"Versionable", nil.bytes()},
                                {"System", xdrText(name) + xdrText(type) + nil.bytes() + nil.bytes() + nil.bytes() +
                                               nil.bytes() + nil.bytes() + nil.bytes()}};
}
inline std::vector<Section> systemVersionImage(char const *number, WireObid const &corporate, WireObid const &system) {
    WireObid const nil;
    // The system stands second among eleven identities: one nil before it and nine after it, which
    // the loop appends.
    Bytes own = nil.bytes() + system.bytes();
    for (int i = 0; i < 9; ++i)
        own = own + nil.bytes();
    return objectChain(number, corporate) +
           std::vector<Section>{{"CustomLevelVersion", nil.bytes() + nil.bytes()}, {"ItemFinder", {}},
                                {"ItemKeeper", {}}} +
           versionSection(number) + std::vector<Section>{{"SystemVersion", own}};
}
// Users and roles are built on the property chain alone, without the Controlled and level
// sections.
inline std::vector<Section> userImage(char const *name, WireObid const &corporate) {
    return propertyChain(name, corporate) + std::vector<Section>{{"User", xdrText(name) + WireObid().bytes()}};
}
inline std::vector<Section> roleImage(char const *name, WireObid const &corporate) {
    return propertyChain(name, corporate) + std::vector<Section>{{"Role", xdrText(name)}};
}

// The write-back reaches the process environment too; the next test
// (and whatever reads process variables) starts without it.
inline void forgetWrittenVariables() {
    std::vector<std::string> names;
    // The names are gathered first and unset afterwards, because unsetting a variable may shift
    // the table this loop walks.
    for (char const *const *entry = Environ::entries(); entry != nullptr && *entry != nullptr; ++entry) {
        std::string text(*entry);
        std::string name = text.substr(0, text.find('='));
        // rfind at position 0 tests only the start of the name, so a longer name that begins with
        // one of these prefixes is forgotten too.
        for (char const *prefix : {"Vy_levelpath", "Vy_corproles", "Vy_projroles"})
            if (name.rfind(prefix, 0) == 0)
                names.push_back(name);
    }
    for (std::string const &name : names)
        Environ::unset(name.c_str());
}

// Counts the context's notifications.
class CountingSubscriber : public ClContextSubscriber {
public:
    void contextChanged() override { ++calls; }
    int calls = 0;
};

// Declaration order matters here: the server is built before the router that uses its orb, and the
// context before the constructor installs it. The destructor's body runs while all members still
// exist, so the context has stopped being the singleton before it is destroyed.
class ContextTest : public HandlerTest {
protected:
    // setInstance returns what was installed before, and both old values are kept for the
    // destructor.
    ContextTest() : previousEnvironment_(VyUBEnvironment::setInstance(new VyUBEnvironment)) {
        previousContext_ = ClientContext::setInstance(&context);
    }
    ~ContextTest() override {
        ClientContext::setInstance(previousContext_);
        // Putting the old environment back returns the one installed during the test, which is
        // deleted here. The context is a member and must not be deleted.
        delete VyUBEnvironment::setInstance(previousEnvironment_);
        forgetWrittenVariables();
    }


    // This may run again within one test: a later put for the same object, or answer for the same
    // method, replaces the earlier one.
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        server.put(corp, corporateImage(corporateName.c_str(), corp));
        server.put(project, projectImage("Tools", corp, corp));
        server.put(config, configImage("r1", corp, project));
        server.put(configVersion, configVersionImage("1.2.3", corp, project, config));
        server.put(user, userImage("joe", corp));
        server.put(dev, roleImage("dev", corp));
        server.put(admin, roleImage("admin", corp));
        answer("Corporate", 8, server.handle(user));
        answer("Corporate", 19, Bytes());
    }

    // The reply is fixed when this is called. One that depends on the request or on a flag the
    // test changes needs a handler given to server.on directly.
    void answer(char const *className, uint32_t method, Bytes reply) {
        server.on(className, method, [reply](peer::OrbRequest const &) { return reply; });
    }
    // The plain environment's variable, or null.
    static VyVar *variable(char const *name) { return VyUBEnvironment::instance()->find(name); }
    // The text for a missing variable keeps it apart from one that is set but empty.
    static std::string value(char const *name) {
        VyVar *var = variable(name);
        return var ? std::string(var->value.chars()) : std::string("(unset)");
    }
    // Two levels A and B give "/A/B"; no levels give an empty text.
    std::string ids(std::vector<WireObid> const &levels) const {
        std::string text;
        for (WireObid const &w : levels)
            text += "/" + idText(w);
        return text;
    }
    // The class and index of every method call since the count of calls
    // given, in order; image requests (method 0) left out.
    std::vector<std::string> callsSince(size_t from) const {
        // The starting point indexes the full record, image requests included, so it has to come
        // from the size of server.calls() and not from an earlier filtered list.
        std::vector<std::string> out;
        std::vector<peer::OrbRequest> all = server.calls();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].method != 0)
                out.push_back(all[i].className + "." + std::to_string(all[i].method));
        return out;
    }

    // SetUp reads this, so a test class that wants another name sets it before calling the base
    // SetUp.
    std::string corporateName = "ACME";
    WireObid const corp = fresh("Corporate"), project = fresh("Project"), config = fresh("Config"),
                   configVersion = fresh("ConfigVersion"), user = fresh("User"), dev = fresh("Role"),
                   admin = fresh("Role");
    peer::RepoPeer server;
    LoopbackRouter router{server.orb(), loopServer(REPOSITORY, "repository", "tcp")};
    ClientContext context;

private:
    VyUBEnvironment *previousEnvironment_;
    ClientContext *previousContext_ = nullptr;
};

}  // namespace ctx
