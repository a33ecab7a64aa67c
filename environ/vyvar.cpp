#include "environ/vyvar.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

VyVar::VyVar(String const &name, String const &value, int mode)
    : name(name), value(value), mode(mode), changed(0) {}

void VyVar::set(String const &newValue, int newMode) {
    value = newValue;
    mode = newMode;
}

int VyVar::intValue() const {
    int savedErrno = errno;
    long number = std::strtol(value, nullptr, 10);
    errno = savedErrno;
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

double VyVar::doubleValue() const {
    int savedErrno = errno;
    double number = std::strtod(value, nullptr);
    errno = savedErrno;
    return number;
}

char const *VyVar::modeName(int mode) {
    switch (mode) {
    case RO:
        return "RO";
    case PW:
        return "PW";
    case PO:
        return "PO";
    default:
        return "RW";
    }
}

int VyVar::parseMode(String const &text) {
    return parseMode(text.chars(), static_cast<unsigned int>(std::strlen(text)));
}

int VyVar::parseMode(char const *text, unsigned int n) {
    static char const *const names[] = {"RW", "RO", "PW", "PO"};
    if (n != 2)
        return RW;
    for (int mode = 0; mode < 4; ++mode)
        if (text[0] == names[mode][0] && text[1] == names[mode][1])
            return mode;
    return RW;
}
