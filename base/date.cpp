#include "base/date.h"

#include <cstdlib>
#include <ctime>

Date::~Date() {}

char const *dateFormat() {
    char const *format = std::getenv("DATE_FORMAT");
    if (format && *format)
        return format;
    return "%a %b %e %H:%M:%S %Y";
}

String Date::asString() const {
    std::time_t when = static_cast<std::time_t>(time_);
    std::tm const *local = std::localtime(&when);
    if (!local)
        return String();
    char text[100];
    // strftime leaves the buffer undefined when the text does not fit; an
    // empty text is the honest answer then.
    if (std::strftime(text, sizeof text, dateFormat(), local) == 0)
        return String();
    return String(text);
}
