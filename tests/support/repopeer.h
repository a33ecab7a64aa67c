#pragma once

// The repository test server: the ORB responder (tests/support/orbpeer.h)
// answering the model's calls from a small object store. Written, like the
// responder, with the tests' own XDR and nothing of orb/, so that a fault of
// the generated model or of the ORB under it shows as a difference instead
// of being read back by the same fault.
//
// What it assumes of the model's wire:
//
//   packed image     counted bytes holding one record (with record marks)
//                    per class section, each the class name as a text and
//                    the class's cached attributes in order; handles inside
//                    an image are bare identities, sequences count and
//                    elements
//   handle result    the identity; after a non-nil one always a packed
//                    image, empty (a count of 0) when none goes with it
//   sequence         int count, then the elements
//
// Method 0 of any class answers the stored image of the target identity
// (an empty image for an identity the store does not hold); every other
// call is answered by the handler of its class and method index, which
// sees the call decoded. Refusals, deltas, dropped connections and the like
// are the responder's script: orb().script(...), which takes precedence.

#include "tests/support/orbpeer.h"
#include "tests/support/xdrbytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace peer {

// One class section of an image: the tag and the fields as they travel.
struct Section {
    std::string className;
    Bytes fields;
};

// An image in its wire form, of sections in their order.
Bytes packedImage(std::vector<Section> const &sections);

// A sequence in its wire form: the count, then the elements as given.
Bytes xdrSequence(std::vector<Bytes> const &elements);
// Handles as bare identities, as an image holds them and a request sends
// them, in a sequence.
Bytes bareHandles(std::vector<WireObid> const &ids);
// The stream forms of the value types: a date is its time value, a
// version number its text, a path its directory, base name and extension.
inline Bytes xdrDate(int32_t time) { return xdrInt(time); }
Bytes xdrPath(char const *directory, char const *base, char const *extension);

class RepoPeer {
public:
    // The results of one call, from the call as decoded.
    using Handler = std::function<Bytes(OrbRequest const &)>;

    explicit RepoPeer(char const *ip = "127.0.0.1");
    RepoPeer(RepoPeer const &) = delete;
    RepoPeer &operator=(RepoPeer const &) = delete;

    bool ok() const { return orb_.ok(); }
    // The responder underneath: its script of faults, its record of requests.
    OrbPeer &orb() { return orb_; }
    OrbPeer const &orb() const { return orb_; }

    // Stores the object (replacing what the identity held) with its image's
    // sections in the order they travel.
    void put(WireObid const &id, std::vector<Section> sections);
    // Forgets the object: its image is then empty.
    void erase(WireObid const &id);
    // The stored object's packed image as it travels.
    Bytes image(WireObid const &id) const;
    // A handle as a result: the identity and the stored image (withImage),
    // or an empty one.
    Bytes handle(WireObid const &id, bool withImage = true) const;
    // The nil identity, with no image after it.
    static Bytes nilHandle();
    // A sequence of handles as a result, each with its image or without.
    Bytes handles(std::vector<WireObid> const &ids, bool withImages = true) const;

    // The handler of the class's method index (not 0).
    void on(std::string const &className, uint32_t method, Handler handler);

    // The method calls received so far, oldest first, and those of one
    // class and index.
    std::vector<OrbRequest> calls() const;
    std::vector<OrbRequest> calls(std::string const &className, uint32_t method) const;
    // The image requests (method 0) that named the identity.
    size_t fetches(WireObid const &id) const;

private:
    Bytes answer(OrbRequest const &request);

    mutable std::mutex mutex_;  // the store and the handlers: the responder's thread reads them
    std::vector<std::pair<WireObid, std::vector<Section>>> store_;
    std::map<std::pair<std::string, uint32_t>, Handler> handlers_;
    OrbPeer orb_;  // last: its thread is joined before the store goes
};

}  // namespace peer
