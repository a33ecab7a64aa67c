#pragma once

// The common public-domain getopt, as the tool's command line expects it:
// letters may be grouped (-ce), "--" ends the options and is consumed, the
// first argument that is not an option ("-" alone included) ends them and
// is not. A letter outside the option string answers '?' after
// "<argv[0]>: illegal option -- <letter>\n" on the error stream. Arguments
// are never reordered. Option arguments (":" in the string) are taken from
// the rest of the word or the next word, as the original form does.
class OptionScanner {
public:
    OptionScanner() : index_(1), position_(1), option_(0), argument_(nullptr) {}

    // The next option letter, or -1 when the options have ended.
    int next(int argc, char *const *argv, char const *options);

    // The argument index at which the scan stands.
    int index() const { return index_; }
    // The last letter looked at, and the argument of an option that takes one.
    int option() const { return option_; }
    char const *argument() const { return argument_; }

private:
    int index_;
    int position_;
    int option_;
    char const *argument_;
};
