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

// Reads and checks the sources; DUMP then writes the primary ones to out
// (nothing when a check failed). Complaints go to err as file:line. The
// answer is the exit status: 0, or 1 after any complaint.
int process(std::vector<Source> const &sources, Mode mode, std::ostream &out, std::ostream &err);

// The command line, without the program name:
//   vy_stubgen --check [-I DIR]... FILE.cls...
//   vy_stubgen --dump  [-I DIR]... FILE.cls...
//   vy_stubgen -o DIR [--prefix PATH] [-I DIR]... FILE.cls...
// -I reads every .cls file of the folder as a source that is not primary,
// so that a description's bases are found without naming their files.
// Reads and checks the sources, then writes the code of the primary ones
// into the folder (stubgen/emit.h); a run with any fault writes nothing of
// the faulty descriptions. The exit status, as process answers it.
int emit(std::vector<Source> const &sources, std::string const &folder, std::string const &prefix,
         std::ostream &err);

int run(std::vector<std::string> const &args, std::ostream &out, std::ostream &err);

}  // namespace stubgen
