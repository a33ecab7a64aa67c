#include "orb/clientauth.h"

#include "orb/orbmsgs.h"
#include "orb/stream.h"
#include "environ/host.h"
#include "base/exchandler.h"
#include "platform/files.h"

#include <cstring>
#include <ctime>

// ---------------------------------------------------------------------------
// opaque_auth

void opaque_auth::release() {
    delete[] body;
    body = nullptr;
    length = 0;
}

void opaque_auth::moveBodyTo(opaque_auth &other) {
    if (&other == this)
        return;
    other.release();
    other.body = body;
    other.length = length;
    body = nullptr;
    length = 0;
}

ORB_ostream &operator<<(ORB_ostream &out, opaque_auth const &auth) {
    if (out.writable()) {
        out << static_cast<int>(auth.flavour);
        out.writeCountedBytes(auth.body, auth.length);
    }
    return out;
}

ORB_istream &operator>>(ORB_istream &in, opaque_auth &auth) {
    if (!in.readable())
        return in;
    auth.release();
    int flavour = 0;
    in >> flavour;
    auth.flavour = flavour;
    void *body = nullptr;
    unsigned int length = 0;
    in.readCountedBytes(&body, &length, opaque_auth::MAX_BODY);
    // The stream allocates only once every byte has arrived, so a failed
    // read leaves nothing to free; a failure after it cannot happen.
    if (in.good()) {
        auth.body = static_cast<char *>(body);
        auth.length = body != nullptr ? length : 0;
    } else {
        delete[] static_cast<char *>(body);
    }
    return in;
}

// ---------------------------------------------------------------------------
// AuthORB_parms

namespace {

String lowerCase(char const *text) {
    String result(text != nullptr ? text : "");
    result.toLower();
    return result;
}

int credentialsFailed() {
    ExceptionHandler::instance()->raise(ERROR, ORB_MSG_ARGUMENTS);
    return -1;
}

}  // namespace

AuthORB_parms::AuthORB_parms() : stamp(0), processId(0), reserved(0) {}

AuthORB_parms::~AuthORB_parms() {}

int AuthORB_parms::fill(char const *hostName, char const *userName) {
    if (hostName == nullptr || hostName[0] == '\0')
        return credentialsFailed();
    stamp = static_cast<uint32_t>(std::time(nullptr));
    processId = static_cast<uint32_t>(win::GetCurrentProcessId());
    reserved = 0;
    // Vy_Host keeps the system's case when the name cannot be looked up,
    // and servers compare these names as they come.
    host = lowerCase(hostName);
    user = lowerCase(userName);
    return 0;
}

int AuthORB_parms::pack(opaque_auth &auth) const {
    char buffer[opaque_auth::MAX_BODY];
    unsigned int used = 0;
    {
        FixedMemStream out(buffer, sizeof buffer, FixedMemStream::ENCODE);
        // The stamp goes out as the 4 bytes of an unsigned word: the same
        // bytes as a signed one, without a signed range that ends in 2038.
        out << static_cast<unsigned int>(stamp) << static_cast<int>(processId)
            << static_cast<int>(reserved) << host << user;
        // A full buffer fails the stream: names that do not fit are refused,
        // never cut short into credentials of another host or user.
        if (!out.good())
            return credentialsFailed();
        used = out.position();
    }
    char *body = new char[used];
    std::memcpy(body, buffer, used);
    auth.release();
    auth.flavour = static_cast<int32_t>(FLAVOUR);
    auth.body = body;
    auth.length = used;
    return 0;
}

int AuthORB_parms::unpack(opaque_auth const &auth) {
    if (static_cast<uint32_t>(auth.flavour) != FLAVOUR || auth.length > opaque_auth::MAX_BODY)
        return credentialsFailed();
    // A copy, since the stream wants a writable buffer and the record is
    // the caller's; it is at most 400 bytes.
    char buffer[opaque_auth::MAX_BODY];
    if (auth.length > 0)
        std::memcpy(buffer, auth.body, auth.length);
    FixedMemStream in(buffer, auth.length, FixedMemStream::DECODE);
    unsigned int newStamp = 0;
    int newProcess = 0;
    int newReserved = 0;
    String newHost;
    String newUser;
    in >> newStamp >> newProcess >> newReserved >> newHost >> newUser;
    if (!in.good())
        return credentialsFailed();
    stamp = newStamp;
    processId = static_cast<uint32_t>(newProcess);
    reserved = static_cast<uint32_t>(newReserved);
    host = newHost;
    user = newUser;
    return 0;
}

// ---------------------------------------------------------------------------
// ClientAuth

ClientAuth::ClientAuth() { refill(); }

ClientAuth::~ClientAuth() {}

int ClientAuth::refill() {
    Vy_Host host;
    return refill(host.name(), Vy_Host::userName());
}

int ClientAuth::refill(char const *hostName, char const *userName) {
    // The old credentials go whatever happens: after a rejection neither
    // they nor a short-hand may be sent again.
    credentials_.release();
    credentials_.flavour = 0;
    AuthORB_parms parms;
    if (parms.fill(hostName, userName) != 0 || parms.pack(credentials_) != 0)
        return -1;
    return 0;
}

int ClientAuth::acceptVerifier(opaque_auth &verifier) {
    switch (verifier.flavour) {
    case 0:
        return VERIFIER_ACCEPTED;
    case SHORT_HAND:
        credentials_.flavour = SHORT_HAND;
        verifier.moveBodyTo(credentials_);
        return VERIFIER_ACCEPTED;
    default:
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_VERIFIER);
        verifier.release();
        return VERIFIER_REFUSED;
    }
}

int ClientAuth::ready() const { return credentials_.flavour != 0; }
