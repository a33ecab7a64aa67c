#pragma once

#include "base/string.h"

// Compact text form of a block of bytes: letters, digits, "_" and ".",
// a length prefix, then four characters for every three bytes (the last
// group zero-padded, no padding characters). Object identities travel in
// this form, so the alphabet and the prefix rules are part of the protocol.

// The text of count bytes of data; a count of 0 (or below) gives "A".
String binaryToText(void const *data, int count);

// Decodes text into buffer, which holds capacity bytes. 0 on success, with
// exactly the announced number of bytes written; -1, with the buffer
// untouched, when the length prefix is malformed, cut short, nested too
// deeply or too large for an int, when the text is shorter than the prefix
// announces, or when the count exceeds the capacity.
int textToBinary(String const &text, void *buffer, int capacity);

// Writes the length prefix of count at out (no terminating NUL) and
// returns the position after it. The longest prefix of an int is 16 bytes.
char *encodeLength(int count, char *out);

// Reads a length prefix; returns the position after it and stores the
// count, or returns null (count untouched) when a character of the prefix
// is not in the alphabet, the text ends inside it, it nests too deeply or
// its value does not fit an int.
char const *decodeLength(char const *text, int *count);
