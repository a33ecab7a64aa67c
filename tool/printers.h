#pragma once

#include "base/string.h"

class VyVar;

// The output lines of the tool on standard output, one per variable:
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

// The value's text with the quoting above; csh non-zero for the csh rules.
void quoteValue(String const &value, int csh);

void printSh(VyVar const &var);
void printShExport(VyVar const &var);
void printCsh(VyVar const &var);
void printCshExport(VyVar const &var);

// The sort order of the output: 0 for one shared name body, else the plain
// byte comparison of the names.
int compareByName(VyVar *const &a, VyVar *const &b);
