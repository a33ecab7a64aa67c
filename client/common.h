#pragma once

// The small steps every file of the client layer shares. A failure is
// told by a message that arrived on the current handler since a count
// taken before the step: `unsigned const mark = handler()->count();`, then
// `handler()->arrivedSince(mark)`.

#include "base/exchandler.h"
#include "base/string.h"

namespace client {

inline ExceptionHandler *handler() { return ExceptionHandler::instance(); }

// The text with its letters in lower case, as the context's variable names
// and contexts are compared.
inline String lowered(char const *text) {
    String copy(text);
    copy.toLower();
    return copy;
}

}  // namespace client
