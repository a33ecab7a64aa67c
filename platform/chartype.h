#pragma once

// Character classes of the user's default locale (LC_ALL, LC_CTYPE or LANG
// as the user set them), for single-byte codes. Each takes a code from -1
// (end of file) to 255 and answers non-zero when the class holds; any other
// code answers 0, so that a char passed without its unsigned conversion is
// never read out of the table. The table is filled at the first call.
//
// They are inline because the readers call them on every byte they scan,
// and at start-up the calls cost more than the table's look-ups.

// The class masks of the table, for callers that test several at once.
enum LocaleCharClass {
    LOCALE_UPPER = 1,
    LOCALE_LOWER = 2,
    LOCALE_DIGIT = 4,
    LOCALE_SPACE = 8,
    LOCALE_PUNCT = 16,
    LOCALE_CNTRL = 32,
    LOCALE_BLANK = 64,
    LOCALE_XDIGIT = 128,
    LOCALE_ALPHA = 256,
};

namespace platform {
// The table behind the functions below, the character-type layer's own:
// entry 0 is end of file (-1), entry c + 1 the code c, valid once
// localeClassTableFilled is set by fillLocaleClassTable().
extern unsigned short localeClassTable[257];
extern bool localeClassTableFilled;
void fillLocaleClassTable();
}  // namespace platform

// The mask of a code (0 outside -1 to 255).
inline unsigned short localeCharClass(int c) {
    if (c < -1 || c > 255)
        return 0;
    if (!platform::localeClassTableFilled)
        platform::fillLocaleClassTable();
    return platform::localeClassTable[c + 1];
}

// Letter or digit.
inline int localeIsAlnum(int c) { return localeCharClass(c) & (LOCALE_ALPHA | LOCALE_DIGIT); }
inline int localeIsAlpha(int c) { return localeCharClass(c) & LOCALE_ALPHA; }
inline int localeIsCntrl(int c) { return localeCharClass(c) & LOCALE_CNTRL; }
inline int localeIsDigit(int c) { return localeCharClass(c) & LOCALE_DIGIT; }
inline int localeIsLower(int c) { return localeCharClass(c) & LOCALE_LOWER; }
inline int localeIsPunct(int c) { return localeCharClass(c) & LOCALE_PUNCT; }
inline int localeIsSpace(int c) { return localeCharClass(c) & LOCALE_SPACE; }
inline int localeIsUpper(int c) { return localeCharClass(c) & LOCALE_UPPER; }
inline int localeIsXDigit(int c) { return localeCharClass(c) & LOCALE_XDIGIT; }

// Neither control nor space; not a control character. A code outside the
// table and end of file belong to no class, not even to these two that are
// defined by what they are not.
inline int localeIsGraph(int c) {
    return c >= 0 && c <= 255 && !(localeCharClass(c) & (LOCALE_CNTRL | LOCALE_SPACE));
}
inline int localeIsPrint(int c) { return c >= 0 && c <= 255 && !(localeCharClass(c) & LOCALE_CNTRL); }

// The C runtime of this platform supplies isascii, index, rindex and
// strcasecmp (tolower on each byte as unsigned, 0 at the common end) with
// the results the system expects of them, so they are not redefined here.
