#pragma once

// Scratch files that a terminating signal must not leave behind. A file
// held here is removed when SIGINT, SIGTERM or SIGHUP ends the process,
// which then ends as the signal ends it (the default action, the signal
// raised again), so that a shell sees the usual status.
//
// The handlers are installed when the first file is held, each only where
// the signal's action is still the default: an ignored signal stays
// ignored (a run under nohup keeps running), and a handler of the
// program's own stays its own. The names sit in a fixed table that the
// handler only reads and unlinks, the two things a signal handler may
// safely do here; nothing is allocated for it.
namespace win {

// Files held at one time, and the longest path (bytes, Linux form).
constexpr int SCRATCH_FILES = 16;
constexpr int SCRATCH_PATH = 4096;

// 0, or -1 with errno (ENAMETOOLONG, ENOSPC when the table is full): the
// file then still exists but is not removed on a signal.
int _holdScratchFile(char const *path);
// The name is no longer removed on a signal: its file was removed, or it
// has been moved into its place. A name not held is no failure.
void _releaseScratchFile(char const *path);

}  // namespace win
