#pragma once

// The small steps every file of the client layer shares. A failure is
// told by a message that arrived on the current handler since a count
// taken before the step: `unsigned const mark = handler()->count();`, then
// `handler()->arrivedSince(mark)`.

#include "base/exchandler.h"
#include "base/string.h"

namespace client {

inline ExceptionHandler *handler() { return ExceptionHandler::instance(); }

// The count of an operation that marks the handler on entry: anything
// raised since, by a remote call, a nested level or the step itself, is a
// failure of the whole operation. Nested steps move the mark, so the count
// is what the operation holds on to.
inline unsigned markCount() {
    handler()->setMark();
    return handler()->count();
}

// An object's text in a message, "?" for a missing object.
template <class H>
String textOf(H const &object) {
    return object.isNil() ? String("?") : object->objectName();
}

// The text with its letters in lower case, as the context's variable names
// and contexts are compared.
inline String lowered(char const *text) {
    String copy(text);
    copy.toLower();
    return copy;
}

// The one way a client half reaches its proxy class: an object of a class
// `<Class>Client : public client::Installed<Class_proxy, Class_client>`,
// defined once at file scope, is the hook from its construction (before
// main) to its destruction, which takes the hook out, so that no call,
// a late static destructor's included, goes through a hook that is gone.
template <class Proxy, class Client>
class Installed : public Client {
protected:
    Installed() { Proxy::_installClient(this); }
    ~Installed() override { Proxy::_installClient(nullptr); }
};

}  // namespace client
