#include "orb/index.h"

#include "base/string.h"

#include <cstring>

namespace {

// -1, 0 or 1: a descending index negates the answer, which any other
// value strcoll may give could overflow.
int signOf(int n)
{
    return n < 0 ? -1 : n > 0 ? 1 : 0;
}

}  // namespace

int IndexKeyOrder<String>::compare(String const &a, String const &b)
{
    if (a.sharesBufferWith(b))
        return 0;
    unsigned int shorter = a.length() < b.length() ? a.length() : b.length();
    int bytes = signOf(std::memcmp(a.chars(), b.chars(), shorter));
    if (bytes == 0)
        bytes = a.length() < b.length() ? -1 : a.length() > b.length() ? 1 : 0;
    if (bytes == 0)
        return 0;
    int collated = signOf(std::strcoll(a.chars(), b.chars()));
    return collated != 0 ? collated : bytes;
}
