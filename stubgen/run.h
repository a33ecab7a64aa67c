#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace stubgen {

// One description's text and the name its messages carry. A source that is
// not primary came from the search path: it lends its classes as bases and
// its types to their heirs, and is checked, but not dumped or generated.
struct Source {
    Source() {}
    Source(std::string f, std::string t, bool p = true) : file(std::move(f)), text(std::move(t)), primary(p) {}

    std::string file;
    std::string text;
    bool primary = true;
    // The model pattern's layout of its files (Description::folder, include).
    std::string folder;
    std::string include;
};

enum class Mode { CHECK, DUMP };

// Reads and checks the sources, which may name classes described elsewhere
// with a `handle` line; DUMP then writes the primary ones to out (nothing
// when a check failed). Complaints go to err as file:line. The
// answer is the exit status: 0, or 1 after any complaint.
int process(std::vector<Source> const &sources, Mode mode, std::ostream &out, std::ostream &err);

// Reads and checks the sources as a run to be generated (only handles of
// its own classes), then writes the code of the primary ones into the
// folder (stubgen/emit.h); a run with any fault writes nothing. The exit
// status, as process answers it.
int emit(std::vector<Source> const &sources, std::string const &folder, std::string const &prefix,
         std::ostream &err);

// The command line, without the program name (the usage text in run.cpp
// says the same):
//   vy_stubgen --check [-I DIR[=PATH]]... FILE.cls...
//   vy_stubgen --dump  [-I DIR[=PATH]]... FILE.cls...
//   vy_stubgen -o DIR [--prefix PATH] [--root DIR] [-I DIR[=PATH]]... FILE.cls...
// -I reads every .cls file of the folder as a source that is not primary,
// so that a description's bases are found without naming their files;
// with =PATH the generated code includes their headers as PATH/stem.h.
// --prefix is DIR as the generated code includes it (its last name unless
// given); --root keeps each description's folder below DIR below the
// output folder (the model's layout). -h and --help print the usage and
// answer 0; a bad command line prints it to err and answers 1.
int run(std::vector<std::string> const &args, std::ostream &out, std::ostream &err);

}  // namespace stubgen
