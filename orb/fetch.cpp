/*
 * Moves packed attribute images and request arguments between proxies and streams. A calling
 * process fetches an image into its proxy and stops requests that carry a nil argument; a serving
 * process decodes sent arguments and packs a local object's image as the answer. Failures show in
 * the handler's message count, the stream's state or the answer.
 */
#include "orb/fetch.h"

#include "orb/adminreq.h"
#include "orb/args.h"
#include "orb/memrec.h"
#include "orb/obid.h"
#include "orb/object.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "orb/stream.h"
#include "base/exchandler.h"
#include "base/string.h"

int ORB_fetch(ORB_ClassDescriptor const &descriptor, ORB_proxy &proxy) {
    PackedObject image(PackedObject::DECODE);
    ImageRequest request(proxy.identity(), descriptor, &image);
    ExceptionHandler *handler = ExceptionHandler::instance();
    int before = static_cast<int>(handler->count());
    handler->setMark(before);
    // Whatever the call reports ends on this handler: its own messages,
    // the server's list, those of nested calls.
    if (request.invoke(0) == 0 && static_cast<int>(handler->count()) <= before) {
        proxy._unpackObject(image);
        // Only the image's own stream state tells whether unpacking worked, so it is read
        // afterwards.
        proxy.setLoadState(image.good() ? ORB_proxy::LOADED : ORB_proxy::NOT_LOADED);
    }
    return proxy.loadState();
}

int ORB_checkNotNil(ORB_ostream &out, ORB_object const &object, char const *name) {
    if (!object.isNil())
        return 0;
    ExceptionHandler::instance()->raise(ERROR, ORB_MSG_NIL_ARGUMENT) << (name != nullptr ? name : "?");
    out.setState(ORB_streamBase::CODING_FAILED);
    return -1;
}

ORB_Args *ORB_packObjectArgs(OBID const &id) {
    ORB_object object(id);
    if (object.isNil())
        return nullptr;
    // All calls share this one answer, so a second call invalidates the image handed out by the
    // first.
    static ORB_Arg<PackedObject> image(ORB_AbstractArgument::RETURNED);
    static ORB_AbstractArgument *list[] = {&image, nullptr};
    static ORB_Args answer(list, ORB_Args::OWNS_VALUES);
    // A caller that did not release the previous answer leaves its image
    // here; it goes before the new one takes its place.
    answer.releaseAll();
    image.value = new PackedObject(PackedObject::ENCODE);
    ORB_proxy *proxy = object.proxy();
    // The state is settled before the test below, so an object that has just answered LOADED is
    // packed in this same call.
    if (proxy->loadState() == ORB_proxy::ASK_STATE)
        proxy->setLoadState(proxy->_state());
    if (proxy->loadState() == ORB_proxy::LOADED)
        proxy->_packObject(*image.value);
    return &answer;
}

OBID ORB_unmarshalArgs(OBID const &id, ORB_istream &in, ORB_Args &args) {
    ORB_object object(id);
    if (object.isNil()) {
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_BAD_IDENTITY) << id.asString();
        args.releaseAll();
        return OBID::nil();
    }
    args.unmarshal(in, ORB_AbstractArgument::SENT);
    // Checked once after all arguments; values decoded before the failure go with releaseAll.
    if (!in.good()) {
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_ARGUMENTS);
        args.releaseAll();
        return OBID::nil();
    }
    return id;
}
