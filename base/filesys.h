#pragma once

#include "base/clist.h"
#include "base/pathname.h"
#include "base/string.h"

#include <cstdio>
#include <functional>

// The file-system operations of the foundation library. Each answers 0 on
// success and -1 on failure unless said otherwise. A failure is "reported"
// (the last system error, then the numbered ERROR message with its paths)
// or "raised" (the numbered message alone) on the current ExceptionHandler;
// FS_MSG_* in base/msgids.h. Nothing here ends the program.
//
// As on the original platform, a move never replaces an existing target
// and a read-only file or directory is removed only with force.

// Creates or empties the file. 11018 on open, 11021 on close, reported.
int createFile(PathName const &path);
// Access and modification times to now; 11034 reported.
int touchFile(PathName const &path);
// A new empty file under a fresh temporary name in the system's temporary
// folder, created exclusively (no name another process planted is
// followed); its path, or an empty PathName (11018 reported). It is held
// for removal should SIGINT, SIGTERM or SIGHUP end the process
// (platform/scratch.h) until removeFile removes it, and the descriptor of
// its creation is kept open till then: writeInPlace and copyFile write a
// file that nothing has been written into yet through that descriptor
// (nothing is replaced, so nothing is flushed), and readTextFile reads it
// through it, so its name is never opened again.
PathName makeTempFile();
// 1 when the path is such a scratch file that nothing has been written
// into yet, else 0: writeInPlace writes it through that descriptor,
// whatever the name leads to now, so no test of the name says anything
// about the write.
int isFreshScratchFile(PathName const &path);

// A file written beside its target and then put in its place, so that a
// failure half-way leaves the target as it was. The new file is created
// exclusively next to the target (a fresh name with the prefix, at most 5
// characters; a name that exists in any form, a planted link included, is
// passed over), and is written only through the descriptor of that
// creation: `write` gets the stream over it (binary) and the file's path,
// writes, closes the stream, and answers 0 when every byte went and the
// close succeeded, else -1 with its reasons reported. Then, with keepMode,
// the file takes the permission bits of the existing target (else it
// keeps what a plain create gives under the umask) and replaces the
// target in one step (a link as a link). A file no longer the one written
// (another process swapped the name) is not put in place: ERROR 10203.
//
// A target whose folder cannot be written but which can itself be
// written is written in place the way the original system wrote every
// download: the file is made in the temporary folder and, once complete,
// copied into the target, which keeps its own mode and links; a copy that
// fails there leaves the target cut.
//
// 0, or -1 with the target as it was (but for that copy) and the new file
// removed. A creation, mode or replacement that fails reports the system
// error and `message` with the path concerned; the copy reports 11019 or
// 11020, 11021, then `message`. Till it is gone or in place the new file
// is held for removal on a terminating signal.
//
// A target that is a scratch file of makeTempFile not yet written is
// nobody's to lose: `write` gets a stream over the descriptor of its
// creation and the target's path, and a failure leaves in it what was
// written (its maker removes it).
int writeInPlace(PathName const &target, char const *prefix, int keepMode, int message,
                 std::function<int(FILE *, PathName const &)> const &write);
// The source copied in place of the target through writeInPlace (prefix
// "copy", 11018 as its message); 11017, 11019 and 11020 as they arise.
int copyFileInPlace(PathName const &from, PathName const &to, int keepMode);

// One directory; 11022 reported.
int makeDirectory(Location const &dir);
// The directory and every missing parent; 11022 raised after the messages
// of the step that failed (11023 when a parent is not writable).
int makeDirectoryPath(Location const &dir);

// The permission bits of an existing path; -1 when the status cannot be
// read, 11014 (directory) or 11013 (file) raised when it is missing.
int fileMode(Location const &dir);
int fileMode(PathName const &path);
// 11016 reported.
int changeMode(Location const &dir, int mode);
int changeMode(PathName const &path, int mode);
// Owner write off and owner read on; owner read and write on.
int makeReadOnly(Location const &dir);
int makeReadOnly(PathName const &path);
int makeWritable(Location const &dir);
int makeWritable(PathName const &path);

// Copies the bytes; 11017 to 11021 as they arise, then 11029 raised. A
// partly written target stays. A copy onto the source itself is refused
// (11029 raised) before anything is opened, as opening the target would
// empty the source.
int copyFile(PathName const &from, PathName const &to);
// Into the directory under the same file name.
int copyFile(PathName const &from, Location const &toDir);
// Renames; an existing target stays and the move fails. 11028 / 11025
// reported.
int moveFile(PathName const &from, PathName const &to);
int moveDirectory(Location const &from, Location const &to);

// Removal with three flags: a missing path is no failure with
// ignoreMissing; no failure is reported with ignoreErrors; force makes the
// path writable first (a symbolic link is never changed: its target may lie
// anywhere). 11027 (file) and 11024 (directory) reported. A file held for
// removal on a signal is held no longer once removed.
int removeFile(PathName const &path, int ignoreMissing = 0, int ignoreErrors = 0, int force = 0);
int removeDirectory(Location const &dir, int ignoreMissing = 0, int ignoreErrors = 0, int force = 0);
// The directory with everything below it. A symbolic link inside is removed
// as a link, never walked into. 11026 reported when the directory cannot
// be read (a missing one too: ignore-missing applies to the removals of the
// walk, not to opening the tree), 11015 for an entry whose status cannot be
// read, then the messages of the removal that failed; a failure stops the
// walk. With ignore-errors the answer is 0 and an entry whose status cannot
// be read is passed over, the rest still removed. Entries removed stay
// removed.
int removeTree(Location const &dir, int ignoreMissing = 0, int ignoreErrors = 0, int force = 0);

// A file opened for reading from its start, as text: a scratch file of
// this process (makeTempFile) through the descriptor of its creation, so
// that a name another process swapped meanwhile is not followed; any
// other file by its name. Null when it cannot be opened (nothing
// reported); the caller closes the stream.
FILE *openForReading(PathName const &path);
// Empties text and appends the whole file, read as text: a CR before a LF
// is dropped, as the customization reader drops it. 11017 reported on
// open; 11019 reported on a read error, with the text read so far kept.
// A file is held in memory whole, so its size and its lines are bounded
// far above any real text file's (a device or a hostile file is not
// read to the end): past TEXT_FILE_LIMIT bytes ERROR 10205 (path, limit),
// past TEXT_LINE_LIMIT in one line ERROR 10206 (line, path, limit); the
// text is then empty. Reading from a pipe is allowed.
long const TEXT_FILE_LIMIT = 16L << 20;
long const TEXT_LINE_LIMIT = 1L << 20;
int readTextFile(PathName const &path, String &text);
// Writes the text, emptying the file first. 11018 reported on open; on a
// failed write the system error and 11020; on a failed close the system
// error, 11021 and 11020.
int writeTextFile(PathName const &path, String const &text);

// 1 when the path exists, 0 when not; -1 with the system error added when
// the test fails for another reason.
int fileExists(String const &path);
// The owner's account name in lower case; empty when the status cannot be
// read, and with 11013 raised when the path is missing.
String fileOwner(String const &path);
// Replaces the list's strings (deleting the old ones) by the names in the
// directory without "." and ".."; sorted by plain byte comparison when
// sort is not 0. 11026 raised when it cannot be read, the list left alone.
int listDirectory(Location const &dir, CList<String> &names, int sort = 0);
