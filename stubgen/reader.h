#pragma once

#include <string>

#include "stubgen/description.h"

namespace stubgen {

class Diagnostics;

// Reads one description (stubgen/README.md) into its model. Every line it
// cannot take is reported as file:line and skipped, so that one run lists
// all of a file's faults; the answer is false when any was reported, and
// the model then holds what could be read.
class Reader {
public:
    explicit Reader(Diagnostics &diag) : diag_(diag) {}
    Reader(Reader const &) = delete;
    Reader &operator=(Reader const &) = delete;

    bool read(std::string const &file, std::string const &text, Description &out);

private:
    void line(std::string const &keyword, std::string const &rest);
    void classLine(std::string const &rest);
    void methodLine(std::string const &rest);
    void memberLine(std::string const &rest);
    void typeLine(std::string const &keyword, std::string const &rest);
    void readEnumerators(TypeDecl &d, std::string const &list);
    ClassDesc *current(std::string const &keyword);
    void fail(std::string const &message);

    Diagnostics &diag_;  // borrowed
    Description *out_ = nullptr;
    std::string file_;
    int line_ = 0;
    int order_ = 0;
    int errors_ = 0;
};

}  // namespace stubgen
