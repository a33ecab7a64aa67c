#pragma once

// The one report the socket layer's constructors make: "text: reason\n" on
// the error stream, in the manner of the C library's perror. The reason is
// the text of the last Windows Sockets error (that is where a failed socket
// call leaves its code, not in errno), else the runtime library's text for
// errno.
void sockPerror(char const *text);
