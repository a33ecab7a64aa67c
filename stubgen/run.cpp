/*
 * Turns a command line into one pass of reading, checking and output. run gathers the sources, the
 * named files first and then those found in the -I folders, and hands them to emit or process only
 * when all could be read. Both parse the sources with readAll, index the resulting descriptions
 * and check them before they write any output. Faults in the sources do not stop the work at once:
 * they are counted in a Diagnostics object, and a count above zero ends the stage with exit status
 * 1.
 */
#include "stubgen/run.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "stubgen/check.h"
#include "stubgen/diagnostics.h"
#include "stubgen/dump.h"
#include "stubgen/emit.h"
#include "stubgen/index.h"
#include "stubgen/reader.h"
#include "stubgen/readfile.h"

namespace stubgen {
namespace {

namespace fs = std::filesystem;

char const USAGE[] =
    "usage: vy_stubgen (--check | --dump | -o DIR [--prefix PATH] [--root DIR]) [-I DIR[=PATH]]... FILE.cls...\n"
    "  --check        read and check the descriptions\n"
    "  --dump         check, then print their model in a normalised form\n"
    "  -o DIR         check, then write the generated code into DIR\n"
    "  --prefix PATH  DIR as the generated code includes it (\"orb\" for \"orb/broker.h\");\n"
    "                 the last name of DIR unless given\n"
    "  --root DIR     model: each description's folder below DIR is kept below the output folder\n"
    "                 (model/levels/config.cls with --root model gives DIR/levels/config.h)\n"
    "  -I DIR         read the .cls files of DIR as well, for bases and their types\n"
    "  -I DIR=PATH    the same; the generated code includes their headers as PATH/stem.h\n";

// The key that tells whether two paths name one file: "./a.cls" and "a.cls" give the same text. A
// path that cannot be resolved stands for itself, so two spellings of it count as two files.
std::string sameFile(std::string const &path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

// "orb" of "build/orb" and of "build/orb/".
std::string lastName(std::string const &folder) {
    fs::path p = fs::path(folder).lexically_normal();
    // A trailing slash survives lexically_normal and leaves the last name empty; the step up turns
    // "build/orb/" into "build/orb".
    if (p.filename().empty())
        p = p.parent_path();
    return p.filename().string();
}

// Every source read into the run; the complaints go to diag.
void readAll(std::vector<Source> const &sources, Diagnostics &diag, std::vector<Description> &run) {
    Reader reader(diag);
    for (Source const &s : sources) {
        Description d;
        // The answer is dropped because the faults are already in diag, whose count the callers
        // look at. A faulty description still joins the run, so the checks see what could be read
        // of it.
        reader.read(s.file, s.text, d);
        d.primary = s.primary;
        d.folder = s.folder;
        d.include = s.include;
        run.push_back(std::move(d));
    }
}

}  // namespace

int process(std::vector<Source> const &sources, Mode mode, std::ostream &out, std::ostream &err) {
    Diagnostics diag(err);
    std::vector<Description> run;
    readAll(sources, diag, run);
    RunIndex const index(run);  // once the run is complete: it points into it
    // checkRun stands first so that it runs even after reading faults, and one run shows both
    // kinds. The count catches what the reader reported, which the answer of checkRun need not
    // cover.
    if (!checkRun(index, Handles::DECLARED, diag) || diag.count() != 0)
        return 1;
    if (mode == Mode::DUMP)
        for (Description const &d : run)
            if (d.primary)
                dump(d, out);
    return 0;
}

int emit(std::vector<Source> const &sources, std::string const &folder, std::string const &prefix,
         std::ostream &err) {
    Diagnostics diag(err);
    std::vector<Description> run;
    readAll(sources, diag, run);
    RunIndex const index(run);  // once the run is complete: it points into it
    if (!checkRun(index, Handles::OF_THE_RUN, diag) || diag.count() != 0)
        return 1;  // nothing is written from a run that is not sound
    return emitRun(index, folder, prefix, diag) ? 0 : 1;
}

int run(std::vector<std::string> const &args, std::ostream &out, std::ostream &err) {
    // Wider than Mode: EMIT goes to emit and not to process, and NONE tells that no mode was
    // given.
    enum { NONE, CHECK, DUMP, EMIT } mode = NONE;
    std::string folder;
    std::string prefix;
    bool prefixGiven = false;
    std::string root;
    bool rootGiven = false;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string const &a = args[i];
        if (a == "-h" || a == "--help") {
            out << USAGE;
            return 0;
        }
        if (a == "--check" || a == "--dump" || a == "-o") {
            if (mode != NONE) {
                err << "vy_stubgen: give one of --check, --dump and -o\n" << USAGE;
                return 1;
            }
            mode = a == "--check" ? CHECK : a == "--dump" ? DUMP : EMIT;
            if (mode == EMIT) {
                // The value is the next argument as it stands, even one that begins with a dash.
                // Stepping i here keeps the loop from taking it for a file.
                if (++i == args.size() || args[i].empty()) {
                    err << "vy_stubgen: -o needs a folder\n" << USAGE;
                    return 1;
                }
                folder = args[i];
            }
        } else if (a == "--prefix") {
            // An empty path is accepted here, unlike the folders of -o and --root: headers are
            // then included by their bare name. prefixGiven tells that case from an option left
            // out.
            if (++i == args.size()) {
                err << "vy_stubgen: --prefix needs a path\n" << USAGE;
                return 1;
            }
            prefix = args[i];
            prefixGiven = true;
        } else if (a == "--root") {
            if (++i == args.size() || args[i].empty()) {
                err << "vy_stubgen: --root needs a folder\n" << USAGE;
                return 1;
            }
            root = args[i];
            rootGiven = true;
        } else if (a == "-I") {
            if (++i == args.size()) {
                err << "vy_stubgen: -I needs a folder\n" << USAGE;
                return 1;
            }
            folders.push_back(args[i]);
        } else if (a.size() > 2 && a.compare(0, 2, "-I") == 0) {
            // The joined form: "-Imodel=orb" gives "model=orb", which is split when the folders
            // are listed.
            folders.push_back(a.substr(2));
        } else if (!a.empty() && a[0] == '-') {
            err << "vy_stubgen: unknown option " << a << '\n' << USAGE;
            return 1;
        } else {
            files.push_back(a);
        }
    }
    if (mode == NONE || files.empty()) {
        err << USAGE;
        return 1;
    }
    if ((prefixGiven || rootGiven) && mode != EMIT) {
        err << "vy_stubgen: " << (prefixGiven ? "--prefix" : "--root") << " goes with -o\n" << USAGE;
        return 1;
    }
    if (mode == EMIT && !prefixGiven)
        prefix = lastName(folder);
    // Counts only files and folders that cannot be used; emit and process each start a count of
    // their own.
    Diagnostics diag(err);
    std::vector<Source> sources;
    std::vector<std::string> named;
    for (std::string const &f : files) {
        Source s;
        s.file = f;
        std::string why;
        if (!readFile(f, s.text, why)) {
            diag.error(f, 0, "cannot be read: " + why);
            continue;
        }
        if (rootGiven) {
            // The description's folder below the root, kept below the output.
            std::error_code ec;
            // A bare "config.cls" has an empty parent path, so "." takes its place and relative
            // has a folder to start from.
            fs::path rel = fs::relative(fs::path(f).parent_path().empty() ? fs::path(".") : fs::path(f).parent_path(),
                                        root, ec);
            // With --root model and prefix "orb", model/levels/config.cls gives sub "levels" and
            // include "orb/levels"; model/config.cls gives ".", which is cleared so that include
            // is just "orb". An error becomes ".." and is refused like a file outside the root.
            std::string sub = ec ? std::string("..") : rel.lexically_normal().generic_string();
            if (sub == ".")
                sub.clear();
            // The slash in the comparison lets a folder named "..old" pass, since it merely begins
            // with two dots.
            if (sub == ".." || sub.compare(0, 3, "../") == 0) {
                diag.error(f, 0, "is not below the root " + root);
                continue;
            }
            s.folder = sub;
            s.include = sub.empty() ? prefix : prefix.empty() ? sub : prefix + "/" + sub;
        }
        // Noted so that an -I folder holding the same file does not add it a second time as a
        // source that is not primary.
        named.push_back(sameFile(f));
        sources.push_back(std::move(s));
    }
    for (std::string dir : folders) {
        std::string include;
        // The first '=' splits: "model=orb" gives the folder "model" and the include path "orb".
        // Without one, include stays empty.
        std::size_t equals = dir.find('=');
        if (equals != std::string::npos) {
            include = dir.substr(equals + 1);
            dir = dir.substr(0, equals);
        }
        std::error_code ec;
        fs::directory_iterator it(dir, ec), end;
        if (ec) {
            diag.error(dir, 0, "cannot list the folder: " + ec.message());
            continue;
        }
        std::vector<std::string> found;
        // A failed increment sets ec and turns the iterator into the end, so the loop stops and
        // the fault is reported after it. What was found until then is still read, for its own
        // complaints.
        for (; it != end; it.increment(ec)) {
            if (ec)
                break;
            fs::path p = it->path();
            if (p.extension() == ".cls" && it->is_regular_file(ec))
                found.push_back(p.string());
        }
        if (ec)
            diag.error(dir, 0, "cannot list the folder: " + ec.message());
        std::sort(found.begin(), found.end());  // one order on every file system
        for (std::string const &f : found) {
            std::string canonical = sameFile(f);
            if (std::find(named.begin(), named.end(), canonical) != named.end())
                continue;
            Source s;
            s.file = f;
            s.primary = false;
            s.include = include;
            std::string why;
            if (!readFile(f, s.text, why)) {
                diag.error(f, 0, "cannot be read: " + why);
                continue;
            }
            // A later folder that lists the same file then skips it.
            named.push_back(canonical);
            sources.push_back(std::move(s));
        }
    }
    // An incomplete set of sources goes no further: a base in an unreadable file would only bring
    // follow-on complaints.
    if (diag.count() > 0)
        return 1;
    if (mode == EMIT)
        return emit(sources, folder, prefix, err);
    return process(sources, mode == DUMP ? Mode::DUMP : Mode::CHECK, out, err);
}

}  // namespace stubgen
