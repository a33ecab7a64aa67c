/*
 * Walks the command line one letter per call, keeping its place between calls: index_ is the word,
 * position_ the letter in it, and position_ 1 means a word is about to begin. With -ce as the
 * first word, one call answers c and leaves position_ at 2; the next answers e and moves to word
 * 2.
 */
#include "tool/getopt.h"

#include <cstdio>
#include <cstring>

namespace {

void complain(char const *program, char const *text, int letter) {
    std::fprintf(stderr, "%s%s%c\n", program ? program : "", text, letter);
}

}  // namespace

int OptionScanner::next(int argc, char *const *argv, char const *options) {
    if (position_ == 1) {
        if (index_ >= argc || argv[index_][0] != '-' || argv[index_][1] == '\0') return -1;
        if (std::strcmp(argv[index_], "--") == 0) {
            ++index_;
            return -1;
        }
    }
    // Unsigned, so that a byte of 0x80 or above cannot come out as -1, the end mark.
    int letter = static_cast<unsigned char>(argv[index_][position_]);
    option_ = letter;
    char const *entry = letter == ':' ? nullptr : std::strchr(options, letter);
    if (!entry) {
        complain(argv[0], ": illegal option -- ", letter);
        if (argv[index_][++position_] == '\0') {
            ++index_;
            position_ = 1;
        }
        return '?';
    }
    if (entry[1] == ':') {
        // For "o:", -ofile gives "file", while a bare -o takes the next word, even one starting
        // with "-".
        if (argv[index_][position_ + 1] != '\0') {
            argument_ = &argv[index_++][position_ + 1];
        } else if (++index_ >= argc) {
            complain(argv[0], ": option requires an argument -- ", letter);
            position_ = 1;
            return '?';
        } else {
            argument_ = argv[index_++];
        }
        position_ = 1;
    } else {
        if (argv[index_][++position_] == '\0') {
            position_ = 1;
            ++index_;
        }
        argument_ = nullptr;
    }
    return letter;
}
