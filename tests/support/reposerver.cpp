/*
 * Sets up a repository of five nested levels on a RepoPeer and plays its broker, name service and
 * file downloads as well. The constructor makes the identities, stores the images and then
 * installs the handlers. A client goes from the broker to the name service, down the levels by
 * name, and to a level's file, whose bytes come from a data server started for that request. Tests
 * may change file contents and failure settings while the responder's thread reads them, so these
 * share one mutex. The records of calls and downloads turn identities back into level numbers.
 */
#include "tests/support/reposerver.h"

#include "tests/support/repoids.h"

#include <utility>

namespace peer {

namespace {

uint32_t const GET_IMP_BY_ID = 2, GET_IMP_BY_NAME = 3, GET_ADDR_FOR = 4;

// The serials are fixed, so two servers in one process hold the same identities. They start well
// above those of freshObject, which counts up from 0x00330001: make("Project", 2) has serial
// 0x00440002.
WireObid make(char const *className, uint32_t serial) { return repositoryObject(className, 0x00440000u + serial); }

Bytes id(WireObid const &w) { return w.bytes(); }
Bytes nil() { return WireObid().bytes(); }
Bytes text(char const *t) { return xdrText(t); }

using ::operator+;
// This declaration would hide the operator+ for Bytes in the enclosing scope; the using line above
// keeps both visible to the concatenations below.
std::vector<Section> operator+(std::vector<Section> a, std::vector<Section> const &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// RepositoryObject (name, corporate), PropertyObject, Controlled (access
// map, flags, security level), ControlledObject: the chain every level's
// image begins with.
std::vector<Section> objectChain(char const *name, WireObid const &corporate) {
    // Classes without attributes still get a section with empty fields, because an image holds one
    // record per class.
    return {{"RepositoryObject", text(name) + id(corporate)},
            {"PropertyObject", {}},
            {"Controlled", words({0}) + xdrInt(0) + nil()},
            {"ControlledObject", {}}};
}

// Number, label, status 2 (frozen), comment, three dates, versionable,
// author, predecessor.
Section version(char const *number) {
    // The three dates differ (1, 2, 3), so a reader that mixes them up gets a different value.
    return {"Version", text(number) + text("") + xdrInt(2) + text("") + xdrInt(1) + xdrInt(2) + xdrInt(3) + nil() +
                           nil() + nil()};
}

// The ORB's descriptor of the repository server on this host.
Bytes descriptor(char const *name) {
    return words({REPOSITORY}) + text(name) + text("127.0.0.1") + text("tcp") + words({0, 1, 60, 0, 0, 1});
}

}  // namespace

RepositoryServer::RepositoryServer(std::string corporateName) : corporateName_(std::move(corporateName)) {
    // The order must follow the level numbers: object(level) reads index level - 1, and levelOf
    // turns an index back the same way. Both lists must be filled before putImages, which reads
    // them.
    levels_ = {make("Corporate", 1), make("Project", 2), make("ConfigVersion", 3), make("PhaseVersion", 4),
               make("SystemVersion", 5)};
    // The corporate has no file, so index 0 belongs to level 2: serials 10 to 13 are the files of
    // levels 2 to 5.
    for (uint32_t i = 0; i < 4; ++i) files_.push_back(make("CustomFileVersion", 10 + i));
    putImages();

    // The broker of this host, which places every server here.
    server_.on("Broker", GET_IMP_BY_ID, [](OrbRequest const &) { return xdrInt(0) + descriptor("repository"); });
    // The handler owns a copy of the name. It does not look at the name asked for, so a look-up of
    // another server ends up here too.
    std::string const serverName = corporateName_;
    server_.on("Broker", GET_IMP_BY_NAME, [serverName](OrbRequest const &) {
        return xdrInt(0) + descriptor(serverName.c_str());
    });
    server_.on("Broker", GET_ADDR_FOR, OrbPeer::answerAddress(server_.orb()));
    // The key is the literal word "Corporate", whatever name the corporate was given; another key
    // gets status -1 and an empty text.
    std::string const corporate = object(CORPORATE).text();
    server_.orb().onKind(NAME_SERVICE, [corporate](OrbRequest const &r) {
        return r.argumentData() == xdrText("Corporate") ? xdrInt(0) + xdrText(corporate) : xdrInt(-1) + xdrText("");
    });

    // The look-ups by name, each answering its level's object when the name
    // is the one of this repository.
    struct Lookup {
        char const *cls;
        uint32_t method;
        Bytes arguments;
        int level;
    };
    // The arguments are compared as encoded bytes, so both names must match exactly. The target is
    // not checked: a Project 7 call for "main" and "1.0" finds the configuration version whichever
    // project it names.
    Lookup const lookups[] = {
        {"Corporate", 13, text("Tools"), PROJECT},
        {"Project", 7, text("main") + text("1.0"), CONFIG_VERSION},
        {"ConfigVersion", 7, text("impl") + text("dev"), PHASE_VERSION},
        {"PhaseVersion", 11, text("core") + text("lib"), SYSTEM_VERSION},
    };
    for (Lookup const &l : lookups) {
        // Copied for the handler, which outlives the table and the loop variable. The image is
        // packed at the time of the call, so after forget the look-up still gives the identity,
        // but with an empty image.
        WireObid const found = object(l.level);
        Bytes const arguments = l.arguments;
        server_.on(l.cls, l.method, [this, found, arguments](OrbRequest const &r) {
            return r.argumentData() == arguments ? server_.handle(found) : RepoPeer::nilHandle();
        });
    }

    // The customization files: the level's version of "vyenv" of the empty
    // type, when the level has a file.
    server_.on("CustomLevelVersion", 4, [this](OrbRequest const &r) {
        if (r.argumentData() != text("vyenv") + text(""))
            return RepoPeer::nilHandle();
        return levelFileHandle(levelOf(r.target));
    });
    // The search of a level answers the level's own file; which levels a
    // real server searches is its own business.
    struct Search {
        char const *cls;
        uint32_t method;
    };
    // The arguments of a search are ignored; the target alone decides the answer.
    for (Search const &search : {Search{"Project", 19}, Search{"ConfigVersion", 26}, Search{"PhaseVersion", 29},
                                 Search{"SystemVersion", 45}}) {
        server_.on(search.cls, search.method,
                   [this](OrbRequest const &r) { return levelFileHandle(levelOf(r.target)); });
    }
    // Every download gets a data server of its own with the file's bytes.
    server_.orb().onKind(FILE_REQUEST, [this](OrbRequest const &r) {
        // Contents and failure settings are read when the request arrives, so a change made by a
        // test applies to later downloads and not to one already accepted.
        std::lock_guard<std::mutex> lock(mutex_);
        DataPeer::Script script;
        script.cue = cue_;
        script.failAfter = failAfter_;
        // A level without contents, or an identity that is no level's file, leaves the script's
        // file at its default.
        auto const found = contents_.find(fileLevel(r.target));
        if (found != contents_.end()) script.file = found->second;
        // The data server has to outlive this handler, since the client connects after reading the
        // acceptance; data_ keeps it until the repository goes.
        data_.emplace_back(new DataPeer("127.0.0.1", script));
        return data_.back()->acceptance();
    });
}

RepositoryServer::~RepositoryServer() = default;

void RepositoryServer::putImages() {
    WireObid const &corp = object(CORPORATE);
    // These three are not in levels_: the version images refer to them, but levelOf gives 0 for a
    // call on one.
    WireObid const config = make("Config", 20), phase = make("Phase", 21), system = make("System", 22);
    std::vector<Section> const customLevel = {{"CustomLevel", nil()}};
    std::vector<Section> const levelVersion = {{"CustomLevelVersion", nil() + nil()}};
    std::vector<Section> const versionable = {{"Versionable", nil()}};
    std::vector<Section> const security = {{"SecurityLevel", nil()}};

    char const *const name = corporateName_.c_str();
    // The corporate names itself as its own corporate. That does not recurse, because handles
    // inside an image are bare identities.
    server_.put(corp, objectChain(name, corp) + customLevel + levelVersion + security +
                          std::vector<Section>{{"Corporate", text(name) + text("") + text("") + text(".") + text("") +
                                                                 text("") + text("") + text(".") + text("") + nil()}});
    server_.put(object(PROJECT), objectChain("Tools", corp) + customLevel + levelVersion + security +
                                     std::vector<Section>{{"Project", text("Tools") + nil() + nil()}});
    server_.put(config, objectChain("main", corp) + customLevel + versionable +
                            std::vector<Section>{{"Config", text("main") + id(object(PROJECT)) + nil()}});
    server_.put(phase, objectChain("impl", corp) + customLevel + versionable +
                           std::vector<Section>{{"Phase", text("impl") + text("dev") + id(object(PROJECT)) + nil() +
                                                              nil() + nil() + nil()}});
    server_.put(system, objectChain("core", corp) + customLevel + versionable +
                            std::vector<Section>{{"System", text("core") + text("lib") + id(object(PROJECT)) +
                                                                id(phase) + nil() + nil() + nil() + nil()}});
    // The names and version numbers stored here have to agree with the look-up table in the
    // constructor and with namePath, which spell them out again.
    server_.put(object(CONFIG_VERSION),
                objectChain("main", corp) + levelVersion + std::vector<Section>{version("1.0")} +
                    std::vector<Section>{{"ConfigVersion", id(object(PROJECT)) + id(config) + nil() + nil()}});
    server_.put(object(PHASE_VERSION),
                objectChain("impl", corp) + levelVersion +
                    std::vector<Section>{{"ItemFinder", {}}, version("1"),
                                         {"PhaseVersion", id(object(PROJECT)) + id(phase) + id(config) + nil() + nil()}});
    // Eleven handles in all: the project, the system itself, its configuration and phase, then
    // seven nil ones.
    Bytes systemFields = id(object(PROJECT)) + id(system) + id(config) + id(phase);
    for (int i = 0; i < 7; ++i) systemFields = systemFields + nil();
    server_.put(object(SYSTEM_VERSION), objectChain("core", corp) + levelVersion +
                                            std::vector<Section>{{"ItemFinder", {}}, {"ItemKeeper", {}}, version("1"),
                                                                 {"SystemVersion", systemFields}});
    // The four files have the same image and differ by identity alone, which is how fileLevel
    // tells whose contents to send.
    for (WireObid const &file : files_)
        server_.put(file, std::vector<Section>{{"RemoteFile", {}}} + objectChain("vyenv", corp) +
                              std::vector<Section>{version("1"), {"CustomFileVersion", nil() + nil()}});
}

// A depth of 3 gives "/ACME/Tools/main:1.0" for the default name; 0 or less gives an empty path,
// and more than 5 gives the full one.
std::string RepositoryServer::namePath(int depth) const {
    char const *const names[] = {corporateName_.c_str(), "Tools", "main:1.0", "impl.dev", "core.lib"};
    std::string path;
    for (int i = 0; i < depth && i < LEVELS; ++i) path += "/" + std::string(names[i]);
    return path;
}

std::string RepositoryServer::idPath(int depth) const {
    std::string path;
    for (int i = 0; i < depth && i < LEVELS; ++i) path += "/" + levels_[size_t(i)].text();
    return path;
}

// An empty string still counts as a file, since levelFileHandle tests for the entry and not its
// length. An entry for level 1 is stored but never offered.
void RepositoryServer::setFile(int level, std::string const &contents) {
    std::lock_guard<std::mutex> lock(mutex_);
    contents_[level] = contents;
}

// Both values change under one lock, so a download cannot pair the new cue with the old byte
// count.
void RepositoryServer::failDownloads(DataPeer::Cue cue, size_t after) {
    std::lock_guard<std::mutex> lock(mutex_);
    cue_ = cue;
    failAfter_ = after;
}

int RepositoryServer::levelOf(WireObid const &target) const {
    for (size_t i = 0; i < levels_.size(); ++i)
        if (levels_[i] == target) return int(i) + 1;
    return 0;
}

// Index 0 is level 2, so files_[3] gives 5.
int RepositoryServer::fileLevel(WireObid const &id) const {
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i] == id) return int(i) + PROJECT;
    return 0;
}

Bytes RepositoryServer::levelFileHandle(int level) const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Levels 0 and 1 must stop here: level - PROJECT would be negative and index far outside
        // files_.
        if (level < PROJECT || contents_.count(level) == 0) return RepoPeer::nilHandle();
    }
    return server_.handle(files_[size_t(level - PROJECT)]);
}

std::vector<RepositoryServer::Call> RepositoryServer::modelCalls() const {
    std::vector<Call> calls;
    // File requests match neither branch and are listed by downloads instead. A Project 7 call on
    // the project becomes "Project.7" with level 2.
    for (OrbRequest const &r : server_.orb().requests())
        if (r.kind == METHOD_CALL && r.method != 0 && r.className != "Broker")
            calls.push_back({r.className + "." + std::to_string(r.method), levelOf(r.target)});
        else if (r.kind == NAME_SERVICE)
            calls.push_back({"names", 0});
    return calls;
}

// A file fetched twice is listed twice; a request for an unknown identity is left out, though it
// was answered.
std::vector<int> RepositoryServer::downloads() const {
    std::vector<int> levels;
    for (OrbRequest const &r : server_.orb().requests())
        if (r.kind == FILE_REQUEST && fileLevel(r.target) != 0)
            levels.push_back(fileLevel(r.target));
    return levels;
}

}  // namespace peer
