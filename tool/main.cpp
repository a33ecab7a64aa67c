#include <csignal>
#include <cstdio>
#include <cstring>

#include "base/exchandler.h"
#include "base/message.h"
#include "base/messenger.h"
#include "client/clientcont.h"
#include "environ/envargs.h"
#include "environ/ubenv.h"
#include "ipc/session.h"
#include "orb/orbinit.h"
#include "tool/getopt.h"
#include "tool/printers.h"
#include "tool/writer.h"

namespace {

// Ends Windows Sockets after main returns, and only when -u started them.
WinsockSession winsock;

// Standard output carries assignment lines only, for a shell to eval: a
// message the default messenger would print there goes to the error stream.
class ToolMessenger : public Messenger {
public:
    void message(Message const &msg) override {
        std::fprintf(stderr, "%s\n", msg.text().chars());
    }
};

void usage() {
    std::fprintf(stderr, "Usage: %s [-h|[[-c] [-e] [-u]]]\n", "vyenv");
    std::fprintf(stderr, "\tprints Vy variables in sh format; options:\n");
    std::fprintf(stderr, "\t-e: also export Vy variables\n");
    std::fprintf(stderr, "\t-c: csh format\n");
    std::fprintf(stderr, "\t-h: prints this message\n");
    std::fprintf(stderr, "\t-u: open ORB and use customization files\n");
}

}  // namespace

int main(int argc, char **argv) {
#ifdef SIGPIPE
    // A reader that went away is a write error like any other, reported
    // below, not a silent death by signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    ToolMessenger messenger;
    ExceptionHandler handler;
    ExceptionHandler::setInstance(&handler);

    applyEnvironmentArguments(argc, argv);

    int csh = 0, exported = 0, useOrb = 0;
    OptionScanner scanner;
    for (int letter; (letter = scanner.next(argc, argv, "echu")) != -1;) {
        switch (letter) {
        case 'c': csh = 1; break;
        case 'e': exported = 1; break;
        case 'u': useOrb = 1; break;
        default:
            usage();
            return 1;
        }
    }

    if (useOrb) {
        if (winsock.startup() == -1) {
            std::fprintf(stderr, "Error initializing winsock\n");
            handler.print();
            return -1;
        }
        if (ORB_init(argc, argv) == -1) {
            handler.print();
            return -1;
        }
        // Only its effects count: the context's environment is the singleton
        // now, and whatever failed on the way is a message in the handler,
        // which keeps the list below from being printed.
        ClientContext::instance();
    }

    Printer printer = csh ? (exported ? printCshExport : printCsh) : (exported ? printShExport : printSh);

    DescriptorWriter out(1);
    // A run that collected messages leaves the ORB as it is: the process
    // ends at once.
    if (printEnvironment(out, *VyUBEnvironment::instance(), printer) != 0) return -1;
    if (useOrb) ORB_close();
    // A shell evals whatever arrived: a cut list must not end as a success.
    if (out.flush() != 0) {
        std::fprintf(stderr, "vyenv: writing the output failed: %s; it is incomplete\n", std::strerror(out.error()));
        return -1;
    }
    return 0;
}
