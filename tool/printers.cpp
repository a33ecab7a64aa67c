#include "tool/printers.h"

#include <cstdio>
#include <cstring>

#include "environ/vyvar.h"
#include "tool/envargs.h"

namespace {

// A name goes to the error stream with anything unprintable shown as "?".
void noteName(char const *what, String const &name) {
    std::fputs("vyenv: ", stderr);
    for (char const *c = name; *c; ++c) std::fputc(*c >= ' ' && *c < 127 ? *c : '?', stderr);
    std::fputs(what, stderr);
}

bool printable(VyVar const &var) {
    if (isShellName(var.name)) return true;
    noteName(": not printed, not a shell variable name\n", var.name);
    return false;
}

// tcsh's $'...' body: nothing in it is special to the outer quoting or to
// history expansion.
void writeTcshEscaped(String const &value) {
    for (char const *c = value; *c; ++c) {
        switch (*c) {
        case '\n': std::fputs("\\n", stdout); break;
        case '\\': std::fputs("\\\\", stdout); break;
        case '!': std::fputs("\\041", stdout); break;
        case '\'': std::fputs("\\047", stdout); break;
        default: std::fputc(*c, stdout);
        }
    }
}

// For a csh form whose value holds a newline: tcsh only (see the header).
bool printedForTcsh(VyVar const &var, bool exported) {
    if (!std::strchr(var.value, '\n')) return false;
    std::fputs("if ($?tcsh) eval '", stdout);
    if (exported)
        std::fprintf(stdout, "setenv %s $'\"'\"'", var.name.chars());
    else
        std::fprintf(stdout, "set %s=$'\"'\"'", var.name.chars());
    writeTcshEscaped(var.value);
    std::fputs("'\"'\"'';\n", stdout);
    noteName(": its value holds a newline; only tcsh takes it from csh output\n", var.name);
    return true;
}

}  // namespace

void quoteValue(String const &value, int csh) {
    for (char const *c = value; *c; ++c) {
        if (*c == '\'')
            std::fputs("'\"'\"'", stdout);
        else if (csh && *c == '!')
            std::fputs("\\!", stdout);
        else
            std::fputc(*c, stdout);
    }
}

void printSh(VyVar const &var) {
    if (!printable(var)) return;
    std::fprintf(stdout, "%s='", var.name.chars());
    quoteValue(var.value, 0);
    std::fputs("';\n", stdout);
}

void printShExport(VyVar const &var) {
    if (!printable(var)) return;
    std::fprintf(stdout, "%s='", var.name.chars());
    quoteValue(var.value, 0);
    std::fprintf(stdout, "'; export %s;\n", var.name.chars());
}

void printCsh(VyVar const &var) {
    if (!printable(var) || printedForTcsh(var, false)) return;
    std::fprintf(stdout, "set %s='", var.name.chars());
    quoteValue(var.value, 1);
    std::fputs("';\n", stdout);
}

void printCshExport(VyVar const &var) {
    if (!printable(var) || printedForTcsh(var, true)) return;
    std::fprintf(stdout, "setenv %s '", var.name.chars());
    quoteValue(var.value, 1);
    std::fputs("';\n", stdout);
}

int compareByName(VyVar *const &a, VyVar *const &b) {
    if (a->name.sharesBufferWith(b->name)) return 0;
    return std::strcmp(a->name, b->name);
}
