#pragma once

#include "base/string.h"

class OutputWriter;
class VyEnvironment;
class VyVar;

// The output lines of the tool, one per variable, written to the writer
// they are given (standard output in the tool):
//   sh        NAME='VALUE';
//   sh -e     NAME='VALUE'; export NAME;
//   csh       set NAME='VALUE';
//   csh -e    setenv NAME 'VALUE';
// so that eval "$(vyenv -e)" (sh) or eval "`vyenv -c -e`" (csh) hands a
// shell the values exactly. Inside the quotes a "'" is written '"'"' and,
// in the csh forms, "!" as \! (csh expands history even there).
//
// Two things no quoting of the plain forms carries, so the printers treat
// them apart and say so on the error stream:
//  - a name that is not made of letters, digits and "_" is not printed;
//  - in the csh forms a value holding a newline: csh's command substitution
//    breaks its output at every newline, so no text of those forms brings
//    one back. The line becomes
//      if ($?tcsh) eval 'setenv NAME $'"'"'...'"'"'';
//    which tcsh reads back exactly ($'...' with \n, \\, \041 and \047) and
//    /bin/csh, which has no such quoting, skips.
// And two limits of /bin/csh: a line of command substitution output longer
// than about 4 KB makes it drop all of them, so a csh line that would come
// near that is written as pieces built up in the shell variables _vyenv and
// _vypart (unset at the end); a value longer than 8000 bytes, more than any
// word csh holds, is for tcsh only as a newline is.
//
// One fault of tcsh shapes the csh forms too: it loses bytes of command
// substitution output after a 4096-byte block when a byte of 0x80 or above
// sits in the block's last bytes, which shortens values or knocks the
// quoting out of step so that the rest of a value runs as a command. So no
// such byte is written in the last 32 bytes before a multiple of 4096 of
// the writer's offset (OutputWriter keeps those offsets in line with
// tcsh's blocks): a value that would put one there is written in pieces,
// the piece ending before it, and blanks between two commands fill up to
// the boundary where the next piece has to begin. The sh forms are written
// as they are: sh, dash and bash read any bytes back.

// The value's text with the quoting above; csh non-zero for the csh rules.
void quoteValue(OutputWriter &out, String const &value, int csh);

void printSh(OutputWriter &out, VyVar const &var);
void printShExport(OutputWriter &out, VyVar const &var);
void printCsh(OutputWriter &out, VyVar const &var);
void printCshExport(OutputWriter &out, VyVar const &var);

typedef void (*Printer)(OutputWriter &out, VyVar const &var);

// The sort order of the output: 0 for one shared name body, else the plain
// byte comparison of the names.
int compareByName(VyVar const *const &a, VyVar const *const &b);

// Every variable of the environment through the printer, sorted by name;
// 0. When the current handler holds any message, of any severity, nothing
// is printed: its messages go to the error stream and the answer is -1,
// as a shell must not take a list from a start-up that went wrong.
int printEnvironment(OutputWriter &out, VyEnvironment const &environment, Printer printer);
