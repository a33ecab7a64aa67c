#include "tool/printers.h"

#include "tool/writer.h"
#include "base/compiler.h"
#include "base/exchandler.h"
#include "environ/envargs.h"
#include "environ/envsort.h"
#include "environ/vyenv.h"
#include "environ/vyvar.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A name goes to the error stream with anything unprintable shown as "?".
void noteName(char const *what, String const &name) {
    std::string note = "vyenv: ";
    for (char const *c = name; *c; ++c) note += *c >= ' ' && *c < 127 ? *c : '?';
    note += what;
    std::fputs(note.c_str(), stderr);
}

bool printable(VyVar const &var) {
    if (isShellName(var.name)) return true;
    noteName(": not printed, not a shell variable name\n", var.name);
    return false;
}

// Writes [begin, end) with the escape that escapeOf names for a byte, or
// the byte itself; runs of plain bytes go out whole.
template <class EscapeOf>
void writeEscaped(OutputWriter &out, char const *begin, char const *end, EscapeOf escapeOf) {
    char const *run = begin;
    for (char const *c = begin; c < end; ++c) {
        char const *escape = escapeOf(*c);
        if (!escape) continue;
        out.write(run, static_cast<size_t>(c - run));
        out.write(escape);
        run = c + 1;
    }
    out.write(run, static_cast<size_t>(end - run));
}

// The quoting of quoteValue over a part of the text.
void writeQuoted(OutputWriter &out, char const *begin, char const *end, int csh) {
    writeEscaped(out, begin, end, [csh](char c) -> char const * {
        return c == '\'' ? "'\"'\"'" : csh && c == '!' ? "\\!" : nullptr;
    });
}

void writeCshQuoted(OutputWriter &out, char const *begin, char const *end) { writeQuoted(out, begin, end, 1); }

// tcsh's $'...' body: nothing in it is special to the outer quoting or to
// history expansion.
void writeTcshEscaped(OutputWriter &out, char const *begin, char const *end) {
    writeEscaped(out, begin, end, [](char c) -> char const * {
        return c == '\n' ? "\\n" : c == '\\' ? "\\\\" : c == '!' ? "\\041" : c == '\'' ? "\\047" : nullptr;
    });
}

size_t cshWidth(char c) { return c == '\'' ? 5 : c == '!' ? 2 : 1; }
size_t tcshWidth(char c) { return c == '!' || c == '\'' ? 4 : c == '\n' || c == '\\' ? 2 : 1; }

// The two families of csh lines. Each line is the guard, an assignment,
// the value between open and close when it carries a part of one, and end.
struct Quoting {
    char const *guard;
    char const *open;
    char const *close;
    char const *end;
    size_t margin;  // what a one-line form adds to the name and the quoted value, and some
    size_t (*width)(char);
    void (*write)(OutputWriter &, char const *, char const *);
};

Quoting const CSH_LINES = {"", "'", "'", ";\n", 20, cshWidth, writeCshQuoted};
// For tcsh only (see the header).
Quoting const TCSH_LINES = {"if ($?tcsh) eval '", "$'\"'\"'", "'\"'\"'", "';\n", 40, tcshWidth, writeTcshEscaped};

size_t quotedLength(char const *begin, char const *end, size_t (*width)(char)) {
    size_t n = 0;
    for (char const *c = begin; c < end; ++c) n += width(*c);
    return n;
}

// tcsh's blocks of command substitution output, and the bytes at the end
// of each that hold no byte of 0x80 or above (see the header).
uint64_t const TCSH_BLOCK = 4096;
uint64_t const TCSH_GUARD = 32;

bool guarded(uint64_t at) { return at % TCSH_BLOCK >= TCSH_BLOCK - TCSH_GUARD; }

// The end of as much of [begin, end) as one line takes when its first
// byte, quoted, lands at offset 'at': at most limit bytes, and none that
// would put a byte of 0x80 or above in a block's guarded end. A cut never
// splits a UTF-8 sequence, so that a UTF-8 locale reads each piece whole.
char const *fitting(char const *begin, char const *end, size_t limit, uint64_t at, size_t (*width)(char)) {
    char const *stop = begin;
    for (; stop < end && static_cast<size_t>(stop - begin) < limit; ++stop) {
        if (static_cast<unsigned char>(*stop) >= 0x80 && guarded(at)) break;
        at += width(*stop);
    }
    if (stop == end) return end;
    for (int back = 0; back < 3 && stop > begin && (static_cast<unsigned char>(*stop) & 0xC0) == 0x80; ++back)
        --stop;
    return stop;
}

// Blanks, then a newline, up to the next block boundary: between two
// commands they change nothing.
void padToBoundary(OutputWriter &out) {
    for (uint64_t n = TCSH_BLOCK - out.offset() % TCSH_BLOCK; n > 1; --n) out.put(' ');
    out.put('\n');
}

// "setenv NAME " or "set NAME=".
void writeAssignment(OutputWriter &out, bool exported, String const &name) {
    out.write(exported ? "setenv " : "set ");
    out.write(name);
    out.put(exported ? ' ' : '=');
}

size_t assignmentLength(bool exported, String const &name) { return (exported ? 8 : 5) + std::strlen(name); }

// /bin/csh takes a line of command substitution output of at most about
// 4 KB; a longer one ("Word too long.") makes it drop every line. A value
// whose line would come near that, or whose line would put a byte of 0x80
// or above where tcsh loses it, is built up in pieces in the shell
// variables _vyenv and _vypart, each piece quoted on a line of its own,
// and handed over at the end.
size_t const CSH_LINE_LIMIT = 4000;
size_t const CSH_PIECE = 400;  // bytes of value; quoted at most 5 times as long

void printPieces(OutputWriter &out, VyVar const &var, bool exported, Quoting const &q) {
    char const *begin = var.value;
    char const *end = begin + std::strlen(var.value);
    for (bool first = true; first || begin < end; first = false) {
        char const *assignment = first ? "set _vyenv=" : "set _vypart=";
        size_t head = std::strlen(q.guard) + std::strlen(assignment) + std::strlen(q.open);
        char const *stop = fitting(begin, end, CSH_PIECE, out.offset() + head, q.width);
        if (stop == begin && begin < end) {
            // Its first bytes would land in a guarded end: the piece begins
            // after the boundary, where a head this short leaves them clear.
            padToBoundary(out);
            stop = fitting(begin, end, CSH_PIECE, out.offset() + head, q.width);
            if (stop == begin) stop = begin + 1;  // never so; but the loop must move on
        }
        out.write(q.guard);
        out.write(assignment);
        out.write(q.open);
        q.write(out, begin, stop);
        out.write(q.close);
        if (!first) out.write("; set _vyenv=$_vyenv:q$_vypart:q");
        out.write(q.end);
        begin = stop;
    }
    out.write(q.guard);
    writeAssignment(out, exported, var.name);
    out.write("$_vyenv:q; unset _vyenv _vypart");
    out.write(q.end);
}

// /bin/csh holds no word longer than about 8 KB at all.
size_t const CSH_WORD_LIMIT = 8000;

void printCshForm(OutputWriter &out, VyVar const &var, bool exported) {
    if (!printable(var)) return;
    char const *value = var.value;
    size_t length = std::strlen(value);
    char const *end = value + length;
    bool newline = std::memchr(value, '\n', length) != nullptr;
    bool tcshOnly = newline || length > CSH_WORD_LIMIT;
    Quoting const &q = tcshOnly ? TCSH_LINES : CSH_LINES;
    size_t head = std::strlen(q.guard) + assignmentLength(exported, var.name) + std::strlen(q.open);
    if (quotedLength(value, end, q.width) + std::strlen(var.name) + q.margin <= CSH_LINE_LIMIT &&
        fitting(value, end, SIZE_MAX, out.offset() + head, q.width) == end) {
        out.write(q.guard);
        writeAssignment(out, exported, var.name);
        out.write(q.open);
        q.write(out, value, end);
        out.write(q.close);
        out.write(q.end);
    } else {
        printPieces(out, var, exported, q);
    }
    if (tcshOnly)
        noteName(newline ? ": its value holds a newline; only tcsh takes it from csh output\n"
                         : ": its value is longer than /bin/csh takes; only tcsh takes it from csh output\n",
                 var.name);
}

void printShForm(OutputWriter &out, VyVar const &var, bool exported) {
    if (!printable(var)) return;
    out.write(var.name);
    out.write("='");
    quoteValue(out, var.value, 0);
    out.write("';");
    if (exported) {
        out.write(" export ");
        out.write(var.name);
        out.put(';');
    }
    out.put('\n');
}

}  // namespace

void quoteValue(OutputWriter &out, String const &value, int csh) {
    char const *text = value;
    writeQuoted(out, text, text + std::strlen(text), csh);
}

void printSh(OutputWriter &out, VyVar const &var) { printShForm(out, var, false); }
void printShExport(OutputWriter &out, VyVar const &var) { printShForm(out, var, true); }
void printCsh(OutputWriter &out, VyVar const &var) { printCshForm(out, var, false); }
void printCshExport(OutputWriter &out, VyVar const &var) { printCshForm(out, var, true); }

int compareByName(VyVar const *const &a, VyVar const *const &b) {
    if (a->name.sharesBufferWith(b->name)) return 0;
    return std::strcmp(a->name, b->name);
}

int printEnvironment(OutputWriter &out, VyEnvironment const &environment, Printer printer) {
    ExceptionHandler *handler = ExceptionHandler::instance();
    if (handler->count() > 0) {
        handler->print();
        return -1;
    }
    // compareByName's order: the names are unique, so the plain byte
    // comparison alone is that order.
    VyEnvSorted sorted(environment);
    // The records lie wherever the composition put them, and each line
    // reads a record, then its name and value: the record is asked for
    // well ahead and its texts a little later, so that the waits for memory
    // overlap instead of following one another.
    uint32_t const RECORD_AHEAD = 16, TEXT_AHEAD = 8;
    uint32_t n = sorted.count();
    for (uint32_t i = 0; i < n; ++i) {
        if (i + RECORD_AHEAD < n) VY_PREFETCH(sorted.at(i + RECORD_AHEAD));
        if (i + TEXT_AHEAD < n) {
            VyVar const *ahead = sorted.at(i + TEXT_AHEAD);
            VY_PREFETCH(ahead->name.buffer());
            VY_PREFETCH(ahead->value.buffer());
        }
        printer(out, *sorted.at(i));
    }
    return 0;
}
