#pragma once

// A whole small repository on the repository test server (repopeer.h): one
// corporate, its project, a configuration version, a phase version and a
// system version below it, each an object with its full packed image, and
// "vyenv" customization files at the levels that have one, downloaded over
// a fresh data server (datapeer.h) for every file request. The server is
// its own broker too (getImpById, getImpByName, getAddrFor name itself), so
// a program reaches it with nothing but Vy_brokerport.
//
//   /ACME/Tools/main:1.0/impl.dev/core.lib
//
// By names: the corporate through the name service, the levels below
// through Corporate 13 findProject, Project 7 findConfigVersion,
// ConfigVersion 7 findPhaseVersion and PhaseVersion 11 findSystemVersion.
// The files through CustomLevelVersion 4 findCustomFileVersion(name, type);
// the searches (Project 19, ConfigVersion 26, PhaseVersion 29,
// SystemVersion 45 searchCustomFileVersion) answer the asked level's own.

#include "tests/support/datapeer.h"
#include "tests/support/repopeer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace peer {

class RepositoryServer {
public:
    // The levels by number: 1 corporate ... 5 system version.
    enum { CORPORATE = 1, PROJECT = 2, CONFIG_VERSION = 3, PHASE_VERSION = 4, SYSTEM_VERSION = 5, LEVELS = 5 };

    // The corporate's name is the server's to choose: a test gives one that
    // no shell takes, or one that makes no variable name at all.
    explicit RepositoryServer(std::string corporateName = "ACME");
    RepositoryServer(RepositoryServer const &) = delete;
    RepositoryServer &operator=(RepositoryServer const &) = delete;
    ~RepositoryServer();

    bool ok() const { return server_.ok(); }
    uint16_t port() const { return server_.orb().port(); }
    RepoPeer &server() { return server_; }

    // The level's object; its identity text as Vy_levelpath_ids holds it.
    WireObid const &object(int level) const { return levels_.at(level - 1); }
    std::string idText(int level) const { return object(level).text(); }
    // The level paths down to the level, "/" before each name, by names
    // and by identities.
    std::string namePath(int depth) const;
    std::string idPath(int depth) const;

    // The "vyenv" file of a level (2 to 5); without one the level answers
    // findCustomFileVersion with nil.
    void setFile(int level, std::string const &contents);
    // The data server of every download from now on fails on this cue
    // after that many bytes.
    void failDownloads(DataPeer::Cue cue, size_t after);
    // The server holds no object of the level any more (an empty image).
    void forget(int level) { server_.erase(object(level)); }
    // From now on each reply and its message list go out over TCP as two
    // writes with Nagle's algorithm on, as servers commonly send them: the
    // list then waits for the client's acknowledgement of the reply.
    void writeApart(bool apart) { server_.orb().writeApart(apart); }

    // The calls received, oldest first, broker calls and image fetches
    // left out: "Class.index" and the decoded target's level (0 when it
    // is none of them); a name-service request is "names".
    struct Call {
        std::string what;
        int level;
        bool operator==(Call const &o) const { return what == o.what && level == o.level; }
    };
    std::vector<Call> modelCalls() const;
    // The file requests received, by level of the file's holder.
    std::vector<int> downloads() const;
    // Every request of any kind, the broker's included.
    size_t requestCount() const { return server_.orb().requests().size(); }

private:
    int levelOf(WireObid const &id) const;
    // The level whose customization file is `id`, or 0.
    int fileLevel(WireObid const &id) const;
    // The handle of the level's customization file, or the nil handle when
    // the level has none; takes the lock.
    Bytes levelFileHandle(int level) const;
    void putImages();

    std::string corporateName_;
    std::vector<WireObid> levels_;
    std::vector<WireObid> files_;  // the CustomFileVersion of each level, 2 to 5 at [level - 2]
    mutable std::mutex mutex_;     // what the responder's thread reads below
    std::map<int, std::string> contents_;
    DataPeer::Cue cue_ = DataPeer::SEND;
    size_t failAfter_ = 0;
    std::vector<std::unique_ptr<DataPeer>> data_;  // one per download, kept until the end
    RepoPeer server_;  // last: its thread, which fills the members above, is joined first
};

}  // namespace peer
