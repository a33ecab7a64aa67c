/*
 * Expands a template in one pass from left to right, copying plain text and looking up the names
 * between '@' signs. Values are not scanned again, so an '@' inside one reaches the output
 * unchanged.
 */
#include "stubgen/slots.h"

#include <cstring>

namespace stubgen {

std::string fill(char const *tpl, Slots const &slots) {
    std::string out;
    out.reserve(std::strlen(tpl) * 2);
    for (char const *p = tpl; *p != '\0';) {
        if (*p != '@') {
            out += *p++;
            continue;
        }
        char const *end = std::strchr(p + 1, '@');
        if (end == nullptr) {  // a lone '@' at the end is text
            out += p;
            break;
        }
        std::string name(p + 1, end);
        if (name.empty()) {
            out += '@';
        } else {
            auto it = slots.find(name);
            out += it != slots.end() ? it->second : "@?" + name + "@";
        }
        p = end + 1;
    }
    return out;
}

}  // namespace stubgen
