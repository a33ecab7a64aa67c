// vyenvu, the companion of vyenv installed beside it: the whole tool, the
// ORB, the repository model and the client included. vyenv hands it every
// run that asks for -u, with the same arguments and environment; run by
// itself it answers as vyenv does.

#include <cstdio>

#include "client/clientcont.h"
#include "ipc/session.h"
#include "orb/orbinit.h"
#include "platform/heap.h"
#include "tool/command.h"
#include "tool/writer.h"

namespace {

// Ends Windows Sockets after main returns, and only when -u started them.
WinsockSession winsock;

}  // namespace

int main(int argc, char **argv) {
    platform::mapLargeBlocksApart();
    ToolRun run;
    ToolOptions options;
    if (run.scan(argc, argv, options) != 0) return 1;

    if (options.useOrb) {
        if (winsock.startup() == -1) {
            std::fprintf(stderr, "Error initializing winsock\n");
            run.handler().print();
            return -1;
        }
        if (ORB_init(argc, argv) == -1) {
            run.handler().print();
            return -1;
        }
        // Only its effects count: the context's environment is the singleton
        // now, and whatever failed on the way is a message in the handler,
        // which keeps the list below from being printed.
        ClientContext::instance();
    }

    DescriptorWriter out(1);
    // A run that collected messages leaves the ORB as it is: the process
    // ends at once.
    if (printToolEnvironment(out, options.printer) != 0) return -1;
    if (options.useOrb) ORB_close();
    return finishToolOutput(out);
}
