#pragma once

#include <cstdint>
#include <cstdio>

// One record of the process log: a header of four 32-bit words and the text.
class Trace_Record {
public:
    enum { HEADER_SIZE = 16, TEXT_SIZE = 2048 };

    Trace_Record(int type, long time, int processId);

    // end: the position after the text's terminating zero. The length is
    // the header and the text with its zero, rounded up to a multiple of 8.
    void setLength(char const *end);
    // Verbose: one "%s@%s@%d@%d@%s" line (time as ctime text from its fifth
    // character, 20 characters; host; process id; type; text) with no line
    // end of its own. Otherwise the text as it is.
    void print(char const *host, int verbose, FILE *stream) const;

    char *text() { return text_; }
    char const *text() const { return text_; }
    int type() const { return type_; }
    int length() const { return length_; }
    int32_t time() const { return time_; }
    int processId() const { return processId_; }

private:
    int32_t type_;
    int32_t length_;
    int32_t time_;
    int32_t processId_;
    char text_[TEXT_SIZE];
};

// The process log: opened by ORB_init, written to the error stream.
class Trace_Log {
public:
    enum { PRINT = 1, VERBOSE = 4 };

    // Keeps the pointer (not the text) of the program name and the process
    // id; option bit 2 adds PRINT, bit 4 adds VERBOSE; nothing is cleared.
    // Always 0.
    static int open(char const *programName, int options);
    // A printf-like format with directives of its own: %P process id,
    // %S "signal %d" of an int, %a an int exit code (the process ends after
    // the record), %n the program name, %p a text and errno's text,
    // %r a function to call, %t the thread number; "%%" stays "%%". The text
    // is cut at the record's size. -1 when the format cannot be copied
    // (nothing written), else 0.
    static int log(int type, char const *format, ...);

    static char const *programName();
    static unsigned options();
    static int processId();
    // Back to the state before open (for tests).
    static void reset();
};
