/*
 * Exercises the generator from its slot filler up to whole runs that write headers and sources
 * into a scratch folder. Descriptions enter either as texts held in memory, through emitTexts and
 * process, or as files on disk, through run; the tests then look for exact substrings in the
 * generated files or in the error stream. Status 0 is expected of a sound run and 1 of a refused
 * description. Tests share no generated files: one that writes makes its own Scratch folder. Since
 * the expected texts are literal, a change of spacing or wording in the generator shows up here.
 */
#include "stubgen/emit.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "stubgen/run.h"
#include "stubgen/slots.h"
#include "tests/stubgen/scratch.h"

using namespace stubgen;
using namespace stubgen_test;

namespace {

namespace fs = std::filesystem;

// VY_SOURCE_DIR has to be a string literal, since it is joined to the next one by adjacency. The
// closing slash lets a test append a bare file name.
std::string const ORB = VY_SOURCE_DIR "/orb/";

// Hands in-memory descriptions straight to emit, with "orb" fixed as its third argument, and
// returns the status together with the error text, so that a failed expectation can print what was
// said.
Outcome emitTexts(std::vector<Source> const &sources, fs::path const &folder) {
    std::ostringstream err;
    int status = emit(sources, folder.string(), "orb", err);
    return Outcome{status, err.str()};
}

}  // namespace

TEST(StubgenSlots, FillsSlotsAndMarksUnknownOnes) {
    // The rows fix how '@' is read. A pair encloses a slot name, and an empty name, "@@", gives
    // one '@'. In "@name@@name@" the two marks in the middle close one slot and open the next, so
    // they are not taken for that escape. A mark without a partner stays as text.
    struct {
        char const *tpl;
        char const *out;
    } cases[] = {
        {"class @name@_proxy;", "class Broker_proxy;"},
        {"@name@@name@", "BrokerBroker"},
        {"a @@ b", "a @ b"},
        {"@missing@ x", "@?missing@ x"},  // the generated code does not compile: a fault found at once
        {"tail @", "tail @"},
        {"", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.tpl);
        EXPECT_EQ(c.out, fill(c.tpl, {{"name", "Broker"}}));
    }
}

// Every file is headed as generated, and a second run over unchanged
// descriptions writes nothing, so that the build recompiles nothing; a
// changed description rewrites its own files only.
TEST(StubgenEmit, WritesOnlyWhatChanged) {
    Scratch out;
    // With an empty scratch path, base would become the relative path "in" and the test would
    // write into the working directory.
    ASSERT_FALSE(out.path().empty());
    fs::path base = out.path() / "in";
    fs::create_directories(base);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before run reads it.
    std::ofstream(base / "root.cls") << "class Root\npattern service\nmethod 0 _packObject()\nmethod 1 int ping()\n";
    std::ofstream(base / "leaf.cls") << "class Leaf : Root\npattern service\nmethod 0 _packObject()\n";
    // This folder does not exist yet, so run has to create it. No --prefix is given below, yet
    // leaf.h must include its base as "orb/root.h".
    fs::path gen = out.path() / "gen" / "orb";
    std::ostringstream o, e;
    std::vector<std::string> args = {"-o", gen.string(), "-I", base.string(), (base / "root.cls").string(),
                                     (base / "leaf.cls").string()};
    ASSERT_EQ(0, run(args, o, e)) << e.str();
    for (char const *name : {"root.h", "root.cpp", "leaf.h", "leaf.cpp"}) {
        SCOPED_TRACE(name);
        std::string text = contents(gen / name);
        // Cuts the name at its dot: leaf.h and leaf.cpp both give "leaf", and both must name
        // leaf.cls in their first line.
        std::string stem = std::string(name).substr(0, std::string(name).find('.'));
        EXPECT_EQ(0u, text.find("// Generated from " + stem + ".cls; edit that file.\n"));
    }
    EXPECT_NE(std::string::npos, contents(gen / "leaf.h").find("#include \"orb/root.h\""));

    // Setting the files back an hour makes a rewrite visible: a file written again would carry the
    // present time, while two runs in quick succession might otherwise leave equal times.
    auto const old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (char const *name : {"root.h", "root.cpp", "leaf.h", "leaf.cpp"})
        fs::last_write_time(gen / name, old);
    ASSERT_EQ(0, run(args, o, e)) << e.str();
    for (char const *name : {"root.h", "root.cpp", "leaf.h", "leaf.cpp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(old, fs::last_write_time(gen / name));
    }

    // Opening the stream truncates the file, so the description is given whole again, now with
    // pong() at index 1. That index and flag 0 are what the stub in leaf.cpp must pass.
    std::ofstream(base / "leaf.cls") << "class Leaf : Root\npattern service\nmethod 0 _packObject()\n"
                                        "method 1 int pong()\n";
    ASSERT_EQ(0, run(args, o, e)) << e.str();
    EXPECT_EQ(old, fs::last_write_time(gen / "root.h"));
    EXPECT_NE(old, fs::last_write_time(gen / "leaf.cpp"));
    EXPECT_NE(std::string::npos, contents(gen / "leaf.cpp").find("leafClass, 1, 0, ORB_out(result)"));
}

// What a pattern cannot write is a fault at file:line of the checks: --check
// says it as -o does (but for a handle of a class described elsewhere,
// which a description checked alone may name), and -o writes nothing of
// that description.
TEST(StubgenEmit, RefusesWhatThePatternCannotWrite) {
    struct {
        char const *text;
        char const *expected;
        bool alone = true;  // --check says it too; a handle declared elsewhere it lets pass
    } cases[] = {
        {"class C\ntype Gadget\nmethod 0 _packObject()\nmethod 1 Gadget g()\n",
         "x.cls:4: type Gadget: no header of the ORB or the model declares it"},
        {"class C\npattern service\ntype Gadget\nmethod 0 _packObject()\nmethod 1 Gadget g()\n",
         "x.cls:3: type Gadget: no header of the ORB declares it; give it as a typedef"},
        {"class C\npattern service\nenum Mode = int\nmethod 0 _packObject()\nmethod 1 int f(Mode m)\n",
         "x.cls:3: type Mode: no header of the ORB declares it"},
        {"class C\npattern service\nattr String name\nmethod 0 _packObject()\n",
         "x.cls:3: class C: a service proxy caches no attributes"},
        {"class C\npattern service\nhandle Other\nmethod 0 _packObject()\nmethod 1 Other other()\n",
         "x.cls:5: type Other: no description of the run and no header of the ORB declares it", false},
        {"class C\npattern service\nenum C::Kind = int\nmethod 0 _packObject()\nmethod 1 int f(C::Kind k)\n",
         "x.cls:3: type C::Kind: a type inside the handle is a typedef"},
        {"class C\npattern service\nmethod 0 _packObject()\nclass D\nmethod 0 _packObject()\n",
         "x.cls:1: class C: a description of the model holds model classes only"},
        {"class S\npattern service\nmethod 0 _packObject()\nclass D : S\nmethod 0 _packObject()\n",
         "x.cls:4: class D: base S is a service class"},
        {"class S\npattern service\nmethod 0 _packObject()\nclass D : S\npattern service\nmethod 0 _packObject()\n"
         "class E : S, D\npattern service\nmethod 0 _packObject()\n",
         "x.cls:7: class E: a service class has at most one ordinary base"},
        {"type Gadget\nclass C\nmethod 0 _packObject()\n",
         "x.cls:1: type Gadget: no header of the ORB or the model declares it; give it as a typedef"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.alone) {
            std::ostringstream o, e;
            EXPECT_EQ(1, process({Source{"x.cls", c.text, true}}, Mode::CHECK, o, e));
            EXPECT_NE(std::string::npos, e.str().find(c.expected)) << e.str();
        }
        // A new folder per case, so that no file of an earlier case can be mistaken for output of
        // this one.
        Scratch out;
        Outcome o = emitTexts({Source{"x.cls", c.text, true}}, out.path());
        EXPECT_EQ(1, o.status);
        EXPECT_NE(std::string::npos, o.err.find(c.expected)) << o.err;
        EXPECT_FALSE(fs::exists(out.path() / "x.h"));
        EXPECT_FALSE(fs::exists(out.path() / "x.cpp"));
    }
}

// A description the checks refuse writes nothing at all.
TEST(StubgenEmit, CheckFaultWritesNothing) {
    Scratch out;
    // Indexes count from 0, so the second method must say 1, and the 2 here leaves a gap. emit is
    // called with no check run before it, which shows that it applies the checks itself.
    Outcome o = emitTexts({Source{"x.cls", "class C\npattern service\nmethod 0 _packObject()\nmethod 2 int f()\n", true}},
                          out.path());
    EXPECT_EQ(1, o.status);
    EXPECT_NE(std::string::npos, o.err.find("x.cls:4: index 2 is not the entry's position 1")) << o.err;
    EXPECT_TRUE(fs::is_empty(out.path()));
}

// The shapes a stub takes by result kind: the preset failure value, put
// back on a failed call; the one-way flag; handles through their makers;
// a typedef the description places in the handle.
TEST(StubgenEmit, StubsPresetAndRestoreTheirFailureValues) {
    Scratch out;
    std::ostringstream o, e;
    ASSERT_EQ(0, run({"-o", out.path().string(), "--prefix", "orb", "-I", ORB, ORB + "broker.cls",
                      ORB + "brokerimplserver.cls", ORB + "nameserver.cls"},
                     o, e))
        << e.str();
    std::string server = contents(out.path() / "brokerimplserver.cpp");
    std::string broker = contents(out.path() / "broker.cpp");
    std::string names = contents(out.path() / "nameserver.h");
    // Each row points at the generated file it searches, so the strings above must outlive the
    // table. The rows run through the result kinds: int fails as -1, unsigned long as 0, and Date,
    // a sequence and a handle as a default-constructed value.
    struct {
        std::string const *text;
        char const *expected;
    } cases[] = {
        {&server, "int result = -1;\n    return ORB_stub(*this, brokerImplemServerClass, 4, 0, ORB_out(result)) == 0 ? "
                  "result : -1;"},
        {&server, "unsigned long result = static_cast<unsigned long>(0);"},
        {&server, "Date result = Date();"},
        {&server, "ORB_Sequence<ORBClient> result = ORB_Sequence<ORBClient>();"},
        {&server, "ORB_outHandle(result), ORB_in(host), ORB_in(pid)) == 0 ? result : ORBClient();"},
        {&broker, "ORB_stub(*this, brokerClass, 9, ORB_ONE_WAY, ORB_in(exitCode));"},
        {&broker, "ORB_stub(*this, brokerClass, 1, 0, ORB_outHandle(result))"},
        {&names, "    typedef ServerLifeTime LifeTime;\n"},
        {&names, "    // Republished: BrokerImplemServer's slot, this class's name and index.\n    int shutdown() override;"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_NE(std::string::npos, c.text->find(c.expected));
    }
    // Only the broker's three reports go one-way.
    std::size_t count = 0;
    // Searching on from at + 1 steps past the hit just counted; searching from at would find the
    // same one for ever.
    for (std::size_t at = broker.find("ORB_ONE_WAY"); at != std::string::npos; at = broker.find("ORB_ONE_WAY", at + 1))
        ++count;
    EXPECT_EQ(3u, count);
}
