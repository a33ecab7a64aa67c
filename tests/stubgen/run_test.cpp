#include "stubgen/run.h"

#include <sstream>

#include <gtest/gtest.h>

using namespace stubgen;

namespace {

// The descriptions of the ORB's service classes.
std::string const DATA = VY_SOURCE_DIR "/orb/";

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome call(std::vector<std::string> const &args) {
    std::ostringstream out, err;
    int status = run(args, out, err);
    return Outcome{status, out.str(), err.str()};
}

}  // namespace

TEST(StubgenCommandLine, RefusesWhatItCannotDo) {
    struct {
        std::vector<std::string> args;
        char const *expected;
    } cases[] = {
        {{}, "usage: vy_stubgen"},
        {{"--check"}, "usage: vy_stubgen"},
        {{DATA + "orbprocess.cls"}, "usage: vy_stubgen"},
        {{"--check", "--dump", DATA + "orbprocess.cls"}, "give one of --check, --dump and -o"},
        {{"--check", "--verbose", DATA + "orbprocess.cls"}, "unknown option --verbose"},
        {{"--check", DATA + "orbprocess.cls", "-I"}, "-I needs a folder"},
        {{"-o"}, "-o needs a folder"},
        {{"--check", DATA + "missing.cls"}, "missing.cls: cannot be read: No such file or directory"},
        {{"--check", DATA}, "orb/: cannot be read: is a folder"},
        {{"--check", "-I", DATA + "nowhere", DATA + "orbprocess.cls"}, "nowhere: cannot list the folder"},
        {{"--check", "--prefix", "orb", DATA + "orbprocess.cls"}, "--prefix goes with -o"},
        {{"-o", "/tmp/x", DATA + "orbprocess.cls", "--prefix"}, "--prefix needs a path"},
        {{"-o", "", DATA + "orbprocess.cls"}, "-o needs a folder"},
        // the base is not found without the search path
        {{"--check", DATA + "broker.cls"}, "broker.cls:3: base BrokerImplemServer of Broker is not described"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.expected);
        Outcome o = call(c.args);
        EXPECT_EQ(1, o.status);
        EXPECT_NE(std::string::npos, o.err.find(c.expected)) << o.err;
        EXPECT_EQ("", o.out);
    }
}

// A file named and found on the search path too is read once, not taken
// for a second description of its classes.
TEST(StubgenCommandLine, NamedFileOnTheSearchPathIsReadOnce) {
    Outcome o = call({"--check", "-I", DATA, DATA + "broker.cls", DATA + "brokerimplserver.cls"});
    EXPECT_EQ(0, o.status) << o.err;
    EXPECT_EQ("", o.err);
    Outcome dump = call({"--dump", "-I", DATA, DATA + "broker.cls", DATA + "brokerimplserver.cls"});
    EXPECT_NE(std::string::npos, dump.out.find("file brokerimplserver.cls"));
    EXPECT_EQ(std::string::npos, dump.out.find("file orbprocess.cls"));
}

TEST(StubgenCommandLine, CheckIsSilentOnSoundDescriptions) {
    Outcome o = call({"--check", "-I", DATA, DATA + "broker.cls", DATA + "brokerproxy.cls"});
    EXPECT_EQ(0, o.status) << o.err;
    EXPECT_EQ("", o.out);
    EXPECT_EQ("", o.err);
}

// The seven service classes, each checked with the others on the search
// path: the format carries their tables as the protocol has them.
TEST(StubgenCommandLine, TheSevenServiceClassesAreSound) {
    for (char const *name : {"orbprocess.cls", "orbclient.cls", "brokerimplserver.cls", "broker.cls",
                             "brokerimplem.cls", "brokerproxy.cls", "nameserver.cls"}) {
        SCOPED_TRACE(name);
        Outcome o = call({"--check", "-I", DATA, DATA + name});
        EXPECT_EQ(0, o.status);
        EXPECT_EQ("", o.err);
    }
}
