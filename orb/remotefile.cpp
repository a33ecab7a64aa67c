#include "orb/remotefile.h"

#include "orb/admin.h"
#include "orb/adminreq.h"
#include "orb/classdesc.h"
#include "orb/implementation.h"
#include "orb/orbmsgs.h"
#include "orb/registry.h"
#include "orb/rffilter.h"
#include "orb/serverconn.h"
#include "ipc/addr.h"
#include "ipc/clocktime.h"
#include "ipc/sock.h"
#include "base/exchandler.h"
#include "base/filesys.h"
#include "base/message.h"
#include "base/msgids.h"
#include "platform/files.h"
#include "platform/winerr.h"
#include "platform/winsock.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

ORB_MethodEntry const remoteFileMethods[] = {
    {"_packObject()", 0, 0},
    {"downLoad(PathName, FileTransferMode, openType)", 2, 0},
    {"upLoad(PathName, FileTransferMode, openType)", 1, 0},
};
ORB_ClassDescriptor const remoteFileClass = {"RemoteFile", "RemoteFile", 3, remoteFileMethods};

const int UPLOAD = 1;  // a file request's direction; 0 downloads

// The open mode with a "b": the local file never has its line ends
// translated.
String binaryMode(openType type) {
    std::string mode = type != nullptr ? type : "";
    if (mode.find('b') == std::string::npos)
        mode += 'b';
    return String(mode.c_str());
}

std::string dotted(uint32_t networkOrder) {
    win::in_addr in;
    in.s_addr = networkOrder;
    char const *text = win::inet_ntoa(in);
    return text != nullptr ? text : "?";
}

// A file request that notes the peer of the server connection it went by
// (the connection of its last attempt, which carried the answer): the data
// address it is answered is trusted on that host only.
class CarriedFileRequest : public FileRequest {
public:
    CarriedFileRequest(OBID const &target, int direction, int mode) : FileRequest(target, direction, mode) {}

    ServerConnection *connection() override {
        carrierKnown_ = 0;
        ServerConnection *connection = FileRequest::connection();
        if (SOCK *socket = dynamic_cast<SOCK *>(connection)) {
            INET_Addr peer;
            int size = peer.size();
            int code = win::WSAGetLastError();  // asking must not change what a failure reports
            if (win::getpeername(socket->handle(), peer.rawAddr(), &size) == 0) {
                carrier_ = peer.ipAddress();
                carrierKnown_ = 1;
            }
            win::WSASetLastError(code);
        }
        return connection;
    }

    // 0 when the server accepted the request. A refusal completes the call
    // without a word of the client's own; it is said as a request that did
    // not complete is (ERROR 120051 with the direction and the target), so
    // that the transfer never fails in silence.
    int ask() {
        if (invoke(0) != 0)
            return -1;
        if (accepted())
            return 0;
        Message word(MESSAGE, direction() == DOWNLOAD ? ORB_MSG_DOWNLOAD_WORD : ORB_MSG_UPLOAD_WORD);
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_FILE_FAILED) << word.text() << target().asString();
        return -1;
    }

    int carrierKnown() const { return carrierKnown_; }
    uint32_t carrier() const { return carrier_; }  // network order

private:
    int carrierKnown_ = 0;
    uint32_t carrier_ = 0;
};

// The data connection of one transfer and the time it is held to: the
// time-out of the object's implementation, for the connect, for each chunk
// and answer, and for a transfer that goes on without moving a byte.
class DataConnection {
public:
    explicit DataConnection(OBID const &target) : limit_(Implementation::defaultTimeout()) {
        ORB_admin *admin = ORB_admin::current();
        Implementation *implementation = admin != nullptr ? admin->heldImplementation(target.implem()) : nullptr;
        if (implementation != nullptr) {
            limit_ = implementation->timeout();
            server_ = implementation->name();
        }
    }

    // Connected to the request's data address: 0, or -1 with the messages.
    // An address on another host than the one that answered the request is
    // refused before anything is connected (ERROR 120070 with both hosts);
    // a connect that fails or does not complete within the time-out gives
    // the system error and ERROR 120013.
    int open(CarriedFileRequest const &request) {
        ExceptionHandler *handler = ExceptionHandler::instance();
        Addr const &data = request.dataAddress();
        INET_Addr address;
        if (data.rawAddr() != nullptr)
            address = INET_Addr(data.rawAddr(), data.size());
        host_ = data.rawAddr() != nullptr ? dotted(address.ipAddress()) : "?";
        if (data.rawAddr() == nullptr || address.family() != win::WS_AF_INET || !request.carrierKnown() ||
            address.ipAddress() != request.carrier()) {
            handler->raise(ERROR, ORB_MSG_FOREIGN_DATA_ADDRESS)
                << host_.c_str() << (request.carrierKnown() ? dotted(request.carrier()).c_str() : "?");
            return -1;
        }
        if (connectWithin(address) != 0) {
            handler->add(Message::systemError());
            handler->raise(ERROR, ORB_MSG_DATA_CONNECTION);
            return -1;
        }
        return 0;
    }

    SOCK_Stream &socket() { return socket_; }
    Clock_Time const &limit() const { return limit_; }

    // Starts the time in which the transfer must move on.
    void progressed() { since_ = Clock_Time::now(); }
    // 1 when the time-out has passed since the last progress, after ERROR
    // 120014 with the server, the data host and the time-out.
    int stalled() const {
        if (Clock_Time::now() - since_ <= limit_)
            return 0;
        long ms = static_cast<long>(limit_.sec()) * 1000 + limit_.usec() / 1000;
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_TIMED_OUT) << server_ << host_.c_str() << ms;
        return 1;
    }

private:
    // A connect that is given the time-out and no more; the socket blocks
    // again afterwards (the filter bounds its own waits). -1 with the
    // reason as the last Sockets error.
    int connectWithin(INET_Addr const &address) {
        if (socket_.open(address, win::WS_AF_INET, 0, limit_) == -1) {
            win::SetLastError(0);  // a stale Win32 code would be reported first
            return -1;
        }
        win::WSASetLastError(0);
        return 0;
    }

    SOCK_Stream socket_;  // closed with the object
    Clock_Time limit_;
    Clock_Time since_;
    String server_;
    std::string host_;
};

}  // namespace

// ---------------------------------------------------------------------------
// RemoteFile

int RemoteFile::classId = RemoteFile::_initClass();

ORB_ClassDescriptor const &RemoteFile::_descriptor() { return remoteFileClass; }
int RemoteFile::_register() {
    return ORB_registerClass(remoteFileClass, typeid(RemoteFile_proxy), &RemoteFile_proxy::_factory);
}
int RemoteFile::_initClass() { return _register(); }

// ---------------------------------------------------------------------------
// RemoteFile_proxy

RemoteFile_proxy::AbstractFtpState::AbstractFtpState(PathName const &path, openType type)
    : path_(path), mode_(binaryMode(type)) {}

RemoteFile_proxy::AbstractFtpState::~AbstractFtpState() = default;

RemoteFile_proxy::RemoteFile_proxy() = default;

RemoteFile_proxy::RemoteFile_proxy(OBID const &id) { _init(id, LOADED); }

RemoteFile_proxy::~RemoteFile_proxy() = default;

ORB_proxy *RemoteFile_proxy::_factory(OBID const &id) { return new RemoteFile_proxy(id); }

typeinfo const &RemoteFile_proxy::_type() const { return typeid(RemoteFile_proxy); }

void *RemoteFile_proxy::_castTo(typeinfo const &t) {
    return t == typeid(RemoteFile_proxy) ? this : ORB_proxy::_castTo(t);
}

void RemoteFile_proxy::_packObject(ORB_ostream &out) {
    ORB_packBase(*this, out);
    ORB_endSection(ORB_beginSection(out, "RemoteFile"));
}

void RemoteFile_proxy::_unpackObject(ORB_istream &in) {
    ORB_unpackBase(*this, in);
    ORB_findSection(in, "RemoteFile");
}

int RemoteFile_proxy::_fetch() { return ORB_fetch(remoteFileClass, *this); }

FILE *RemoteFile_proxy::openLocal(PathName const &path, int message) {
    FILE *file = win::fopen(path.fullPath(), state_->mode());
    if (file == nullptr) {
        ExceptionHandler *handler = ExceptionHandler::instance();
        handler->add(Message::systemError());
        handler->raise(ERROR, message) << path.fullPath();
    }
    return file;
}

FILE *RemoteFile_proxy::openLocalForUpload() {
    return state_ != nullptr ? openLocal(state_->path(), GEN_MSG_NO_UPLOAD_FILE) : nullptr;
}

FILE *RemoteFile_proxy::openLocalForDownload() {
    if (state_ == nullptr)
        return nullptr;
    // The receiving file was opened once, by its exclusive creation; its
    // name is never opened again, since another process may have put a
    // link there meanwhile.
    if (state_->receiveFile() == nullptr)
        ExceptionHandler::instance()->raise(ERROR, GEN_MSG_NO_DOWNLOAD_FILE) << state_->path().fullPath();
    return state_->receiveFile();
}

int RemoteFile_proxy::closeLocal(FILE *file, int success) {
    if (file == nullptr)
        return success;
    win::clearErrors();
    if (std::fclose(file) != 0 && success) {
        ExceptionHandler *handler = ExceptionHandler::instance();
        handler->add(Message::systemError());
        handler->raise(ERROR, FS_MSG_CLOSE_FAILED) << (state_ != nullptr ? state_->localFile().fullPath() : "?");
        return 0;
    }
    return success;
}

int RemoteFile_proxy::downLoad(PathName const &path, FileTransferMode mode, openType type) {
    return downLoad(path, mode, type, NO_LIMIT);
}

int RemoteFile_proxy::downLoad(PathName const &path, FileTransferMode mode, openType type, long limit) {
    state_.reset(new AbstractFtpState(path, type));
    // A target that may not be written is refused before anything moves,
    // as opening it for writing would be. A fresh scratch file is written
    // through the descriptor it was created with, never opened by its name:
    // its name has nothing to tell.
    if (!isFreshScratchFile(path) && win::_access(path.fullPath(), 2) != 0 && errno != ENOENT) {
        ExceptionHandler *handler = ExceptionHandler::instance();
        handler->add(Message::systemError());
        handler->raise(ERROR, GEN_MSG_NO_DOWNLOAD_FILE) << path.fullPath();
        state_.reset();
        return -1;
    }
    int answer = writeInPlace(path, "ftp", 1, GEN_MSG_NO_DOWNLOAD_FILE, [&](FILE *received, PathName const &made) {
        state_->setReceiving(made, received);
        FILE *file = openLocalForDownload();
        if (file == nullptr) {
            std::fclose(received);
            return -1;
        }
        int success = receive(file, mode, limit);
        int arrived = closeLocal(file, success);
        if (file != received)
            std::fclose(received);  // a hook's file of its own: ours must not stay open
        return arrived != 0 ? 0 : -1;
    });
    state_.reset();
    return answer;
}

int RemoteFile_proxy::receive(FILE *file, FileTransferMode mode, long limit) {
    CarriedFileRequest request(identity(), FileRequest::DOWNLOAD, mode);
    if (request.ask() != 0)
        return 0;
    DataConnection data(identity());
    if (data.open(request) != 0)
        return 0;
    std::unique_ptr<RFFilter> filter(RFFilter::create(mode, file, &data.socket()));
    if (filter == nullptr)
        return 0;
    filter->setTimeout(data.limit());
    data.progressed();
    long written = std::ftell(file);
    int state = RFFilter::GO_ON;
    while (state == RFFilter::GO_ON) {
        filter->receive();
        long now = std::ftell(file);
        // A server that never stops would fill the disk: past the caller's
        // bound the transfer ends unanswered, the connection closed.
        if (limit >= 0 && now > limit) {
            ExceptionHandler::instance()->raise(ERROR, GEN_MSG_DOWNLOAD_TOO_LONG) << state_->path().fullPath()
                                                                                  << limit;
            return 0;
        }
        state = filter->sendHeader(0);
        // Empty chunks move nothing: a server that sends only those is
        // given up after the time-out.
        if (now != written) {
            written = now;
            data.progressed();
        } else if (state == RFFilter::GO_ON && data.stalled()) {
            break;
        }
    }
    return state == RFFilter::LAST ? 1 : 0;
}

int RemoteFile_proxy::upLoad(PathName const &path, FileTransferMode mode, openType type) {
    state_.reset(new AbstractFtpState(path, type));
    FILE *file = openLocalForUpload();
    if (file == nullptr) {
        state_.reset();
        return -1;
    }

    int success = 0;
    CarriedFileRequest request(identity(), UPLOAD, mode);
    if (request.ask() == 0) {
        DataConnection data(identity());
        if (data.open(request) == 0) {
            std::unique_ptr<RFFilter> filter(RFFilter::create(mode, file, &data.socket()));
            if (filter != nullptr) {
                filter->setTimeout(data.limit());
                int ended = 0;  // the last chunk went: the server must now say it has all
                int state = RFFilter::GO_ON;
                while (state == RFFilter::GO_ON) {
                    if (filter->send() == RFFilter::LAST && !ended) {
                        ended = 1;
                        data.progressed();
                    }
                    if (filter->state() >= RFFilter::FAILED) {
                        state = filter->state();
                        break;
                    }
                    int count = 0;
                    state = filter->receiveHeader(count);
                    if (state == RFFilter::GO_ON && ended && data.stalled())
                        break;
                }
                // "All there" before the last chunk went is a cut file,
                // whatever the server says.
                success = state == RFFilter::LAST && ended;
                if (state == RFFilter::LAST && !ended)
                    ExceptionHandler::instance()->raise(ERROR, ORB_MSG_DATA_CONNECTION);
            }
        }
    }

    int answer = closeLocal(file, success) != 0 ? 0 : -1;
    state_.reset();
    return answer;
}
