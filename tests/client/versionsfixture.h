#pragma once

// A context whose working levels hold external file versions with working
// files on disk, and a server that keeps each version's status, logs the
// freezes and unfreezes in order, and answers the version operations'
// remote halves as the test sets them.

#include "tests/client/levelchain.h"
#include "tests/support/datapeer.h"
#include "tests/support/xdrbytes.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ctx {

// The configuration version of the context holds the phase version impl,
// which holds the system version core; core holds, in this order, the
// working external file version a, the frozen external b, the working
// diagram-class version c and the working external d. Working files live
// below a scratch home folder at Tools/r1_1_2_3/impl/core. The server keeps
// each version's status and changes it on freezes and unfreezes, so that
// what the client reads back is what it did.
class VersionsTest : public LevelChainTest {
protected:
    void SetUp() override {
        LevelChainTest::SetUp();
        // a's Item lies within lib, so a's qualified name is "lib/a".
        server.put(libItem, itemImage("lib", corp, project));
        server.put(aItem, itemImage("a", corp, project, libItem));
        server.put(dItem, itemImage("d", corp, project));
        putFile(fileA, "a", 4, aItem);
        putFile(fileB, "b", 3);
        putFile(fileC, "c", 1);
        putFile(fileD, "d", 3, dItem);
        putFile(fileE, "e", 3);
        resetCase();

        answer("System", 10, server.handle(systemVersion));
        answer("Phase", 10, server.handle(phaseVersion));
        answer("RepositoryObject", 1, xdrInt(0));
        answer("RepositoryObject", 3, xdrInt(0));
        answer("PropertyObject", 4, peer::RepoPeer::nilHandle());
        answer("PropertyObject", 5, xdrText(""));
        answer("ExternalFileVersion", 3, xdrInt(0));
        answer("ExternalFileVersion", 4, xdrInt(0));
        server.on("Version", 1, [this](peer::OrbRequest const &) {
            return noContext ? peer::RepoPeer::nilHandle() : server.handle(configVersion);
        });
        // The freezes and unfreezes of the file versions, logged in order.
        server.on("ExternalFileVersion", 1, [this](peer::OrbRequest const &r) { return changeStatus(r, 2, "freeze "); });
        server.on("Version", 3, [this](peer::OrbRequest const &r) { return changeStatus(r, 2, "freeze "); });
        server.on("ExternalFileVersion", 2, [this](peer::OrbRequest const &r) { return changeStatus(r, 1, "unfreeze "); });

        server.on("ConfigVersion", 1, [this](peer::OrbRequest const &) { return server.handles({phaseVersion}); });
        server.on("ConfigVersion", 8, [this](peer::OrbRequest const &) { return server.handle(phaseVersion); });
        server.on("PhaseVersion", 3, [this](peer::OrbRequest const &) { return server.handles({systemVersion}); });
        server.on("PhaseVersion", 10, [this](peer::OrbRequest const &) {
            return phaseLacksSystem ? peer::RepoPeer::nilHandle() : server.handle(systemVersion);
        });
        server.on("SystemVersion", 3, [this](peer::OrbRequest const &) {
            return listingFails ? Bytes() : server.handles({a, b, c, d});
        });
        // findFileVersion(File): the fixed answer when one is set, else
        // this system version's version of the File asked for.
        server.on("SystemVersion", 14, [this](peer::OrbRequest const &r) {
            if (!held.className.empty()) return server.handle(held);
            Bytes const asked = r.argumentData();
            for (WireObid const *id : std::vector<WireObid const *>{&a, &b, &c, &d}) {
                Bytes const key = fileOf(*id).bytes();
                if (std::search(asked.begin(), asked.end(), key.begin(), key.end()) != asked.end())
                    return server.handle(*id);
            }
            return peer::RepoPeer::nilHandle();
        });
        for (auto const &stub : std::vector<std::pair<char const *, uint32_t>>{
                 {"ConfigVersion", 5}, {"ConfigVersion", 6}, {"ConfigVersion", 18}, {"ConfigVersion", 19},
                 {"PhaseVersion", 8}, {"PhaseVersion", 9}, {"PhaseVersion", 21}, {"PhaseVersion", 22},
                 {"SystemVersion", 12}, {"SystemVersion", 13}, {"SystemVersion", 25}, {"SystemVersion", 26},
                 {"SystemVersion", 27}})
            server.on(stub.first, stub.second, [this](peer::OrbRequest const &) { return xdrInt(stubAnswer); });
        // findFileVersion(name, type): counterpart for a's qualified name,
        // none for any other; the names asked are kept.
        server.on("SystemVersion", 15, [this](peer::OrbRequest const &r) {
            Bytes const arguments = r.argumentData();
            XdrReader in(arguments);
            std::string const name = in.text();
            std::string const type = in.text();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                asked_.push_back(name + "." + type);
            }
            bool const found = name == "lib/a" && !counterpart.className.empty();
            return found ? server.handle(counterpart) : peer::RepoPeer::nilHandle();
        });
        // The derives and copies of the levels above answer the version
        // they made, or nothing when the stub is to fail.
        for (auto const &stub : std::vector<std::pair<char const *, uint32_t>>{
                 {"ConfigVersion", 4}, {"ConfigVersion", 17}, {"PhaseVersion", 19}, {"PhaseVersion", 20}})
            server.on(stub.first, stub.second, [this, stub](peer::OrbRequest const &) {
                if (stubAnswer != 0) return peer::RepoPeer::nilHandle();
                std::string const cls = stub.first;
                return server.handle(cls == "PhaseVersion" ? systemVersion
                                     : stub.second == 4u ? configVersion
                                                         : phaseVersion);
            });
        for (uint32_t method : {23u, 24u})
            server.on("SystemVersion", method, [this](peer::OrbRequest const &) {
                return made.className.empty() ? peer::RepoPeer::nilHandle() : server.handle(made);
            });
        server.orb().onKind(peer::FILE_REQUEST, [this](peer::OrbRequest const &r) {
            std::lock_guard<std::mutex> lock(mutex_);
            peer::DataPeer::Script script;
            script.cue = r.method == 1 ? peer::DataPeer::RECEIVE : downloadCue;
            script.file = contents;
            script.failAfter = 3;
            transfers_.push_back(r.method == 1 ? "up" : "down");
            data_.emplace_back(new peer::DataPeer("127.0.0.1", script));
            return data_.back()->acceptance();
        });
    }

    Bytes changeStatus(peer::OrbRequest const &r, int32_t to, char const *what) {
        std::string const name = nameOf(r.target);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back(what + name);
            if (to == 2 && name == failFreeze) return xdrInt(-1);
            status_[name] = to;
        }
        putVersion(r.target);
        return xdrInt(0);
    }
    std::string nameOf(WireObid const &id) const {
        return id == a ? "a" : id == b ? "b" : id == c ? "c" : id == d ? "d" : id == e ? "e" : id == f ? "f" : "?";
    }
    WireObid const &fileOf(WireObid const &id) const {
        return id == b || id == f ? fileB : id == c ? fileC : id == d ? fileD : id == e ? fileE : fileA;
    }

    // Every version as at the start, and the client's cached images
    // dropped, so that each case of a table reads the server afresh.
    void resetCase() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            status_ = {{"a", 1}, {"b", 2}, {"c", 1}, {"d", 1}, {"e", 1}, {"f", 1}};
            log_.clear();
            transfers_.clear();
            asked_.clear();
        }
        for (WireObid const *id : std::vector<WireObid const *>{&a, &b, &c, &d, &e, &f})
            putVersion(*id);
        putPhaseVersion(1);
        putSystemVersion(1);
        noContext = listingFails = phaseLacksSystem = false;
        failFreeze.clear();
        stubAnswer = 0;
        held = made = counterpart = WireObid();
        downloadCue = peer::DataPeer::SEND;
        for (WireObid const *id : std::vector<WireObid const *>{&a, &b, &c, &d, &e, &f, &systemVersion, &phaseVersion, &configVersion, &made}) {
            if (id->className.empty()) continue;
            ORB_object object(obid(*id));
            if (ORB_proxy *proxy = object.proxy()) {
                proxy->_clearCache();
                proxy->setLoadState(ORB_proxy::NOT_LOADED);
            }
        }
        handler().clear();
    }

    void putPhaseVersion(int32_t status) {
        server.put(phaseVersion, phaseVersionImage("impl", corp, versionImage(status), project, phase, config));
    }
    void putSystemVersion(int32_t status) {
        server.put(systemVersion,
                   phaseSystemVersionImage("core", corp, versionImage(status), project, system, config, phase));
    }
    static std::vector<Section> versionImage(int32_t status) {
        WireObid const nil;
        return {{"Version", xdrText("1") + xdrText("") + xdrInt(status) + xdrText("") + peer::xdrDate(0) +
                                peer::xdrDate(0) + peer::xdrDate(0) + nil.bytes() + nil.bytes() + nil.bytes()}};
    }
    void putVersion(WireObid const &id) {
        WireObid const nil;
        int32_t status;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            status = status_[nameOf(id)];
        }
        std::vector<Section> image = objectChain(nameOf(id).c_str(), corp) + versionImage(status);
        image.push_back({"FileVersion", xdrInt(0) + project.bytes() + system.bytes() + fileOf(id).bytes() +
                                            config.bytes() + phase.bytes() + nil.bytes()});
        if (id.className == "ExternalFileVersion") {
            image.push_back({"RemoteFile", {}});
            image.push_back({"ExternalFileVersion", {}});
        }
        server.put(id, image);
    }
    void setStatus(WireObid const &id, int32_t status) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            status_[nameOf(id)] = status;
        }
        putVersion(id);
    }
    int32_t statusOf(WireObid const &id) {
        std::lock_guard<std::mutex> lock(mutex_);
        return status_[nameOf(id)];
    }
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    // The "name.type" of each findFileVersion(name, type), in order.
    std::vector<std::string> asked() {
        std::lock_guard<std::mutex> lock(mutex_);
        return asked_;
    }
    std::vector<std::string> transfers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return transfers_;
    }
    bool called(size_t from, std::string const &call) const {
        std::vector<std::string> calls = callsSince(from);
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    size_t mark() const { return server.calls().size(); }
    // The newest message is the given number's; 0 asks nothing.
    void expectNewestMessage(int number) {
        if (number == 0) return;
        ASSERT_FALSE(numbers().empty());
        EXPECT_EQ(number, numbers().back());
    }
    // What e's working file holds after a copy into e; null: no file.
    void expectCopiedIntoE(char const *contents) {
        EXPECT_EQ(contents != nullptr, exists(working("e")));
        if (contents) {
            EXPECT_EQ(contents, home.read(working("e")));
        }
    }

    std::string working(char const *name) const { return std::string("Tools/r1_1_2_3/impl/core/") + name + ".c"; }

    template <class H>
    H handleOf(WireObid const &id) {
        return H(obid(id));
    }

    WireObid const fileA = fresh("File"), fileB = fresh("File"),
                   fileC = fresh("File"), fileD = fresh("File"), a = fresh("ExternalFileVersion"),
                   b = fresh("ExternalFileVersion"), c = fresh("FileVersion"), d = fresh("ExternalFileVersion"),
                   fileE = fresh("File"), e = fresh("ExternalFileVersion"),  // e: a copy's new version
                   f = fresh("ExternalFileVersion"),  // f: a new version of b's File, in b's place
                   libItem = fresh("Item"), aItem = fresh("Item"), dItem = fresh("Item");
    // What the server answers; set before the client asks.
    bool noContext = false;
    bool listingFails = false;
    std::string failFreeze;  // the file version whose freeze answers -1
    int32_t stubAnswer = 0;
    WireObid held;  // what findFileVersion(File) answers; none when unset
    WireObid made;  // what the derive and copy stubs answer; none when unset
    WireObid counterpart;  // what findFileVersion(name, type) answers for a's name
    bool phaseLacksSystem = false;  // the phase version has no version of the System
    std::string contents = "from the repository";
    peer::DataPeer::Cue downloadCue = peer::DataPeer::SEND;

private:
    mutable std::mutex mutex_;  // the responder's thread fills what it guards
    std::map<std::string, int32_t> status_;  // by the versions' names
    std::vector<std::string> log_;
    std::vector<std::string> transfers_;
    std::vector<std::string> asked_;
    std::vector<std::unique_ptr<peer::DataPeer>> data_;
};

}  // namespace ctx
