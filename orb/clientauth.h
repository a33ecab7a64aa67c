#pragma once

#include "base/string.h"

#include <cstdint>

class ORB_istream;
class ORB_ostream;

// Credentials or a verifier as they travel: a flavour and at most 400
// opaque body bytes. The body belongs to the record and is never copied:
// whoever takes it over (a reader, an adopting ClientAuth) moves the
// pointer and leaves the giver without a body. This is our own record, not
// the RPC library's struct of the same name, so <rpc/auth.h> and
// <rpc/rpc.h> are never included beside this header.
struct opaque_auth {
    enum : uint32_t { MAX_BODY = 400 };

    opaque_auth() : flavour(0), body(nullptr), length(0) {}
    ~opaque_auth() { release(); }

    // Frees the body; the flavour stays.
    void release();
    // Gives the body and its length to other, whose own body is freed; this
    // record keeps its flavour and has no body afterwards.
    void moveBodyTo(opaque_auth &other);

    int32_t flavour;
    char *body;       // new[]'d, owned; null when there is none
    uint32_t length;  // bytes at body; 0 without one

private:
    opaque_auth(opaque_auth const &) = delete;
    opaque_auth &operator=(opaque_auth const &) = delete;
};

// The flavour, then the body as counted bytes. The reader frees the old body
// first; a count above 400 or a short read fails the stream and leaves the
// record without a body.
ORB_ostream &operator<<(ORB_ostream &out, opaque_auth const &auth);
ORB_istream &operator>>(ORB_istream &in, opaque_auth &auth);

// Who is calling: the body of the client's own credentials flavour. Nothing
// here is secret; a server only learns the caller's host, user and process.
class AuthORB_parms {
public:
    enum : uint32_t { FLAVOUR = 0x204F5242 };

    AuthORB_parms();
    ~AuthORB_parms();

    // This process now: the current time, the process id, and the host and
    // user names, both lower-cased here, whatever the caller passes. Without
    // a host name (null or empty) nothing can describe the caller: ERROR
    // 120018 and -1, the record unchanged.
    int fill(char const *hostName, char const *userName);

    // Encodes the record in at most 400 bytes into a new body of auth, with
    // this flavour. Names too long for those bytes are not shortened: ERROR
    // 120018 and -1, auth unchanged. On success auth's old body is freed.
    int pack(opaque_auth &auth) const;
    // For a serving process: decodes a body of this flavour. Another flavour
    // or a body that does not decode: ERROR 120018 and -1, the record
    // unchanged.
    int unpack(opaque_auth const &auth);

    uint32_t stamp;      // seconds since 1970 when the credentials were made
    uint32_t processId;
    uint32_t reserved;   // always 0
    String host;
    String user;

private:
    AuthORB_parms(AuthORB_parms const &) = delete;
    AuthORB_parms &operator=(AuthORB_parms const &) = delete;
};

// The credentials and verifier of one server connection. A server may
// answer with a short-hand (flavour 2) for the full credentials; it is sent
// instead of them until a rejected reply makes the connection refill.
class ClientAuth {
public:
    enum { SHORT_HAND = 2 };
    // acceptVerifier's answers: the reply may be used, or it may not.
    enum { VERIFIER_ACCEPTED = 0, VERIFIER_REFUSED = 6 };

    // Full credentials of this host and user at once; when they cannot be
    // made, the message is raised now and ready() answers 0.
    ClientAuth();
    ~ClientAuth();

    // New full credentials, releasing the old ones (full or short-hand).
    // When they cannot be made (no host name, names too long) the message
    // of AuthORB_parms is raised, the credentials are left empty (flavour 0,
    // no body) and the answer is -1: ready() then says no request may go.
    int refill();
    // The same for the given host and user names; refill() passes this
    // host's (Vy_Host).
    int refill(char const *hostName, char const *userName);

    // The verifier of an accepted reply. Flavour 0: nothing changes.
    // Flavour 2: its body becomes the credentials (the verifier is left
    // without one). Any other: ERROR 120007, the verifier's body is freed,
    // the credentials stay, and the answer is VERIFIER_REFUSED: the reply's
    // deltas and results are not to be used.
    int acceptVerifier(opaque_auth &verifier);

    // 1 while the credentials hold something to send (full or short-hand);
    // a connection sends no request while this answers 0, and refill()
    // raises the reason again.
    int ready() const;

    opaque_auth const &credentials() const { return credentials_; }
    // Always flavour 0 without a body.
    opaque_auth const &verifier() const { return verifier_; }

private:
    ClientAuth(ClientAuth const &) = delete;
    ClientAuth &operator=(ClientAuth const &) = delete;

    opaque_auth credentials_;
    opaque_auth verifier_;
};
