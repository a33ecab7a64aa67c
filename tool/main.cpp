#include <cstdio>
#include <cstdlib>

#include "base/clist.h"
#include "base/exchandler.h"
#include "base/message.h"
#include "base/messenger.h"
#include "environ/ubenv.h"
#include "environ/vyenv.h"
#include "tool/envargs.h"
#include "tool/getopt.h"
#include "tool/printers.h"

namespace {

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

int byName(VyVar const *a, VyVar const *b) {
    VyVar *left = const_cast<VyVar *>(a);
    VyVar *right = const_cast<VyVar *>(b);
    return compareByName(left, right);
}

}  // namespace

int main(int argc, char **argv) {
    ToolMessenger messenger;
    ExceptionHandler *handler = new ExceptionHandler;
    ExceptionHandler::setInstance(handler);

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
            std::exit(1);
        }
    }

    if (useOrb) {
        // Customization files come through the ORB client and the client
        // context, which this build does not have yet.
        std::fprintf(stderr, "vyenv: -u is not available yet: this build has no ORB client\n");
        delete handler;
        return -1;
    }

    void (*printer)(VyVar const &) = csh ? (exported ? printCshExport : printCsh)
                                         : (exported ? printShExport : printSh);

    VyEnvironment *environment = VyUBEnvironment::instance();
    VyEnvIter iter(*environment);
    if (handler->count() > 0) {
        handler->print();
        delete handler;
        return -1;
    }

    CList<VyVar> list;
    for (VyVar *var = iter.first(); var; var = iter.next()) list.append(var);
    list.sort(&byName);
    for (unsigned i = 0; i < list.count(); ++i) printer(*list.at(static_cast<int>(i)));
    std::fflush(stdout);

    delete handler;
    return 0;
}
