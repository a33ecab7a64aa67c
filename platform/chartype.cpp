#include "platform/chartype.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include <locale.h>

namespace {

// The codeset part of a locale name (language_territory.codeset@modifier)
// is UTF-8, in any of the spellings the C library takes for it ("UTF-8",
// "utf8", ...: letters and digits only, letter case ignored). A "." after
// the "@" belongs to the modifier.
bool namesUtf8(char const *name) {
    char const *dot = name + std::strcspn(name, ".@");
    if (*dot != '.')
        return false;
    char normal[5];
    size_t length = 0;
    for (char const *c = dot + 1; *c != '\0' && *c != '@'; ++c) {
        char lower = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
        if (!((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')))
            continue;
        if (length == sizeof normal - 1)
            return false;
        normal[length++] = lower;
    }
    normal[length] = '\0';
    return std::strcmp(normal, "utf8") == 0;
}

// The locale whose classes the table takes: the user's, named as the C
// library names it for its own default (LC_ALL, else LC_CTYPE, else LANG,
// the first one not empty), or the C locale where the answers are known
// to be the C locale's without loading the user's from its file, which
// costs more at start-up than all the rest of the table:
//  - the names "C" and "POSIX", and no name at all, are the C locale;
//  - in a UTF-8 locale no single byte from 128 up is a character, so none
//    is in any class, as in the C locale, and the codes below 128 are the
//    characters of the C locale, which every locale the C library ships
//    classes alike; a locale named with that codeset holds data of that
//    codeset (loading one from its folder, the C library refuses other
//    data and the table falls back to the C locale, the same answers).
// A name holding "/" is left to the C library.
char const *localeToLoad() {
    static char const *const VARIABLES[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    char const *name = nullptr;
    for (char const *variable : VARIABLES) {
        name = std::getenv(variable);
        if (name != nullptr && *name != '\0')
            break;
    }
    if (name == nullptr || *name == '\0' || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
        return "C";
    if (std::strchr(name, '/') == nullptr && namesUtf8(name))
        return "C";
    return "";
}

}  // namespace

namespace platform {

unsigned short localeClassTable[257];
bool localeClassTableFilled = false;

void fillLocaleClassTable() {
    // The user's locale is looked at without making it the process's own:
    // the program decides itself when to call setlocale.
    locale_t user = newlocale(LC_CTYPE_MASK, localeToLoad(), locale_t(0));
    if (user == locale_t(0))
        user = newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    localeClassTable[0] = 0;
    for (int c = 0; c < 256; ++c) {
        unsigned short mask = 0;
        if (user != locale_t(0)) {
            if (isupper_l(c, user)) mask |= LOCALE_UPPER;
            if (islower_l(c, user)) mask |= LOCALE_LOWER;
            if (isdigit_l(c, user)) mask |= LOCALE_DIGIT;
            if (isspace_l(c, user)) mask |= LOCALE_SPACE;
            if (ispunct_l(c, user)) mask |= LOCALE_PUNCT;
            if (iscntrl_l(c, user)) mask |= LOCALE_CNTRL;
            if (isblank_l(c, user)) mask |= LOCALE_BLANK;
            if (isxdigit_l(c, user)) mask |= LOCALE_XDIGIT;
            if (isalpha_l(c, user)) mask |= LOCALE_ALPHA;
        }
        localeClassTable[c + 1] = mask;
    }
    if (user != locale_t(0))
        freelocale(user);
    localeClassTableFilled = true;
}

}  // namespace platform
