#pragma once

// Character classes of the user's default locale (LC_ALL, LC_CTYPE or LANG
// as the user set them), for single-byte codes. Each takes a code from -1
// (end of file) to 255 and answers non-zero when the class holds; any other
// code answers 0, so that a char passed without its unsigned conversion is
// never read out of the table. The table is filled at the first call.
int localeIsAlnum(int c);   // letter or digit
int localeIsAlpha(int c);
int localeIsCntrl(int c);
int localeIsDigit(int c);
int localeIsGraph(int c);   // neither control nor space
int localeIsLower(int c);
int localeIsPrint(int c);   // not a control character
int localeIsPunct(int c);
int localeIsSpace(int c);
int localeIsUpper(int c);
int localeIsXDigit(int c);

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

// The mask of a code (0 outside -1 to 255).
unsigned short localeCharClass(int c);

// The C runtime of this platform supplies isascii, index, rindex and
// strcasecmp (tolower on each byte as unsigned, 0 at the common end) with
// the results the system expects of them, so they are not redefined here.
