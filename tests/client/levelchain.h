#pragma once

// The chain of levels below the context's configuration version that the
// file-handling tests serve: a phase version of the project's phase, a
// system version of a system in that phase, and files of that system; and
// a scratch home folder the client's working places are computed under.

#include "environ/environ.h"
#include "environ/host.h"
#include "tests/client/ctxfixture.h"
#include "tests/support/scratchdir.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ctx {

inline std::vector<Section> phaseImage(char const *name, WireObid const &corporate, WireObid const &project) {
    WireObid const nil;
    return objectChain(name, corporate) +
           std::vector<Section>{{"CustomLevel", nil.bytes()},
                                {"Versionable", nil.bytes()},
                                {"Phase", xdrText(name) + xdrText("dev") + project.bytes() + nil.bytes() +
                                              nil.bytes() + nil.bytes() + nil.bytes()}};
}
// `version` is the version's own section, which the tests vary.
inline std::vector<Section> phaseVersionImage(char const *name, WireObid const &corporate,
                                              std::vector<Section> const &version, WireObid const &project,
                                              WireObid const &phase, WireObid const &config) {
    WireObid const nil;
    return objectChain(name, corporate) +
           std::vector<Section>{{"CustomLevelVersion", nil.bytes() + nil.bytes()}, {"ItemFinder", {}}} + version +
           std::vector<Section>{
               {"PhaseVersion", project.bytes() + phase.bytes() + config.bytes() + nil.bytes() + nil.bytes()}};
}
inline std::vector<Section> phaseSystemImage(char const *name, char const *type, WireObid const &corporate,
                                             WireObid const &project, WireObid const &phase) {
    WireObid const nil;
    return objectChain(name, corporate) +
           std::vector<Section>{{"CustomLevel", nil.bytes()},
                                {"Versionable", nil.bytes()},
                                {"System", xdrText(name) + xdrText(type) + project.bytes() + phase.bytes() +
                                               nil.bytes() + nil.bytes() + nil.bytes() + nil.bytes()}};
}
inline std::vector<Section> phaseSystemVersionImage(char const *name, WireObid const &corporate,
                                                    std::vector<Section> const &version, WireObid const &project,
                                                    WireObid const &system, WireObid const &config,
                                                    WireObid const &phase) {
    WireObid const nil;
    Bytes fields = project.bytes() + system.bytes() + config.bytes() + phase.bytes();
    for (int i = 0; i < 7; ++i)
        fields = fields + nil.bytes();
    return objectChain(name, corporate) +
           std::vector<Section>{{"CustomLevelVersion", nil.bytes() + nil.bytes()}, {"ItemFinder", {}},
                                {"ItemKeeper", {}}} +
           version + std::vector<Section>{{"SystemVersion", fields}};
}
// A file "<name>.c" of the system; fileClass: 1 diagram, 3 and 4 external.
// Its Item, when given, makes its qualified name.
inline std::vector<Section> systemFileImage(char const *name, int32_t fileClass, WireObid const &corporate,
                                            WireObid const &project, WireObid const &system,
                                            WireObid const &item = WireObid()) {
    WireObid const nil;
    return objectChain(name, corporate) +
           std::vector<Section>{{"Versionable", nil.bytes()},
                                {"File", xdrText(name) + xdrText("c") + xdrInt(fileClass) + project.bytes() +
                                             system.bytes() + item.bytes() + nil.bytes()}};
}
// An item named `name` within `qualifier`.
inline std::vector<Section> itemImage(char const *name, WireObid const &corporate, WireObid const &project,
                                      WireObid const &qualifier = WireObid()) {
    return std::vector<Section>{{"RepositoryObject", xdrText(name) + corporate.bytes()},
                                {"Item", xdrText(name) + xdrText("") + project.bytes() + qualifier.bytes()}};
}

// The value to give a level's place so that the server's answer to its
// read is no result at all.
inline char const *const PLACE_FAILS = "(the read fails)";

// Each level's "fileSystemPath" property as the server answers the
// property's look-up: none, a value of the test's, or a failing read.
class LevelPlaces {
public:
    void serve(peer::RepoPeer &server, WireObid const &corporate) {
        server.on("PropertyObject", 4, [this, &server, corporate](peer::OrbRequest const &r) {
            auto found = places_.find(r.target.serial);
            if (found == places_.end())
                return peer::RepoPeer::nilHandle();
            if (found->second == PLACE_FAILS)
                return Bytes();
            WireObid const value = fresh("PropertyValue");
            server.put(value, {{"RepositoryObject", xdrText("place") + corporate.bytes()},
                               {"PropertyValue", xdrText("fileSystemPath") + xdrText(found->second.c_str()) +
                                                     r.target.bytes()}});
            return server.handle(value);
        });
    }
    // Null: no property.
    void place(WireObid const &level, char const *value) {
        if (value == nullptr)
            places_.erase(level.serial);
        else
            places_[level.serial] = value;
    }

private:
    std::map<uint32_t, std::string> places_;
};

// A scratch folder that is the account's home while it lives: the home
// variables point at it and the host forgets the user it had read, so that
// working places land in it and the next test finds the variables as they
// were.
class ScratchHome : public ScratchDir {
public:
    ScratchHome() {
        save("HOMEDRIVE", savedDrive_);
        save("HOMEPATH", savedPath_);
        Environ::set("HOMEDRIVE", "/");
        Environ::set("HOMEPATH", native().c_str() + 1);
        Vy_Host::forgetUser();
    }
    ~ScratchHome() {
        restore("HOMEDRIVE", savedDrive_);
        restore("HOMEPATH", savedPath_);
        Vy_Host::forgetUser();
    }

private:
    static void save(char const *name, std::unique_ptr<std::string> &saved) {
        if (char const *value = Environ::get(name))
            saved.reset(new std::string(value));
    }
    static void restore(char const *name, std::unique_ptr<std::string> const &saved) {
        if (saved)
            Environ::set(name, saved->c_str());
        else
            Environ::unset(name);
    }

    std::unique_ptr<std::string> savedDrive_, savedPath_;
};

// The context tests' repository with the phase impl of the project and
// its system core below the configuration version, below a scratch home:
// working files live at Tools/r1_1_2_3/impl/core in it.
class LevelChainTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        putLevelChain();
    }
    // Both versions working; a test may put its own over them.
    void putLevelChain() {
        server.put(phase, phaseImage("impl", corp, project));
        server.put(phaseVersion, phaseVersionImage("impl", corp, versionSection("1"), project, phase, config));
        server.put(system, phaseSystemImage("core", "lib", corp, project, phase));
        server.put(systemVersion,
                   phaseSystemVersionImage("core", corp, versionSection("1"), project, system, config, phase));
    }
    void putFile(WireObid const &id, char const *name, int32_t fileClass, WireObid const &item = WireObid()) {
        server.put(id, systemFileImage(name, fileClass, corp, project, system, item));
    }
    // Names below the home.
    bool exists(std::string const &name) const {
        struct stat info;
        return ::stat(home.path(name).c_str(), &info) == 0;
    }
    bool writable(std::string const &name) const {
        struct stat info;
        return ::stat(home.path(name).c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
    }

    ScratchHome home;
    WireObid const phase = fresh("Phase"), phaseVersion = fresh("PhaseVersion"), system = fresh("System"),
                   systemVersion = fresh("SystemVersion");
};

}  // namespace ctx
