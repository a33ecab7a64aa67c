#pragma once

// What both programs of the tool do alike: plain vyenv, which reads only
// local files, and its companion vyenvu, which runs -u with the ORB. vyenv
// hands a -u run to the companion untouched, and the companion runs every
// step the plain road runs, so that both end the same way wherever they
// share a road.

#include "base/exchandler.h"
#include "base/messenger.h"
#include "tool/printers.h"

class OutputWriter;

// Standard output carries assignment lines only, for a shell to eval: a
// message the default messenger would print there goes to the error stream.
class ToolMessenger : public Messenger {
public:
    void message(Message const &msg) override;
};

// The options of the command line, scanned after the environment switches
// are taken out.
struct ToolOptions {
    Printer printer = printSh;
    int useOrb = 0;
};

// What each program sets up before it reads its command line, for the
// length of its run: a reader that went away is a write error like any
// other, reported by the writer, not a silent death by signal; messages go
// through the tool's messenger; the run's own handler is the current one.
class ToolRun {
public:
    ToolRun();
    ToolRun(ToolRun const &) = delete;
    ToolRun &operator=(ToolRun const &) = delete;

    ExceptionHandler &handler() { return handler_; }

    // Takes the environment switches out of the command line, then scans
    // its options: as scanToolOptions.
    int scan(int &argc, char **argv, ToolOptions &options);

private:
    ToolMessenger messenger_;
    ExceptionHandler handler_;
};

// 0 with the options, or 1 after the usage text on the error stream (an
// illegal option, or -h), which is then the run's status.
int scanToolOptions(int argc, char **argv, ToolOptions &options);

// Every variable of the suite's environment through the printer, into the
// writer: 0, or -1 when messages were collected (they are on the error
// stream and nothing was written).
int printToolEnvironment(OutputWriter &out, Printer printer);

// Hands the gathered lines to standard output: 0, or -1 after saying on
// the error stream that the output is incomplete, since a shell evals
// whatever arrived and must not take a cut list for a whole one.
int finishToolOutput(OutputWriter &out);
