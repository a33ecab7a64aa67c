/*
 * Carries out calls for generated stubs and packs or unpacks their proxies' images. A call wraps
 * the argument list in a request and invokes it at once. The packing functions first recover the
 * PackedObject behind the stream, then work on its records and its table of visited parts. That
 * table belongs to the image, so what counts as done is tracked per image, not per proxy.
 */
#include "orb/stub.h"

#include "orb/orbmsgs.h"
#include "orb/request.h"
#include "orb/stream.h"
#include "orb/vbasetbl.h"
#include "base/exchandler.h"
#include "base/string.h"

int ORB_call(ORB_proxy const &proxy, ORB_ClassDescriptor const &cls, int method, int flags,
             ORB_AbstractArgument **list) {
    ORB_Args args(list, 0);
    ORB_Request request(proxy.identity(), cls, method, args);
    return request.invoke(flags);
}

namespace {

template <class Stream>
PackedObject *imageOf(Stream &stream) {
    PackedObject *image = dynamic_cast<PackedObject *>(&stream);
    if (image == nullptr)
        stream.setState(ORB_streamBase::CODING_FAILED);
    return image;
}

// Whether the proxy base's share is still to be done in this image; it
// is then marked done.
bool firstTime(PackedObject &image, ORB_proxy &proxy) {
    VBaseTbl &done = image.visitedParts();
    if (done.hasMember(&proxy))
        return false;
    // Marked before the caller does the work, so a nested visit to the same proxy finds it done.
    done.addMember(&proxy);
    return true;
}

}  // namespace

void ORB_packBase(ORB_proxy &proxy, ORB_ostream &out) {
    PackedObject *image = imageOf(out);
    // The qualified call bypasses overrides; a derived _packObject would come back here, find the
    // base marked and leave its share out.
    if (image != nullptr && firstTime(*image, proxy))
        proxy.ORB_proxy::_packObject(out);
}

void ORB_unpackBase(ORB_proxy &proxy, ORB_istream &in) {
    PackedObject *image = imageOf(in);
    if (image != nullptr && firstTime(*image, proxy))
        proxy.ORB_proxy::_unpackObject(in);
}

PackedObject *ORB_beginSection(ORB_ostream &out, char const *className) {
    PackedObject *image = imageOf(out);
    if (image != nullptr)
        image->beginRecord(String(className));
    return image;
}

void ORB_endSection(PackedObject *image) {
    // Accepts the null of a failed ORB_beginSection, so callers can end the section
    // unconditionally.
    if (image != nullptr)
        image->endRecord();
}

PackedObject *ORB_findSection(ORB_istream &in, char const *className) {
    PackedObject *image = imageOf(in);
    if (image == nullptr || image->findRecord(String(className)) == 0)
        return nullptr;
    return image;
}

bool ORB_firstVisit(ORB_istream &in, void *part) {
    PackedObject *image = imageOf(in);
    if (image == nullptr)
        return false;
    VBaseTbl &done = image->visitedParts();
    // The key is the bare address, so every path to a shared part must pass the same pointer.
    if (done.hasMember(part))
        return false;
    done.addMember(part);
    return true;
}

void ORB_notAvailable(char const *operation) {
    ExceptionHandler::instance()->raise(ERROR, ORB_MSG_NOT_AVAILABLE) << String(operation);
}
