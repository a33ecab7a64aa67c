/*
 * Holds the steps both programs share: set up the run, scan the command line, print the variables,
 * finish the output. A step that fails answers non-zero with its reason already on the error
 * stream, so a caller only has to stop there.
 */
#include "tool/command.h"

#include "base/message.h"
#include "environ/envargs.h"
#include "environ/ubenv.h"
#include "tool/getopt.h"
#include "tool/writer.h"

#include <csignal>
#include <cstdio>
#include <cstring>

void ToolMessenger::message(Message const &msg) { std::fprintf(stderr, "%s\n", msg.text().chars()); }

ToolRun::ToolRun() {
#ifdef SIGPIPE
    // With the signal ignored, a write to a closed pipe fails with EPIPE, which the writer keeps
    // for finishToolOutput.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    ExceptionHandler::setInstance(&handler_);
}

int ToolRun::scan(int &argc, char **argv, ToolOptions &options) {
    // This comes first because it changes argc and argv in place, and the scanner must see only
    // what remains.
    applyEnvironmentArguments(argc, argv);
    return scanToolOptions(argc, argv, options);
}

namespace {

void usage() {
    std::fprintf(stderr, "Usage: %s [-h|[[-c] [-e] [-u]]]\n", "vyenv");
    std::fprintf(stderr, "\tprints Vy variables in sh format; options:\n");
    std::fprintf(stderr, "\t-e: also export Vy variables\n");
    std::fprintf(stderr, "\t-c: csh format\n");
    std::fprintf(stderr, "\t-h: prints this message\n");
    std::fprintf(stderr, "\t-u: open ORB and use customization files\n");
}

}  // namespace

int scanToolOptions(int argc, char **argv, ToolOptions &options) {
    int csh = 0, exported = 0;
    OptionScanner scanner;
    for (int letter; (letter = scanner.next(argc, argv, "echu")) != -1;) {
        switch (letter) {
        case 'c': csh = 1; break;
        case 'e': exported = 1; break;
        case 'u': options.useOrb = 1; break;
        default:
            usage();
            return 1;
        }
    }
    // Letters only set flags, so order and repeats do not matter: -ce and -ec both pick
    // printCshExport.
    options.printer = csh ? (exported ? printCshExport : printCsh) : (exported ? printShExport : printSh);
    return 0;
}

int printToolEnvironment(OutputWriter &out, Printer printer) {
    // instance() runs before printEnvironment looks at the handler, so messages raised by that
    // call still stop the list.
    return printEnvironment(out, *VyUBEnvironment::instance(), printer) != 0 ? -1 : 0;
}

int finishToolOutput(OutputWriter &out) {
    if (out.flush() == 0) return 0;
    std::fprintf(stderr, "vyenv: writing the output failed: %s; it is incomplete\n", std::strerror(out.error()));
    return -1;
}
