#pragma once

class OBID;
class ORB_Args;
class ORB_object;
class ORB_ostream;
class ORB_istream;
class ORB_proxy;
struct ORB_ClassDescriptor;

// Fetches the packed attribute image of the proxy's object (method 0,
// "_packObject()", of the descriptor's class) and unpacks it into the
// proxy: state 2, or 3 when the image did not read cleanly. When the call
// fails, or anything at all was reported while it ran (a server's WARNING
// too), nothing is unpacked and the state stays as it was. Answers the
// state afterwards. It reports nothing itself: the request reports its
// failures, and the caller reacts to the state (ORB_proxy::_ensureLoaded).
// The caller holds the proxy.
int ORB_fetch(ORB_ClassDescriptor const &descriptor, ORB_proxy &proxy);

// 0 when the reference holds a proxy. Otherwise ERROR 120038 with the
// parameter's name ("?" for null), CODING_FAILED on the stream, so the
// request is not sent, and -1.
int ORB_checkNotNil(ORB_ostream &out, ORB_object const &object, char const *name);

// For a process that serves the objects whose proxies it holds.

// The answer to "_packObject()" for a local object: one list over one
// returned image, holding the object's packed attributes when the proxy is
// loaded (asking its _state() first when the state is 1), empty otherwise.
// The list and its argument live to the end of the process and own the
// image (flags 4): releasing the list deletes it, and the next call
// deletes the one a previous call left. Null for an identity with no
// proxy (nil, or none could be made).
ORB_Args *ORB_packObjectArgs(OBID const &id);

// Reads a request's sent arguments (mask 1) for a local target and
// answers the target's identity. The nil identity, with the arguments
// released (ORB_Args::releaseAll), when the target has no proxy (ERROR
// 120015 with its text) or the arguments did not decode (ERROR 120018).
OBID ORB_unmarshalArgs(OBID const &id, ORB_istream &in, ORB_Args &args);
