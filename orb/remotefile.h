#pragma once

#include "orb/stub.h"
#include "base/pathname.h"
#include "base/string.h"

#include <cstdio>
#include <memory>

class RemoteFile_proxy;

// The transfer mode: 0 and 1 choose a filter, any other value none.
typedef int FileTransferMode;
// The fopen mode text for the local file ("w" for a download, "r" for an
// upload); a "b" is added when it has none.
typedef char const *openType;

// A handle on a remote file: the repository's objects with file contents
// (their proxies derive from RemoteFile_proxy) move those contents with
// downLoad and upLoad.
class RemoteFile : public ORB_Handle<RemoteFile_proxy> {
public:
    using ORB_Handle::ORB_Handle;
    RemoteFile() {}
    explicit RemoteFile(OBID const &id) { assign(_descriptor(), id); }
    RemoteFile &operator=(OBID const &id) {
        assign(_descriptor(), id);
        return *this;
    }
    // "RemoteFile", 3 entries; the two transfer methods sit at positions 1
    // and 2 with the ids 2 and 1: the id is what a file request sends.
    static ORB_ClassDescriptor const &_descriptor();
    static int _register();
    // Runs before main; the answer is kept in classId.
    static int _initClass();
    static int classId;
    static RemoteFile _bind(long implem, long extra) { return _narrow(ORB_bind(_descriptor(), implem, extra)); }
    static RemoteFile _narrow(ORB_object const &object) { return RemoteFile(narrowed(object)); }
    friend ORB_ostream &operator<<(ORB_ostream &out, RemoteFile const &h) { return h.write(out); }
    friend ORB_istream &operator>>(ORB_istream &in, RemoteFile &h) { return h.read(in, _descriptor()); }
};

// The client's side of a remote file. It sends no method call for its two
// operations: a file request asks the object's server for a data address,
// and the bytes then move over a TCP connection of their own in chunks
// through a filter (orb/rffilter.h). Caches no attributes, so a proxy made
// for an identity is loaded (state 2) from the start.
//
// Both operations answer 0 when the whole file arrived (a download: the
// local file holds exactly the bytes received; an upload: the server
// acknowledged the end), else -1 with the reasons on the current handler
// (a file request the server refuses: ERROR 120051, as one that did not
// complete; a mode without a filter fails without a word of its own).
// A failed download leaves the local file as it was: the bytes are
// written in place through writeInPlace (base/filesys.h), which says how
// a scratch file and a file in a folder that cannot be written are
// written. A server that stalls, feeds empty chunks or never
// acknowledges an upload's end is given up after the time-out of the
// object's implementation (60 s without one); a data address on another
// host than the server that answered is refused unconnected.
class RemoteFile_proxy : public virtual RTTI, public virtual RefCounted, public virtual ORB_proxy {
public:
    // The transfer under way: the local path and its open mode, and for a
    // download the file that receives the bytes and its stream (not owned:
    // the download closes it).
    class AbstractFtpState {
    public:
        AbstractFtpState(PathName const &path, openType type);
        virtual ~AbstractFtpState();

        PathName const &path() const { return path_; }
        String const &mode() const { return mode_; }
        // Null for an upload and until the download made it.
        FILE *receiveFile() const { return receiveFile_; }
        void setReceiving(PathName const &path, FILE *file) {
            receive_ = path;
            receiveFile_ = file;
        }
        // The file a transfer's messages name: the receiving one of a
        // download, the local path of an upload.
        PathName const &localFile() const { return receiveFile_ ? receive_ : path_; }

    private:
        PathName path_;
        String mode_;
        PathName receive_;
        FILE *receiveFile_ = nullptr;
    };

    // For derived proxies.
    RemoteFile_proxy();
    // Enters the proxy in the proxy table, loaded.
    explicit RemoteFile_proxy(OBID const &id);
    ~RemoteFile_proxy() override;
    static ORB_proxy *_factory(OBID const &id);

    typeinfo const &_type() const override;
    void *_castTo(typeinfo const &t) override;
    // The image holds an empty "RemoteFile" section.
    void _unpackObject(ORB_istream &in) override;
    void _packObject(ORB_ostream &out) override;
    int _fetch() override;

    // The hooks around the local file. The open hooks answer null when no
    // transfer runs; otherwise the upload's local file opened with the
    // state's mode, or the stream of the download's receiving file, which
    // its exclusive creation opened (always written from empty, whatever
    // the open mode); or null after ERROR 10201 (upload, after the system
    // error) or 10202 (download) with the path. closeLocal closes the file and answers the success flag, 0 when
    // closing failed (the system error and ERROR 11021 with the path): a
    // download whose last bytes did not reach the disk has not arrived. A
    // derived proxy may answer 0 to fail a finished transfer.
    virtual FILE *openLocalForUpload();
    virtual FILE *openLocalForDownload();
    virtual int closeLocal(FILE *file, int success);

    int downLoad(PathName const &path, FileTransferMode mode, openType type);
    // The same, for contents that are held in memory afterwards: a server
    // file longer than `limit` bytes ends the transfer there, ERROR 10204
    // with the local path and the limit; the local file stays as it was.
    // NO_LIMIT (the form above) bounds a download only by the disk.
    static const long NO_LIMIT = -1;
    int downLoad(PathName const &path, FileTransferMode mode, openType type, long limit);
    int upLoad(PathName const &path, FileTransferMode mode, openType type);

protected:
    // Null between transfers.
    AbstractFtpState *_ftpState() const { return state_.get(); }

private:
    FILE *openLocal(PathName const &path, int message);
    // Asks for the file and moves its bytes into the file: 1 when all
    // arrived, 0 after the messages of what failed.
    int receive(FILE *file, FileTransferMode mode, long limit);

    std::unique_ptr<AbstractFtpState> state_;  // owned; only while a transfer runs
};
