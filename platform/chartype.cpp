#include "platform/chartype.h"

#include <clocale>
#include <cctype>
#include <locale.h>

namespace {

// Entry 0 is end of file (-1), entry c + 1 the code c.
unsigned short classTable[257];
bool classTableFilled = false;

void fillClassTable() {
    // The user's locale is looked at without making it the process's own:
    // the program decides itself when to call setlocale.
    locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (user == locale_t(0))
        user = newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    classTable[0] = 0;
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
        classTable[c + 1] = mask;
    }
    if (user != locale_t(0))
        freelocale(user);
    classTableFilled = true;
}

}  // namespace

unsigned short localeCharClass(int c) {
    if (c < -1 || c > 255)
        return 0;
    if (!classTableFilled)
        fillClassTable();
    return classTable[c + 1];
}

int localeIsAlnum(int c) { return localeCharClass(c) & (LOCALE_ALPHA | LOCALE_DIGIT); }
int localeIsAlpha(int c) { return localeCharClass(c) & LOCALE_ALPHA; }
int localeIsCntrl(int c) { return localeCharClass(c) & LOCALE_CNTRL; }
int localeIsDigit(int c) { return localeCharClass(c) & LOCALE_DIGIT; }
int localeIsLower(int c) { return localeCharClass(c) & LOCALE_LOWER; }
int localeIsPunct(int c) { return localeCharClass(c) & LOCALE_PUNCT; }
int localeIsSpace(int c) { return localeCharClass(c) & LOCALE_SPACE; }
int localeIsUpper(int c) { return localeCharClass(c) & LOCALE_UPPER; }
int localeIsXDigit(int c) { return localeCharClass(c) & LOCALE_XDIGIT; }

// A code outside the table and end of file belong to no class, not even
// to these two that are defined by what they are not.
int localeIsGraph(int c) {
    if (c < 0 || c > 255)
        return 0;
    return !(localeCharClass(c) & (LOCALE_CNTRL | LOCALE_SPACE));
}

int localeIsPrint(int c) {
    if (c < 0 || c > 255)
        return 0;
    return !(localeCharClass(c) & LOCALE_CNTRL);
}
