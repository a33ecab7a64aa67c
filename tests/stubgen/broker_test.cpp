#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "stubgen/check.h"
#include "stubgen/diagnostics.h"
#include "stubgen/index.h"
#include "stubgen/types.h"
#include "stubgen/reader.h"
#include "stubgen/run.h"
#include "tests/stubgen/scratch.h"

using namespace stubgen;
using namespace stubgen_test;

namespace {

// The descriptions of the ORB's service classes, and the broker's
// normalised form kept beside these tests.
std::string const DATA = VY_SOURCE_DIR "/orb/";
std::string const DUMP = VY_SOURCE_DIR "/tests/stubgen/data/broker.dump";

// The broker's description with its two bases, read and checked.
struct StubgenBrokerRun : ::testing::Test {
    void SetUp() override {
        Diagnostics diag(err);
        Reader reader(diag);
        for (char const *name : {"broker.cls", "brokerimplserver.cls", "orbprocess.cls"}) {
            Description d;
            reader.read(DATA + name, contents(DATA + name), d);
            run.push_back(d);
        }
        index.reset(new RunIndex(run));
        checkRun(*index, Handles::DECLARED, diag);
        ASSERT_EQ(0, diag.count()) << err.str();
    }
    ClassDesc const &broker() const { return run[0].classes.at(0); }

    std::ostringstream err;
    std::vector<Description> run;
    std::unique_ptr<RunIndex> index;  // over run, declared after it so that it goes first
};

}  // namespace

// The table as it travels: every signature byte for byte at its index.
TEST_F(StubgenBrokerRun, TableHoldsTheTwelveSignatures) {
    char const *const signatures[] = {
        "_packObject()",
        "proxy()",
        "getImpById(implemId_t id, ImpDescriptor & descrip)",
        "getImpByName(String const & name, ImpDescriptor & descrip)",
        "getAddrFor(OBID const & obj, methId_t meth, String const & proto, AddrDescriptor & descrip)",
        "implIsReady(ImpDescriptor const & descr, AddrDescriptor const & contact)",
        "objIsReady(ImpDescriptor const & descr, OBID const & obj, AddrDescriptor const & contact)",
        "reportServerStats(ServerStatistics const & stats)",
        "reportServerFailure(ExceptionHandler const & exceptions)",
        "reportServerExit(int exitCode)",
        "registerServer(OBID const & serverId, implemId_t implemId, String const & proto, OBID const & object, "
        "methId_t method)",
        "unregisterServer(OBID const & serverId, implemId_t implemId, String const & proto, OBID const & object, "
        "methId_t method)",
    };
    ClassDesc const &b = broker();
    EXPECT_EQ("Broker", b.key);
    EXPECT_EQ(Pattern::SERVICE, b.pattern);
    ASSERT_EQ(1u, b.bases.size());
    EXPECT_EQ("BrokerImplemServer", b.bases[0].name);
    EXPECT_FALSE(b.bases[0].isVirtual);
    ASSERT_EQ(12u, b.methods.size());
    for (std::size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i, b.methods[i].index);
        EXPECT_EQ(signatures[i], b.methods[i].signature);
        EXPECT_EQ(i >= 7 && i <= 9, b.methods[i].oneway);
    }
}

// What a stub needs of each entry: results and how they fail, directions.
TEST_F(StubgenBrokerRun, EntriesCarryResultsAndDirections) {
    ClassDesc const &b = broker();
    struct {
        std::size_t index;
        char const *result;
        char const *kind;
        char const *fail;        // the rule, as the dump says it
        char const *expression;  // what the stub returns, as C++
        char const *directions;  // one letter a parameter
    } cases[] = {
        {1, "BrokerProxy", "handle", "empty", "BrokerProxy()", ""}, {2, "int", "int", "-1", "-1", "io"},
        {4, "int", "int", "-1", "-1", "iiio"},                      {6, "int", "int", "-1", "-1", "iii"},
        {9, "void", "void", "none", "", "i"},                       {11, "int", "int", "-1", "-1", "iiiii"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.index);
        Method const &m = b.methods[c.index];
        EXPECT_EQ(c.result, m.result.text);
        EXPECT_STREQ(c.kind, kindName(m.resultKind));
        EXPECT_STREQ(c.fail, defaultFail(m.resultKind));
        EXPECT_EQ(c.expression, m.failValue);
        std::string directions;
        for (Param const &p : m.params)
            directions += p.direction == Direction::OUT ? 'o' : 'i';
        EXPECT_EQ(c.directions, directions);
    }
    EXPECT_EQ("methId_t", b.methods[4].params[1].type.text);
    EXPECT_EQ("AddrDescriptor &", b.methods[4].params[3].type.text);
}

// The generator's own command line over the data folder: the normalised
// form of the broker, against the one kept beside it.
TEST(StubgenBroker, DumpMatchesTheNormalisedForm) {
    std::ostringstream out, err;
    int status = run({"--dump", "-I", DATA, DATA + "broker.cls"}, out, err);
    EXPECT_EQ(0, status) << err.str();
    EXPECT_EQ("", err.str());
    EXPECT_EQ(contents(DUMP), out.str());
}

// The broker proxy's three republished slots are found in the server's
// description on the search path.
TEST(StubgenBroker, BrokerProxyRepublishesThreeSlots) {
    std::ostringstream out, err;
    ASSERT_EQ(0, run({"--dump", "-I" + DATA, DATA + "brokerproxy.cls"}, out, err)) << err.str();
    std::string dump = out.str();
    struct {
        char const *entry;
        bool republished;
    } cases[] = {
        {"method 1 \"implementations(", false},
        {"method 2 \"findImplementation(", false},
        {"method 3 \"getParameter(", true},
        {"method 4 \"changeParameter(", true},
        {"method 5 \"shutdown()\"", true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.entry);
        std::size_t at = dump.find(c.entry);
        ASSERT_NE(std::string::npos, at);
        std::string line = dump.substr(at, dump.find('\n', at) - at);
        EXPECT_EQ(c.republished, line.find(" replaces BrokerImplemServer") != std::string::npos) << line;
    }
}
