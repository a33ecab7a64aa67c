/*
 * Checks that operations on an external file version keep the working file on disk, the file
 * transfer and the repository call in the right order, above all when one of them fails. A test
 * sets the fixture's fields and puts an image on the server, reloads the client's handle, notes
 * the number of calls so far, and runs one operation. It then compares the changing calls, the
 * transfers, the messages and the file itself with what the case expects. The handlers read the
 * fields at the time of the request, and the record of transfers grows through the whole test, so
 * looped cases compare only its new tail where they need it.
 */
#include "client/uextfilev.h"

#include "client/clientmsgs.h"
#include "environ/host.h"
#include "tests/client/levelchain.h"
#include "tests/support/datapeer.h"
#include "tests/support/scratchdir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace ctx;
using peer::DataPeer;
using peer::RepoPeer;

// An external file version "main.c" of the system core in the phase impl
// of the context's configuration version, with the whole chain of levels
// above it served, so that its place is computed as a real client computes
// it: below a scratch home folder, at Tools/r1_1_2_3/impl/core. A second
// version, the copy source, lives beside it as "src.c". Every file request
// gets a data server of its own: a download sends `contents` (or fails on
// `downloadCue`), an upload is received.
class ExternalFiles : public LevelChainTest {
protected:
    void SetUp() override {
        LevelChainTest::SetUp();
        // The two File classes differ on purpose: a transfer recorded with mode 0 must have used
        // the source's class 3, and one with mode 1 the version's class 4.
        putFile(file, "main", 4);
        putFile(sourceFile, "src", 3);
        putVersion(version, file, Version::WORKING);
        putVersion(source, sourceFile, Version::FROZEN);

        answer("System", 10, server.handle(systemVersion));
        answer("Phase", 10, server.handle(phaseVersion));
        // These are the calls the tests watch. RepositoryObject 1 and 3 lock and unlock around an
        // upload, Version 5 and 6 surround the move from an inactive source, and PropertyObject 6
        // writes the kept place.
        answer("RepositoryObject", 1, xdrInt(0));
        answer("RepositoryObject", 3, xdrInt(0));
        answer("Version", 5, xdrInt(0));
        answer("Version", 6, xdrInt(0));
        answer("PropertyObject", 6, xdrInt(0));
        // In order, the stubs of freeze, unfreeze, destroy and copy; each succeeds unless a test
        // answers otherwise.
        for (uint32_t method = 1; method <= 4; ++method)
            answer("ExternalFileVersion", method, xdrInt(0));
        // A nil handle is a good answer that says the version is current nowhere, unlike an empty
        // reply, which is a failed call.
        server.on("Version", 1, [this](peer::OrbRequest const &) {
            return noContext ? RepoPeer::nilHandle() : server.handle(configVersion);
        });
        // The versions' own values; every level above has none.
        server.on("PropertyObject", 4, [this](peer::OrbRequest const &r) {
            // Only the version under test fails here, so its levels and the copy source can still
            // be read.
            if (findFails && r.target == version)
                return Bytes();
            return r.target == version && !keptPath.empty() ? server.handle(keptValue) : RepoPeer::nilHandle();
        });
        // The source keeps src.c whatever placeValue holds, so a test can move the version's place
        // without moving the source's.
        server.on("PropertyObject", 5, [this](peer::OrbRequest const &r) {
            return xdrText(r.target == source ? "src.c" : placeValue.c_str());
        });
        // Method 1 is an upload, and any other is taken as a download that follows downloadCue.
        // The mode is 1 only if the argument is exactly the integer 1.
        server.orb().onKind(peer::FILE_REQUEST, [this](peer::OrbRequest const &r) {
            std::lock_guard<std::mutex> lock(mutex_);
            DataPeer::Script script;
            script.cue = r.method == 1 ? DataPeer::RECEIVE : downloadCue;
            script.file = contents;
            script.failAfter = 3;
            transfers_.push_back({r.method == 1 ? "up" : "down", r.argumentData() == xdrInt(1) ? 1 : 0});
            // The client connects to this peer after it has read the acceptance, so the peer must
            // outlive the handler; data_ keeps it until the fixture ends.
            data_.emplace_back(new DataPeer("127.0.0.1", script));
            return data_.back()->acceptance();
        });
    }

    // changed: the version's second date.
    void putVersion(WireObid const &id, WireObid const &ofFile, Version::Status status, int32_t changed = 0,
                    int32_t pending = 0) {
        // This changes only what the server holds; a handle that is already loaded shows the old
        // values until reload. A nonzero pending marks the version as in use, which makes unfreeze
        // refuse. Whether the version counts as external depends on the class of ofFile, not on
        // the version's own class.
        WireObid const nil;
        server.put(id, objectChain("v", corp) +
                           std::vector<Section>{
                               {"Version", xdrText("1") + xdrText("") + xdrInt(status) + xdrText("") +
                                               peer::xdrDate(0) + peer::xdrDate(changed) + peer::xdrDate(0) +
                                               nil.bytes() + nil.bytes() + nil.bytes()},
                               {"FileVersion", xdrInt(pending) + project.bytes() + system.bytes() + ofFile.bytes() +
                                                   config.bytes() + phase.bytes() + nil.bytes()},
                               {"RemoteFile", {}},
                               {"ExternalFileVersion", {}}});
    }
    // Both steps are needed: a non-empty keptPath makes the server hand out the value's handle,
    // and the put gives that handle an image to read.
    void keepPath(std::string const &value) {
        keptPath = value;
        server.put(keptValue, {{"RepositoryObject", xdrText("fileSystemPath") + corp.bytes()},
                               {"PropertyValue", xdrText("fileSystemPath") + xdrText(value) + version.bytes()}});
    }

    // Handles of one identity share one proxy, so a temporary handle is enough to reload a version
    // for the other handles to it.
    ExternalFileVersion handleOf(WireObid const &id) { return ExternalFileVersion(obid(id)); }
    // The next access fetches the image the server holds now.
    static void reload(ExternalFileVersion const &v) {
        v->_clearCache();
        v->setLoadState(ORB_proxy::NOT_LOADED);
    }

    // Project Tools, then configuration r1 joined to version 1.2.3 with each dot turned into an
    // underscore, then the phase and the system.
    std::string directory() const { return "Tools/r1_1_2_3/impl/core"; }
    std::string working() const { return directory() + "/main.c"; }
    // The mode a frozen version's file has after a freeze or a download.
    void makeReadOnly(std::string const &name) const { ::chmod(home.path(name).c_str(), 0444); }
    // Nothing but the working file, or nothing at all, in its folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        // A folder that does not exist gives an empty list. Any name other than the two working
        // files would be a temporary that a transfer or copy left behind.
        if (DIR *dir = ::opendir(home.path(directory()).c_str())) {
            while (dirent *entry = ::readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != ".." && name != "main.c" && name != "src.c")
                    names.push_back(name);
            }
            ::closedir(dir);
        }
        return names;
    }
    // The calls that change the version, in order.
    std::vector<std::string> changes(size_t from) const {
        // Calls that only read, such as those for the context or a place value, are left out, so
        // the expected lists do not depend on how often the client asks.
        std::vector<std::string> out;
        for (std::string const &call : callsSince(from))
            if (call.rfind("ExternalFileVersion.", 0) == 0 || call == "RepositoryObject.1" ||
                call == "RepositoryObject.3" || call == "PropertyObject.6" || call == "Version.5" ||
                call == "Version.6")
                out.push_back(call);
        return out;
    }
    struct Transfer {
        std::string direction;
        int mode;
    };
    // An upload in mode 1 reads "up1" and a download in mode 0 reads "down0", in the order of the
    // requests.
    std::vector<std::string> transfers() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (Transfer const &t : transfers_)
            out.push_back(t.direction + std::to_string(t.mode));
        return out;
    }
    // Gives the first upload that brought any bytes, even if later ones followed. waitDone comes
    // first so that the peer has finished before its bytes are read; download peers are passed
    // over because they received nothing.
    std::string uploaded() const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto const &peer : data_)
            if (peer->waitDone() && !peer->received().empty())
                return peer->received();
        return std::string();
    }
    // Counts image requests too, as callsSince expects of its starting point.
    size_t mark() const { return server.calls().size(); }

    WireObid const file = fresh("File"), sourceFile = fresh("File"),
                   version = fresh("ExternalFileVersion"), source = fresh("ExternalFileVersion"),
                   keptValue = fresh("PropertyValue");
    // What the server answers; set before the client asks.
    bool noContext = false;
    bool findFails = false;  // the version's findProperty answers nothing readable
    // Separated by backslashes; when empty, the file is named after its File, here main.c.
    std::string placeValue;
    // Set this through keepPath, or clear it directly to take the value away.
    std::string keptPath;
    std::string contents = "from the repository";
    DataPeer::Cue downloadCue = DataPeer::SEND;

private:
    mutable std::mutex mutex_;  // the responder's thread fills what it guards
    std::vector<Transfer> transfers_;
    std::vector<std::unique_ptr<DataPeer>> data_;
};

// The value is taken relative to the system's directory. A trailing backslash names a folder and
// keeps the default file name, so "sub\" gives sub/main.c. Values that climb out or name no file
// are refused: "a\..\..\escape.c" goes down one level and up two, ending beside core, while
// "sub\.." ends at the directory itself.
TEST_F(ExternalFiles, PlaceFollowsTheVersionsValue) {
    struct {
        char const *value;
        std::string expected;  // below the home folder; empty: refused
    } cases[] = {
        {"", directory() + "/main.c"},
        {"notes", directory() + "/notes"},
        {"sub\\x.tar.gz", directory() + "/sub/x.tar.gz"},
        {"sub\\", directory() + "/sub/main.c"},
        {"..\\escape.c", ""},
        {"a\\..\\..\\escape.c", ""},
        {"..", ""},
        {".", ""},
        {"sub\\..", ""},
        // An empty base name stays inside the directory.
        {".c", directory() + "/.c"},
        {".profile", directory() + "/.profile"},
        {"sub\\.profile", directory() + "/sub/.profile"},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.value);
        placeValue = c.value;
        handler().clear();
        PathName const path = handleOf(version)->path(ConfigVersion(obid(configVersion)));
        // A refusal shows in the returned path, which isWorkingFilePath must reject, as well as in
        // the two messages; callers have to test the path before they touch the disk.
        if (c.expected.empty()) {
            EXPECT_EQ(0, isWorkingFilePath(path));
            EXPECT_TRUE(hasMessage(112280));
            EXPECT_TRUE(hasMessage(CLM_MSG_NO_DIRECTORY));
        } else {
            EXPECT_EQ(home.path(c.expected), platform::nativePath(path.fullPath()));
            EXPECT_TRUE(numbers().empty());
        }
    }
}

TEST_F(ExternalFiles, AbsoluteValueReplacesTheSystemsDirectory) {
    // The value is a full path, so the result must lie outside Tools/r1_1_2_3/impl/core although
    // the context is known.
    placeValue = home.sys("elsewhere") + "\\out.c";
    PathName const path = handleOf(version)->path(ConfigVersion());  // working: its own context
    EXPECT_EQ(home.path("elsewhere/out.c"), platform::nativePath(path.fullPath()));
    EXPECT_TRUE(numbers().empty());
}

// The upload runs between lock and unlock, then comes the stub, and only after its success is the
// file made read-only. If the stub fails, the contents have already been sent but the file stays
// writable, so work can go on. Without a file there is nothing to lock or upload and the stub
// alone decides. A frozen version is refused before any changing call.
TEST_F(ExternalFiles, FreezeUploadsStubsThenLocksTheFile) {
    struct {
        char const *name;
        Version::Status status;
        bool fileThere;
        int stubAnswer;
        int result;
        std::vector<std::string> changes;
        std::vector<int> messages;
        bool readOnlyAfter;
    } cases[] = {
        {"with file", Version::WORKING, true, 0, 0,
         {"RepositoryObject.1", "RepositoryObject.3", "ExternalFileVersion.1"}, {}, true},
        {"without file", Version::WORKING, false, 0, 0, {"ExternalFileVersion.1"}, {}, false},
        {"stub fails", Version::WORKING, true, -1, -1,
         {"RepositoryObject.1", "RepositoryObject.3", "ExternalFileVersion.1"}, {}, false},
        {"frozen", Version::FROZEN, true, 0, -1, {}, {CLM_MSG_NOT_WORKING, CLM_MSG_CANNOT_FREEZE}, false},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        ::chmod(home.path(working()).c_str(), 0644);
        ::unlink(home.path(working()).c_str());
        // The file is removed first because the case before may have left it read-only or with
        // other contents.
        if (c.fileThere)
            home.write(working(), "working text");
        putVersion(version, file, c.status);
        answer("ExternalFileVersion", 1, xdrInt(c.stubAnswer));
        ExternalFileVersion v = handleOf(version);
        reload(v);
        size_t const from = mark();
        EXPECT_EQ(c.result, v->freeze("done"));
        EXPECT_EQ(c.changes, changes(from));
        EXPECT_EQ(c.messages, numbers());
        EXPECT_EQ(c.fileThere, exists(working()));
        if (c.fileThere) {
            // In the frozen case the file was written afresh and stays writable: a refused freeze
            // must not touch its mode.
            EXPECT_EQ(!c.readOnlyAfter, writable(working()));
        }
    }
    // Only "with file" and "stub fails" reach the upload, hence two transfers from four cases.
    EXPECT_EQ("working text", uploaded());
    EXPECT_EQ((std::vector<std::string>{"up1", "up1"}), transfers());  // class 4: mode 1
}

TEST_F(ExternalFiles, NoWorkingFileStopsBeforeTheStub) {
    // Without a current context no directory can be worked out, so the operations have no path for
    // the working file.
    noContext = true;
    // A marker that shows the home folder itself was left alone.
    home.write(".keep");
    struct {
        char const *name;
        // The lambdas capture nothing, so they convert to plain function pointers and each case
        // can carry its own operation.
        int (*operation)(ExternalFileVersion const &);
        int failure;
    } cases[] = {
        {"freeze", [](ExternalFileVersion const &v) { return v->freeze("c"); }, CLM_MSG_CANNOT_FREEZE},
        {"upload", [](ExternalFileVersion const &v) { return v->uploadWorkingContents(); }, CLM_MSG_CANNOT_UPLOAD},
        {"unfreeze", [](ExternalFileVersion const &v) { return v->unfreeze(ConfigVersion()); }, 0},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        size_t const from = mark();
        EXPECT_EQ(-1, c.operation(handleOf(version)));
        // The cause is reported first and the operation that failed because of it second. For
        // unfreeze, whose failure is 0 here, any message will do.
        if (c.failure != 0) {
            EXPECT_EQ((std::vector<int>{CLM_MSG_NO_WORKING_FILE, c.failure}), numbers());
        } else {
            EXPECT_FALSE(numbers().empty());
        }
        EXPECT_TRUE(changes(from).empty());
    }
    // Neither the current folder nor the home folder was taken for the file.
    EXPECT_TRUE(transfers().empty());
    EXPECT_TRUE(exists(".keep"));
}

// Destroying needs no file: without a working file in the context only the
// stub is called, and nothing in the current or home folder is touched.
TEST_F(ExternalFiles, DestroyWithoutAWorkingFileCallsOnlyTheStub) {
    noContext = true;
    home.write(".keep");
    size_t const from = mark();
    EXPECT_EQ(0, handleOf(version)->destroy());
    EXPECT_EQ(std::vector<std::string>{"ExternalFileVersion.3"}, changes(from));
    EXPECT_TRUE(numbers().empty());
    EXPECT_TRUE(exists(".keep"));
}

TEST_F(ExternalFiles, FailedUploadStillUnlocks) {
    home.write(working(), "text");
    // This replaces the fixture's handler, so the request is refused outright and no data server
    // is started.
    server.orb().onKind(peer::FILE_REQUEST, [](peer::OrbRequest const &) { return xdrInt(-1); });
    size_t const from = mark();
    EXPECT_EQ(-1, handleOf(version)->freeze("c"));
    // The unlock follows although the upload failed; without it the object would stay locked. The
    // freeze stub is absent, so the repository still has the version as working, which matches the
    // writable file checked below.
    EXPECT_EQ((std::vector<std::string>{"RepositoryObject.1", "RepositoryObject.3"}), changes(from));
    EXPECT_TRUE(hasMessage(CLM_MSG_CANNOT_UPLOAD));
    EXPECT_EQ(CLM_MSG_CANNOT_FREEZE, numbers().back());
    EXPECT_TRUE(writable(working()));
}

// The file must be in place and writable before the repository makes the version working. A
// version in use is refused before any transfer, and a broken download stops before the stub, so
// in both cases the version stays frozen. A file that is already there is kept as it is and only
// made writable.
TEST_F(ExternalFiles, UnfreezePreparesTheFileBeforeTheStub) {
    struct {
        char const *name;
        bool fileThere;
        int pending;
        DataPeer::Cue cue;
        int result;
        std::vector<std::string> transfers;
        std::vector<std::string> changes;
        std::string after;  // the working file's contents
    } cases[] = {
        {"missing", false, 0, DataPeer::SEND, 0, {"down1"}, {"ExternalFileVersion.2"}, "from the repository"},
        {"present", true, 0, DataPeer::SEND, 0, {}, {"ExternalFileVersion.2"}, "mine"},
        {"in use", true, 1, DataPeer::SEND, -1, {}, {}, "mine"},
        {"download fails", false, 0, DataPeer::BREAK_MID_FILE, -1, {"down1"}, {}, ""},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a home folder of its own, so a file left by one case cannot pass for the
        // working file of the next.
        ScratchDir place;
        Environ::set("HOMEPATH", place.native().c_str() + 1);
        // Has to follow each change of HOMEPATH, so that the home folder is worked out anew.
        Vy_Host::forgetUser();
        if (c.fileThere) {
            place.write(working(), "mine");
            ::chmod(place.path(working()).c_str(), 0444);
        }
        downloadCue = c.cue;
        putVersion(version, file, Version::FROZEN, 0, c.pending);
        ExternalFileVersion v = handleOf(version);
        reload(v);
        // Transfers of earlier cases stay in the record, so only the entries from this index on
        // belong to this case.
        size_t const before = transfers().size();
        size_t const from = mark();
        handler().clear();
        EXPECT_EQ(c.result, v->unfreeze(ConfigVersion(obid(configVersion))));
        std::vector<std::string> all = transfers();
        EXPECT_EQ(c.transfers, std::vector<std::string>(all.begin() + long(before), all.end()));
        EXPECT_EQ(c.changes, changes(from));
        // Reading a file that does not exist gives an empty text, so the last case also shows that
        // no partial file was left under the working name.
        EXPECT_EQ(c.after, place.read(working()));
        if (c.result == 0) {
            EXPECT_TRUE(numbers().empty());
        } else {
            EXPECT_EQ(CLM_MSG_CANNOT_UNFREEZE, numbers().back());
        }
        if (c.result == 0) {
            struct stat info;
            // The mode is read through place, because during the case the file lies there and not
            // below the fixture's home. In the "present" case it began as 0444, so the write bit
            // must come from the unfreeze.
            ASSERT_EQ(0, ::stat(place.path(working()).c_str(), &info));
            EXPECT_NE(0u, info.st_mode & S_IWUSR);
        }
        // The fixture's home is set again while place still exists, so HOMEPATH does not go on
        // naming a folder whose object is gone.
        Environ::set("HOMEPATH", home.native().c_str() + 1);
        Vy_Host::forgetUser();
    }
}

// Frozen and archived versions are compared by date and come back read-only. A working version's
// file may hold local changes, so it is fetched only when missing and stays writable, however new
// the repository's date is.
TEST_F(ExternalFiles, RefreshDownloadsOnlyWhatIsMissingOrOld) {
    // An hour either way keeps the comparison clear of the moment the file is written: a version
    // date of now + 3600 makes a file written now old, and now - 3600 makes it current.
    long const now = static_cast<long>(::time(nullptr));
    struct {
        char const *name;
        Version::Status status;
        bool fileThere;
        long changed;  // the version's second date
        bool downloads;
        bool readOnlyAfter;
    } cases[] = {
        {"frozen, file newer", Version::FROZEN, true, now - 3600, false, false},
        {"frozen, file older", Version::FROZEN, true, now + 3600, true, true},
        {"frozen, missing", Version::FROZEN, false, 0, true, true},
        {"archived, file older", Version::ARCHIVED, true, now + 3600, true, true},
        {"working, present", Version::WORKING, true, now + 3600, false, false},
        {"working, missing", Version::WORKING, false, 0, true, false},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(home.path(working()).c_str(), 0644);
        ::unlink(home.path(working()).c_str());
        if (c.fileThere)
            home.write(working(), "local");
        putVersion(version, file, c.status, static_cast<int32_t>(c.changed));
        ExternalFileVersion v = handleOf(version);
        reload(v);
        size_t const before = transfers().size();
        handler().clear();
        EXPECT_EQ(0, v->refreshFile(ConfigVersion(obid(configVersion))));
        EXPECT_TRUE(numbers().empty());
        EXPECT_EQ(c.downloads, transfers().size() > before);
        EXPECT_EQ(c.downloads ? contents : std::string("local"), home.read(working()));
        // When nothing is downloaded the mode is left alone too, so even the frozen version's
        // newer file stays writable as the test wrote it.
        EXPECT_EQ(!c.readOnlyAfter, writable(working()));
    }
}

// New contents may replace the working file only once they are complete. Each of the three parts
// breaks off while the contents are being read, and each time the old text must survive and no
// temporary may remain.
TEST_F(ExternalFiles, FailedTransferKeepsTheWorkingFile) {
    downloadCue = DataPeer::BREAK_MID_FILE;
    home.write(working(), "precious");
    makeReadOnly(working());
    // The version's date lies an hour ahead of the file's, so the refresh finds the file old and
    // really starts the download that breaks.
    putVersion(version, file, Version::FROZEN, static_cast<int32_t>(::time(nullptr) + 3600));
    EXPECT_EQ(-1, handleOf(version)->refreshFile(ConfigVersion(obid(configVersion))));
    EXPECT_EQ(CLM_MSG_CANNOT_REFRESH, numbers().back());
    EXPECT_EQ("precious", home.read(working()));
    EXPECT_TRUE(leftovers().empty());

    // The same for a copy whose source is in the repository.
    handler().clear();
    // A copy needs a working target. The source is still frozen from SetUp, so its contents come
    // from the server and meet the same broken download.
    putVersion(version, file, Version::WORKING);
    ExternalFileVersion v = handleOf(version);
    reload(v);
    EXPECT_EQ(-1, v->copy(FileVersion(obid(source))));
    EXPECT_EQ(CLM_MSG_CANNOT_COPY, numbers().back());
    EXPECT_EQ("precious", home.read(working()));
    EXPECT_TRUE(leftovers().empty());

    // And for one from a working source whose file cannot be read through:
    // the copy opens and reads it, then fails.
    handler().clear();
    // A working source is read from its local file, so this failure involves no transfer.
    putVersion(source, sourceFile, Version::WORKING);
    reload(handleOf(source));
    // A directory can be opened for reading on POSIX systems, but read then fails with EISDIR; the
    // error thus comes after the open has succeeded.
    ASSERT_EQ(0, ::mkdir(home.path(directory() + "/src.c").c_str(), 0755));
    EXPECT_EQ(-1, v->copy(FileVersion(obid(source))));
    EXPECT_EQ(CLM_MSG_CANNOT_COPY, numbers().back());
    EXPECT_EQ("precious", home.read(working()));
    EXPECT_TRUE(leftovers().empty());
}

// The source's status decides where the contents come from: the repository for frozen and
// archived, the local file beside the target for working and inactive. The stub runs first in each
// case. A place kept for the target is looked up beforehand and written again after the stub,
// which is the extra PropertyObject.6.
TEST_F(ExternalFiles, CopyBringsTheSourcesContents) {
    struct {
        char const *name;
        Version::Status sourceStatus;
        std::string kept;  // the target's "fileSystemPath", empty: none
        std::vector<std::string> changes;
        std::string after;
    } cases[] = {
        {"frozen source", Version::FROZEN, "", {"ExternalFileVersion.4"}, "from the repository"},
        {"archived source", Version::ARCHIVED, "", {"ExternalFileVersion.4"}, "from the repository"},
        {"working source", Version::WORKING, "", {"ExternalFileVersion.4"}, "source's working text"},
        // Activated around the move; the server's answer leaves its status as it was.
        {"inactive source", Version::INACTIVE, "", {"ExternalFileVersion.4", "Version.5", "Version.6"},
         "source's working text"},
        {"kept place", Version::FROZEN, "main.c", {"ExternalFileVersion.4", "PropertyObject.6"}, "from the repository"},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        home.write(working(), "old");
        home.write(directory() + "/src.c", "source's working text");
        putVersion(source, sourceFile, c.sourceStatus);
        // Clearing it for a case without a kept place makes the server answer with a nil handle
        // again.
        keptPath = c.kept;
        if (!c.kept.empty())
            keepPath(c.kept);
        ExternalFileVersion s = handleOf(source);
        // Only the source changes between the cases, so the target's handle needs no reload.
        reload(s);
        size_t const from = mark();
        size_t const before = transfers().size();
        EXPECT_EQ(0, handleOf(version)->copy(FileVersion(obid(source))));
        EXPECT_TRUE(numbers().empty());
        EXPECT_EQ(c.changes, changes(from));
        EXPECT_EQ(c.after, home.read(working()));
        EXPECT_TRUE(leftovers().empty());
        // The source's File is of class 3: its contents move in mode 0.
        std::vector<std::string> const all = transfers();
        std::vector<std::string> const moved(all.begin() + long(before), all.end());
        // The expected transfer follows from the expected text: the repository's text means one
        // download, and the local text means none.
        EXPECT_EQ(c.after == contents ? std::vector<std::string>{"down0"} : std::vector<std::string>(), moved);
    }
}

// Once the stub has run the version is changed in the repository, so whatever can be known
// beforehand is checked before it. Each case must leave both the list of changing calls and the
// target's file untouched.
TEST_F(ExternalFiles, CopyRefusalsComeBeforeTheStub) {
    WireObid const plain = fresh("File"), plainVersion = fresh("ExternalFileVersion");
    // A File of class 0 makes its version not external, although the version object itself is an
    // ExternalFileVersion.
    putFile(plain, "plain", 0);
    putVersion(plainVersion, plain, Version::FROZEN);
    home.write(working(), "old");
    struct {
        char const *name;
        WireObid other;
        Version::Status targetStatus;
        bool propertyFails;
        std::vector<int> messages;
    } cases[] = {
        {"empty", WireObid(), Version::WORKING, false, {120038}},
        {"not external", plainVersion, Version::WORKING, false, {CLM_MSG_NOT_EXTERNAL}},
        {"target frozen", source, Version::FROZEN, false, {CLM_MSG_NOT_WORKING}},
        {"kept place unreadable", source, Version::WORKING, true, {}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        putVersion(version, file, c.targetStatus);
        ExternalFileVersion v = handleOf(version);
        reload(v);
        findFails = c.propertyFails;
        size_t const from = mark();
        // A zero serial stands for no source at all, so the case passes an empty handle and not a
        // handle to a nil identity.
        FileVersion other = c.other.serial == 0 ? FileVersion() : FileVersion(obid(c.other));
        EXPECT_EQ(-1, v->copy(other));
        // A lookup that fails must not be taken for "no kept place", or the copy would go on and
        // lose it. Other messages may come before the copy's own, so only the last is compared.
        if (c.propertyFails) {
            EXPECT_EQ(CLM_MSG_CANNOT_COPY, numbers().back());
        } else {
            EXPECT_EQ(c.messages, numbers());
        }
        EXPECT_TRUE(changes(from).empty());
        EXPECT_EQ("old", home.read(working()));
    }
}

TEST_F(ExternalFiles, DestroyRemovesTheFileAfterTheStub) {
    home.write(working(), "gone soon");
    // On POSIX systems removing a file needs write permission on its folder, not on the file, so
    // the read-only mode must not stop the destroy.
    makeReadOnly(working());
    size_t const from = mark();
    EXPECT_EQ(0, handleOf(version)->destroy());
    EXPECT_EQ(std::vector<std::string>{"ExternalFileVersion.3"}, changes(from));
    EXPECT_FALSE(exists(working()));

    home.write(working(), "kept");
    // If the repository refuses, the version lives on and its file must too; removing the file
    // before the stub would lose work here.
    answer("ExternalFileVersion", 3, xdrInt(-1));
    EXPECT_EQ(-1, handleOf(version)->destroy());
    EXPECT_TRUE(exists(working()));
}

// Only a frozen version can be downloaded to a place of the caller's choice. Archived versions are
// refused here, although refreshFile does fetch them.
TEST_F(ExternalFiles, DownloadToWantsAFrozenVersion) {
    struct {
        Version::Status status;
        int result;
        std::vector<int> messages;
    } cases[] = {
        {Version::FROZEN, 0, {}},
        {Version::ARCHIVED, -1, {CLM_MSG_NOT_FROZEN}},
        {Version::WORKING, -1, {CLM_MSG_NOT_FROZEN}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.status);
        handler().clear();
        putVersion(version, file, c.status);
        ExternalFileVersion v = handleOf(version);
        reload(v);
        ::unlink(home.path("copy.c").c_str());
        EXPECT_EQ(c.result, v->downloadTo(PathName(home.sys("copy.c").c_str())));
        EXPECT_EQ(c.messages, numbers());
        // The target is removed before each case, so an empty text after a refusal means that no
        // file was created.
        EXPECT_EQ(c.result == 0 ? contents : std::string(), home.read("copy.c"));
    }
}

}  // namespace
