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
void writeTcshEscaped(char const *begin, char const *end) {
    for (char const *c = begin; c < end; ++c) {
        switch (*c) {
        case '\n': std::fputs("\\n", stdout); break;
        case '\\': std::fputs("\\\\", stdout); break;
        case '!': std::fputs("\\041", stdout); break;
        case '\'': std::fputs("\\047", stdout); break;
        default: std::fputc(*c, stdout);
        }
    }
}

// The quoting of quoteValue over a part of the text.
void writeQuoted(char const *begin, char const *end, int csh) {
    for (char const *c = begin; c < end; ++c) {
        if (*c == '\'')
            std::fputs("'\"'\"'", stdout);
        else if (csh && *c == '!')
            std::fputs("\\!", stdout);
        else
            std::fputc(*c, stdout);
    }
}

size_t cshQuotedLength(char const *value) {
    size_t n = 0;
    for (char const *c = value; *c; ++c) n += *c == '\'' ? 5 : *c == '!' ? 2 : 1;
    return n;
}

size_t tcshEscapedLength(char const *value) {
    size_t n = 0;
    for (char const *c = value; *c; ++c) n += *c == '!' || *c == '\'' ? 4 : *c == '\n' || *c == '\\' ? 2 : 1;
    return n;
}

// /bin/csh takes a line of command substitution output of at most about
// 4 KB; a longer one ("Word too long.") makes it drop every line. A value
// whose line would come near that is built up in pieces in the shell
// variables _vyenv and _vypart, each piece quoted on a line of its own, and
// handed over at the end. Pieces never split a UTF-8 sequence.
size_t const CSH_LINE_LIMIT = 4000;
size_t const CSH_PIECE = 400;  // bytes of value; quoted at most 7 times as long

char const *pieceEnd(char const *begin, char const *end) {
    if (static_cast<size_t>(end - begin) <= CSH_PIECE) return end;
    char const *cut = begin + CSH_PIECE;
    for (int back = 0; back < 3 && (static_cast<unsigned char>(*cut) & 0xC0) == 0x80; ++back) --cut;
    return cut;
}

void printCshPieces(VyVar const &var, bool exported, bool tcshOnly) {
    char const *value = var.value;
    char const *end = value + std::strlen(value);
    char const *guard = tcshOnly ? "if ($?tcsh) eval '" : "";
    char const *open = tcshOnly ? "$'\"'\"'" : "'";
    char const *close = tcshOnly ? "'\"'\"'" : "'";
    bool first = true;
    for (char const *begin = value; first || begin < end; first = false) {
        char const *stop = pieceEnd(begin, end);
        std::fprintf(stdout, "%sset %s=%s", guard, first ? "_vyenv" : "_vypart", open);
        if (tcshOnly)
            writeTcshEscaped(begin, stop);
        else
            writeQuoted(begin, stop, 1);
        std::fputs(close, stdout);
        if (!first) std::fputs("; set _vyenv=$_vyenv:q$_vypart:q", stdout);
        std::fputs(tcshOnly ? "';\n" : ";\n", stdout);
        begin = stop;
    }
    std::fprintf(stdout, "%s%s %s%s$_vyenv:q; unset _vyenv _vypart%s;\n", guard, exported ? "setenv" : "set",
                 var.name.chars(), exported ? " " : "=", tcshOnly ? "'" : "");
}

// /bin/csh holds no word longer than about 8 KB at all.
size_t const CSH_WORD_LIMIT = 8000;

// For a csh form whose value holds a newline, or is longer than /bin/csh
// takes: tcsh only (see the header).
bool printedForTcsh(VyVar const &var, bool exported) {
    char const *value = var.value;
    bool newline = std::strchr(value, '\n') != nullptr;
    if (!newline && std::strlen(value) <= CSH_WORD_LIMIT) return false;
    if (tcshEscapedLength(value) + var.name.length() + 40 > CSH_LINE_LIMIT) {
        printCshPieces(var, exported, true);
    } else {
        std::fputs("if ($?tcsh) eval '", stdout);
        if (exported)
            std::fprintf(stdout, "setenv %s $'\"'\"'", var.name.chars());
        else
            std::fprintf(stdout, "set %s=$'\"'\"'", var.name.chars());
        writeTcshEscaped(value, value + std::strlen(value));
        std::fputs("'\"'\"'';\n", stdout);
    }
    noteName(newline ? ": its value holds a newline; only tcsh takes it from csh output\n"
                     : ": its value is longer than /bin/csh takes; only tcsh takes it from csh output\n",
             var.name);
    return true;
}

bool printedInPieces(VyVar const &var, bool exported) {
    if (cshQuotedLength(var.value) + var.name.length() + 20 <= CSH_LINE_LIMIT) return false;
    printCshPieces(var, exported, false);
    return true;
}

}  // namespace

void quoteValue(String const &value, int csh) {
    char const *text = value;
    writeQuoted(text, text + std::strlen(text), csh);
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
    if (!printable(var) || printedForTcsh(var, false) || printedInPieces(var, false)) return;
    std::fprintf(stdout, "set %s='", var.name.chars());
    quoteValue(var.value, 1);
    std::fputs("';\n", stdout);
}

void printCshExport(VyVar const &var) {
    if (!printable(var) || printedForTcsh(var, true) || printedInPieces(var, true)) return;
    std::fprintf(stdout, "setenv %s '", var.name.chars());
    quoteValue(var.value, 1);
    std::fputs("';\n", stdout);
}

int compareByName(VyVar *const &a, VyVar *const &b) {
    if (a->name.sharesBufferWith(b->name)) return 0;
    return std::strcmp(a->name, b->name);
}
