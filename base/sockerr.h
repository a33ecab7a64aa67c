#pragma once

// The text of a Windows Sockets error code (10004 ... 11004) from the
// foundation library's own table, or null when the table has none; the
// system's message texts cover the rest. The texts are static and are
// reported to users exactly as they stand, old spellings included.
char const *socketErrorText(int code);
