/*
 * Drives the generator's checks and its model output, mostly with descriptions written inline. For
 * the checks, checkTexts hands in-memory sources to process in CHECK mode, or run reads small
 * files from disk, and the error text is compared. For the output, descriptions are written below
 * one Scratch folder, run is called with a full command line, and the files it leaves below a
 * second folder are searched for exact fragments. Faults are reported as file:line, so the
 * expected texts depend on the line breaks inside the literals.
 */
#include <algorithm>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "stubgen/run.h"
#include "tests/stubgen/scratch.h"

using namespace stubgen;
using namespace stubgen_test;

// The model pattern: the checks that guard a transcription of the class
// tree, and what the generator writes for a small tree of model classes.

namespace {

namespace fs = std::filesystem;

// Folder of the bad descriptions kept on disk. The closing slash lets a test append the file name,
// and the enumerators.cls row below repeats this path because the message cites the file as it was
// given to run.
std::string const BAD = VY_SOURCE_DIR "/tests/stubgen/bad/";

// Runs the checks alone over in-memory sources and returns status and error text together. What
// process writes to its ordinary output is dropped, so a test that needs that text has to call
// process or run itself.
Outcome checkTexts(std::vector<Source> const &sources) {
    std::ostringstream out, err;
    int status = process(sources, Mode::CHECK, out, err);
    return Outcome{status, err.str()};
}

// A small tree: a root with cached attributes, a class reaching a shared
// virtual base through two bases, an enumeration, a member written by hand.
char const ROOT[] =
    "class Root\n"
    "argfile oroot\n"
    "enum Root::Mode\n"
    "type Label = String\n"
    "attr String name\n"
    "attr Root::Mode mode\n"
    "attr Root\n"
    "method 0 _packObject()\n"
    "method 1 int lock(String const & reason) virtual\n";
// Without an argfile line this class gets no argument classes. It therefore may not be a handle
// parameter or a sequence element in the tree, and the emission test expects no oshared.h for it.
char const SHARED[] = "class Shared : Root\nmethod 0 _packObject()\n";
// Left and Right both name Shared as a virtual base. Both, which derives from the two, thus holds
// a single Shared, and that is what makes the unpacking test at the end of WritesTheFilesOfATree
// meaningful.
char const LEFT[] = "class Left : virtual Shared\nmethod 0 _packObject()\n";
char const RIGHT[] = "class Right : virtual Shared\nmethod 0 _packObject()\n";
// Covers the parameter shapes in one method: pick takes a handle that must be set, one that
// nil=maybe lets be empty, a typedef and an out sequence. lock replaces Root's virtual method,
// local is a virtual member, and "plain" makes tally a non-virtual one.
char const BOTH[] =
    "class Both : Left, Right\n"
    "argfile oboth\n"
    "attr ORB_Sequence<Root> roots\n"
    "method 0 _packObject()\n"
    "method 1 Root pick(Root const & from, Both maybe, Label const & l, ORB_Sequence<Root> & out) nil=maybe\n"
    "method 2 Root::Mode mode2()\n"
    "method 3 int lock(String const & reason) virtual replaces\n"
    "member int local(String const & x) const\n"
    "member int tally(int n)  plain\n";

}  // namespace

// Each check of the model in a small bad description: the run fails and
// names the line.
TEST(StubgenModelChecks, BadDescriptionsNameTheirLine) {
    struct {
        char const *file;
        char const *expected;
    } const cases[] = {
        {"unsaid.cls",
         "unsaid.cls:10: member int look(int m) has the name and parameter types of Root's look(int)"},
        {"hidden.cls", "hidden.cls:7: \"name()\" hides the accessor name() of Root's attribute"},
        {"noargs.cls", "noargs.cls:6: class Bare is a handle parameter of \"take(Bare const & b)\", but has no "
                       "argument classes"},
        {"noargs.cls", "noargs.cls:7: class Bare is the element of a sequence result of \"list()\""},
        {"size.cls", "size.cls:4: complete: the table lists 2 entries, but its size (line 3) is 3"},
        {"argfile.cls", "argfile.cls:3: argfile oother: the argument file of a model class is named oargfile"},
        {"nilcount.cls", "nilcount.cls:2: the model's tables let 1 handle parameters be sent empty, not 6"},
        {"enumerators.cls", "enumerators.cls:2: enum Door::State: SHUT and OPEN have the one value 1"},
        {"enumerators.cls", "enumerators.cls:3: enum Door::Lock: enumerator OPEN is Door::State's too "
                            "(" VY_SOURCE_DIR "/tests/stubgen/bad/enumerators.cls:2)"},
        {"enumerators.cls", "enumerators.cls:4: enum Door::Kind: enumerator PLAIN is given twice"},
        {"enumerators.cls", "enumerators.cls:5: enum Side: the value 2147483648 of RIGHT does not travel as int "
                            "(-2147483648 to 2147483647)"},
        {"enumerators.cls", "enumerators.cls:6: enum Hinge: enumerator BOTTOM needs its value (BOTTOM = N)"},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.file);
        std::ostringstream out, err;
        EXPECT_EQ(1, run({"--check", BAD + c.file}, out, err));
        // Searched for anywhere in the error text, not at its start, because a file with several
        // faults prints the others as well.
        EXPECT_NE(std::string::npos, err.str().find(c.expected)) << err.str();
    }
    // A sequence attribute needs no argument classes: noargs.cls says
    // nothing of line 9.
    std::ostringstream out, err;
    run({"--check", BAD + "noargs.cls"}, out, err);
    EXPECT_EQ(std::string::npos, err.str().find("noargs.cls:9")) << err.str();
}

TEST(StubgenModelChecks, AccessorsAndArgumentFiles) {
    // An attribute without a name takes its accessor from its type: "attr C" gives c(). Hence
    // "attr C" followed by "attr C c" is a clash, and so is a method c() until cpp=cStub renames
    // its stub. A scalar such as int offers no such name and must be given one. The attr= rows ask
    // for a cached attribute of the member's own class, the same type by value, no parameters, and
    // the model pattern.
    struct {
        char const *what;
        char const *text;
        char const *expected;  // null: sound
    } const cases[] = {
        {"a member of the class itself hides an accessor",
         "class C\nattr int count\nmethod 0 _packObject()\nmember int count()\n",
         "x.cls:4: member int count() hides the accessor count() of C's attribute (x.cls:2)"},
        {"an accessor made from the type is hidden as well",
         "class C\nattr C\nmethod 0 _packObject()\nmethod 1 int c()\n", "x.cls:4: \"c()\" hides the accessor c()"},
        {"cpp= moves the stub out of the way", "class C\nattr C\nmethod 0 _packObject()\nmethod 1 int c() cpp=cStub\n",
         nullptr},
        {"two attributes, one accessor", "class C\nattr C\nattr C c\nmethod 0 _packObject()\n",
         "x.cls:3: accessor c() is already the attribute's at line 2"},
        {"a scalar needs a name", "class C\nattr int\nmethod 0 _packObject()\n",
         "x.cls:2: attribute int needs a name for its accessor"},
        {"two argument files in one description",
         "class C\nargfile ox\nmethod 0 _packObject()\nclass D\nargfile ox\nmethod 0 _packObject()\n",
         "x.cls:5: argfile ox: the description's argument file is C's already (line 2)"},
        {"complete without a size", "class C\ncomplete\nmethod 0 _packObject()\nclass D\nmethod 0 _packObject()\n",
         "x.cls:2: complete: the class has no size line"},
        {"an out sequence of a class without argument classes",
         "class C\nmethod 0 _packObject()\nmethod 1 void all(ORB_Sequence<C> & out)\n",
         "x.cls:3: class C is the element of a sequence out parameter of \"all(ORB_Sequence<C> & out)\""},
        {"a member answering an attribute the class does not cache",
         "class C\nattr int count\nmethod 0 _packObject()\nmember int total()  attr=sum\n",
         "x.cls:4: member int total() attr=sum: C caches no attribute sum"},
        {"a member answering an attribute of another type",
         "class C\nattr int count\nmethod 0 _packObject()\nmember String total()  attr=count\n",
         "x.cls:4: member String total() attr=count: the result is the attribute's type by value, int (line 2)"},
        {"a member answering an attribute by reference",
         "class C\nattr String label\nmethod 0 _packObject()\nmember String const & text()  attr=label\n",
         "x.cls:4: member String const & text() attr=label: the result is the attribute's type by value"},
        {"a member answering an attribute takes no parameters",
         "class C\nattr int count\nmethod 0 _packObject()\nmember int total(int n)  attr=count\n",
         "x.cls:4: member int total(int n) attr=count: an attribute is answered by a member without parameters"},
        {"a service class caches nothing to answer",
         "class S\npattern service\nmethod 0 _packObject()\nmember int total()  attr=count\n",
         "x.cls:4: member int total() attr=count: only the model pattern caches attributes"},
        {"a member answering its class's attribute", "class C\nattr int count\nmethod 0 _packObject()\n"
                                                     "member int total()  attr=count\n",
         nullptr},
        {"a service handle needs none", "class S\npattern service\nheader orb/s.h\nmethod 0 _packObject()\n"
                                        "class C\nmethod 0 _packObject()\nmethod 1 S s()\n",
         nullptr},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = checkTexts({Source{"x.cls", c.text}});
        // A sound description has to be silent as well: any text on the error stream fails the row
        // even when the status is 0.
        if (c.expected == nullptr) {
            EXPECT_EQ(0, o.status);
            EXPECT_EQ("", o.err);
        } else {
            EXPECT_EQ(1, o.status);
            EXPECT_NE(std::string::npos, o.err.find(c.expected)) << o.err;
        }
    }
}

// An enum line's enumerators: what the reader refuses in the braces, and
// what the run refuses where C++ puts them, each at its line. A fault in
// the braces leaves the enumeration known: it is the line's one complaint.
TEST(StubgenModelChecks, EnumeratorsAreCheckedAtTheirLine) {
    std::string const tail = "class C\nattr E e\nmethod 0 _packObject()\n";
    // An enum line without a wire type travels as int. The form of a value is judged before its
    // range: 100000000000, with twelve digits, is refused as no decimal number, while 4294967295
    // passes as a number and is then refused for long, whose range here is that of 32 bits. For
    // char the first value refused is 128, for unsigned short any below 0 or above 65535.
    struct {
        char const *what;
        char const *line;  // the first line; the class follows
        char const *expected;
    } const cases[] = {
        {"no value", "enum E { A = 1, B }", "x.cls:1: enum E: enumerator B needs its value (B = N)"},
        {"no value after '='", "enum E { A = }", "x.cls:1: enum E: the value of A is a decimal number, not ''"},
        {"a word", "enum E { A = one }", "x.cls:1: enum E: the value of A is a decimal number, not 'one'"},
        {"hexadecimal", "enum E { A = 0x10 }", "x.cls:1: enum E: the value of A is a decimal number, not '0x10'"},
        {"a leading zero, which C++ reads as octal", "enum E { A = 010 }",
         "x.cls:1: enum E: the value of A is a decimal number, not '010'"},
        {"minus zero", "enum E { A = -0 }", "x.cls:1: enum E: the value of A is a decimal number, not '-0'"},
        {"a sign of its own", "enum E { A = +1 }", "x.cls:1: enum E: the value of A is a decimal number, not '+1'"},
        {"two values", "enum E { A = 1 2 }", "x.cls:1: enum E: the value of A is a decimal number, not '1 2'"},
        {"twelve digits", "enum E { A = 100000000000 }",
         "x.cls:1: enum E: the value of A is a decimal number, not '100000000000'"},
        {"beyond int", "enum E { A = 2147483648 }",
         "x.cls:1: enum E: the value 2147483648 of A does not travel as int (-2147483648 to 2147483647)"},
        {"below int", "enum E { A = -2147483649 }", "x.cls:1: enum E: the value -2147483649 of A does not travel"},
        {"beyond long, which travels in 32 bits", "enum E = long { A = 4294967295 }",
         "x.cls:1: enum E: the value 4294967295 of A does not travel as long (-2147483648 to 2147483647)"},
        {"negative and unsigned", "enum E = unsigned short { A = -1 }",
         "x.cls:1: enum E: the value -1 of A does not travel as unsigned short (0 to 65535)"},
        {"beyond a char", "enum E = char { A = 128 }", "x.cls:1: enum E: the value 128 of A does not travel as char"},
        {"no integer wire", "enum E = double { A = 1 }",
         "x.cls:1: enum E: enumerators need an integer wire type, not 'double'"},
        {"a name twice", "enum E { A = 1, A = 2 }", "x.cls:1: enum E: enumerator A is given twice"},
        {"a value twice", "enum E { A = 1, B = 2, D = 1 }", "x.cls:1: enum E: D and A have the one value 1"},
        {"no name", "enum E { = 1 }", "x.cls:1: enum E: enumerator '= 1' needs a name (NAME = VALUE)"},
        {"a name of digits", "enum E { 1A = 1 }", "x.cls:1: enum E: enumerator '1A = 1' needs a name (NAME = VALUE)"},
        {"a ',' too many", "enum E { A = 1, }", "x.cls:1: enum E: an empty enumerator (a ',' too many)"},
        {"blank braces", "enum E {  }", "x.cls:1: enum E: the braces list no enumerator (leave them out)"},
        {"an enumerator named as a class", "enum E { C = 1 }", "x.cls:1: enum E: enumerator C is the name of class C"},
        {"an enumerator named as its own enumeration", "enum E { E = 1 }",
         "x.cls:1: enum E: enumerator E is the name of type E"},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = checkTexts({Source{"x.cls", std::string(c.line) + "\n" + tail}});
        EXPECT_EQ(1, o.status);
        // Position 0 means the expected text opens the error output, so nothing was reported ahead
        // of it.
        EXPECT_EQ(0u, o.err.find(c.expected)) << o.err;
        EXPECT_EQ(1, std::count(o.err.begin(), o.err.end(), '\n')) << o.err;
    }

    // Braces out of shape: the line is refused whole, as any declaration
    // the reader cannot take, and its type is then unknown as well.
    struct {
        // These rows break the shape of the line, not an entry of its list. The last one has sound
        // braces but stands on a type line, where no list is allowed.
        char const *what;
        char const *line;
        char const *expected;
    } const shapes[] = {
        {"no closing brace", "enum E { A = 1", "x.cls:1: enum: the enumerators are one list in braces that ends"},
        {"no opening brace", "enum E A = 1 }", "x.cls:1: enum: the enumerators are one list in braces that ends"},
        {"a word after the braces", "enum E { A = 1 } B",
         "x.cls:1: enum: the enumerators are one list in braces that ends"},
        {"two lists", "enum E { A = 1 } { B = 2 }", "x.cls:1: enum: the enumerators are one list in braces that ends"},
        {"braces on a type line", "type E = int { A = 1 }",
         "x.cls:1: only an enum line lists enumerators ('{' and '}')"},
    };
    for (auto const &c : shapes) {
        SCOPED_TRACE(c.what);
        Outcome o = checkTexts({Source{"x.cls", std::string(c.line) + "\n" + tail}});
        EXPECT_EQ(1, o.status);
        EXPECT_EQ(0u, o.err.find(c.expected)) << o.err;
        EXPECT_NE(std::string::npos, o.err.find("x.cls:3: unknown type 'E'")) << o.err;
    }

    // Over the run: one scope, two enumerations; a service's enumeration;
    // a shared enumeration declared otherwise.
    struct {
        // Unscoped enumerators are visible in the scope around their enumeration. Two enumerations
        // nested in C share C's scope, and two free ones share that of the handles header even
        // when different descriptions declare them. So ON in C::A and in C::B collide, as do LEFT
        // of Side and LEFT of Hand.
        char const *what;
        // A list, because some of these faults arise only between descriptions. Order counts: the
        // later declaration is blamed and the earlier one cited, as with b.cls:1 against a.cls:1.
        std::vector<Source> sources;
        char const *expected;
    } const runs[] = {
        {"two enumerations of one handle",
         {Source{"x.cls", "enum C::A { ON = 1 }\nenum C::B { OFF = 0, ON = 1 }\nclass C\nmethod 0 _packObject()\n"}},
         "x.cls:2: enum C::B: enumerator ON is C::A's too (x.cls:1)"},
        {"a nested type of the handle",
         {Source{"x.cls", "enum C::Mode\nenum C::Kind { Mode = 1 }\nclass C\nmethod 0 _packObject()\n"}},
         "x.cls:2: enum C::Kind: enumerator Mode is the name of type C::Mode"},
        {"the handles header, over two descriptions",
         {Source{"a.cls", "enum Side { LEFT = 1 }\nclass A\nmethod 0 _packObject()\n"},
          Source{"b.cls", "enum Hand { RIGHT = 0, LEFT = 1 }\nclass B\nmethod 0 _packObject()\n"}},
         "b.cls:1: enum Hand: enumerator LEFT is Side's too (a.cls:1)"},
        {"one enumeration, two lists",
         {Source{"a.cls", "enum Side { LEFT = 1 }\nclass A\nmethod 0 _packObject()\n"},
          Source{"b.cls", "enum Side { LEFT = 2 }\nclass B\nmethod 0 _packObject()\n"}},
         "b.cls:1: type Side is declared otherwise in a.cls"},
        {"a service's enumeration",
         {Source{"s.cls", "enum ServerLifeTime = int { FOREVER = 0 }\nclass S\npattern service\n"
                          "method 0 _packObject()\nmethod 1 int f(ServerLifeTime t)\n"}},
         "s.cls:1: enum ServerLifeTime: a service's enumeration is its header's; its enumerators are written only "
         "for the model's"},
    };
    for (auto const &r : runs) {
        SCOPED_TRACE(r.what);
        Outcome o = checkTexts(r.sources);
        EXPECT_EQ(1, o.status);
        EXPECT_EQ(0u, o.err.find(r.expected)) << o.err;
        // The clash is reported once, at the later declaration only, and not a second time for the
        // earlier one.
        EXPECT_EQ(1, std::count(o.err.begin(), o.err.end(), '\n')) << o.err;
    }

    // What passes: the edges of the wire types, blanks or none, values in
    // any order, and one enumeration declared alike in two descriptions.
    Outcome sound = checkTexts(
        {Source{"a.cls", "enum Side {LEFT=1,RIGHT = 2}\nenum A::Wide = long { LOW = -2147483648, HIGH = 2147483647 }\n"
                         "enum A::Byte = unsigned char { NONE = 0, ALL = 255 }\n"
                         "enum A::Big = unsigned long { TOP = 4294967295, ONE = 1 }\n"
                         "enum A::Kind { OFF = 0 }  # a comment after the braces\n"
                         "class A\nattr A::Wide wide\nmethod 0 _packObject()\n"},
         Source{"b.cls", "enum Side { LEFT = 1, RIGHT = 2 }\nenum B::Kind { OFF = 0 }\nclass B\n"
                         "method 0 _packObject()\nmethod 1 int f(Side s)\n"}});
    // Accepted here are -2147483648 and 2147483647 for long, 255 for unsigned char and 4294967295
    // for unsigned long. Side is spelled with different blanks in the two descriptions and still
    // counts as declared alike. OFF stands in A::Kind and in B::Kind without a clash, since each
    // is nested in its own handle.
    EXPECT_EQ(0, sound.status);
    EXPECT_EQ("", sound.err);
}

// The six nil parameters are counted over the whole run, and only once
// every model class in it is complete: a run over part of the model, or a
// test's description beside incomplete model classes, is not judged.
TEST(StubgenModelChecks, NilCountWaitsForTheWholeModel) {
    std::string six = "class A\nargfile oa\nsize 2\ncomplete\nmethod 0 _packObject()\n"
                      "method 1 int f(A a, A b, A c) nil=a,b,c\n";
    std::string three = "class B\nargfile ob\nsize 3\ncomplete\nmethod 0 _packObject()\n"
                        "method 1 int g(A a, A b) nil=a,b\nmethod 2 int h(A a, A b) nil=b\n";
    // Has neither a size nor a complete line, which makes it an incomplete model class.
    std::string open = "class O\nmethod 0 _packObject()\n";
    EXPECT_EQ(0, checkTexts({Source{"a.cls", six}, Source{"b.cls", three}}).status);
    // Class C adds the a of k, so the sum is 3 + 3 + 1 = 7. It needs no argfile, because the
    // handle it passes is an A.
    Outcome seven = checkTexts({Source{"a.cls", six}, Source{"b.cls", three},
                                Source{"c.cls", "class C\nsize 2\ncomplete\nmethod 0 _packObject()\n"
                                                "method 1 int k(A a) nil=a\n"}});
    EXPECT_EQ(1, seven.status);
    EXPECT_NE(std::string::npos, seven.err.find("let 7 handle parameters be sent empty, not 6")) << seven.err;
    // Class B without its method h: two parameters are left, and the run comes to 3 + 2 = 5.
    std::string two = "class B\nargfile ob\nsize 2\ncomplete\nmethod 0 _packObject()\n"
                      "method 1 int g(A a, A b) nil=a,b\n";
    Outcome five = checkTexts({Source{"a.cls", six}, Source{"b.cls", two}});
    EXPECT_EQ(1, five.status);
    // The fault belongs to no single line, so it is placed at the first class of the run and lists
    // each counted parameter with its own file and line. That list is what a maintainer compares
    // with the model when the sum is off.
    EXPECT_NE(std::string::npos, five.err.find("a.cls:1: the model's tables let 5 handle parameters be sent empty, "
                                               "not 6: a.cls:6 a, a.cls:6 b, a.cls:6 c, b.cls:6 a, b.cls:6 b"))
        << five.err;
    // An incomplete class anywhere in the run, even one from the search
    // path, silences the count.
    EXPECT_EQ(0, checkTexts({Source{"a.cls", six}, Source{"o.cls", open, false}}).status);
    // Service classes and classes written by hand do not count.
    EXPECT_EQ(0, checkTexts({Source{"a.cls", six}, Source{"b.cls", three},
                             Source{"s.cls", "class S\npattern service\nmethod 0 _packObject()\n"}})
                     .status);
}

// The files of a small tree, laid out as the model's: one folder per part
// below the root, the run's handles and model headers once.
TEST(StubgenModelEmit, WritesTheFilesOfATree) {
    // Sources and output are kept in separate folders, so the existence checks below can only find
    // files the run wrote.
    Scratch src, out;
    src.write("base/root.cls", ROOT);
    src.write("base/shared.cls", SHARED);
    src.write("levels/left.cls", LEFT);
    src.write("levels/right.cls", RIGHT);
    src.write("levels/both.cls", BOTH);
    // --root is cut from the path of each description, so base/root.cls under src becomes
    // base/root.h under out. --prefix goes in front of the paths in the generated includes, which
    // is why they read "m/levels/left.h".
    std::vector<std::string> args = {"-o", out.path().string(), "--prefix", "m", "--root", src.path().string()};
    for (char const *f : {"base/root.cls", "base/shared.cls", "levels/left.cls", "levels/right.cls", "levels/both.cls"})
        args.push_back((src.path() / f).string());
    std::ostringstream o, e;
    ASSERT_EQ(0, run(args, o, e)) << e.str();
    for (char const *f : {"handles.h", "model.h", "base/root.h", "base/root.cpp", "base/oroot.h", "base/oroot.cpp",
                          "base/shared.h", "levels/both.cpp", "levels/oboth.h"}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(fs::exists(out.path() / f));
    }
    EXPECT_FALSE(fs::exists(out.path() / "base/oshared.h"));  // no argfile, no argument classes

    std::string handles = contents(out.path() / "handles.h");
    std::string model = contents(out.path() / "model.h");
    std::string rootH = contents(out.path() / "base/root.h");
    std::string rootC = contents(out.path() / "base/root.cpp");
    std::string bothH = contents(out.path() / "levels/both.h");
    std::string bothC = contents(out.path() / "levels/both.cpp");
    std::string argH = contents(out.path() / "levels/oboth.h");
    // In the pick call the result comes first, then the parameters in order. Results and out
    // parameters carry a 2, inputs a 1. The last number of a handle argument is 1 for from and 0
    // for maybe, the one in the nil list. Label is a typedef of String and so travels as
    // ORB_StringArg. In root.cpp the cached fields are read in the order of the attr lines, name_,
    // mode_, root_, with the enumeration read as a long and cast.
    struct {
        std::string const *text;
        char const *expected;
    } const cases[] = {
        {&handles, "class Both : public ORB_Handle<Both_proxy> {"},
        {&handles, "    enum Mode : int {};\n"},
        {&handles, "typedef String Label;\n"},
        {&model, "#include \"m/levels/oboth.h\"\n"},
        {&rootH, "// Generated from root.cls; edit that file.\n"},
        {&rootH, "class Root_proxy : public virtual RTTI, public virtual RefCounted, public virtual ORB_proxy {"},
        {&rootH, "    Root::Mode mode();\n    Root const &root();\n"},
        {&rootC, "{\"lock(String const & reason)\", 1, 0},"},
        {&rootC, "int Root::_classId = Root::_initClass();"},
        // Handles in an image are bare identities, read by the handle reader.
        {&rootC, "    in >> name_;\n    {\n        long wire = 0;"},
        {&rootC, "            mode_ = static_cast<Root::Mode>(wire);\n    }\n    in >> root_;\n"},
        {&bothH, "#include \"m/levels/left.h\"\n#include \"m/levels/right.h\"\n"},
        {&bothH, "class Both_proxy : public Left_proxy, public Right_proxy {"},
        {&bothH, "    int lock(String const &reason) override;\n"},
        {&bothH, "    virtual int local(String const &x) const;\n"},
        {&bothH, "    int tally(int n);\n"},
        {&bothH, "    virtual int local(Both_proxy const &self, String const &x) = 0;\n"},
        {&bothC, "    return RTTI::_selectCast(t, Left_proxy::_castTo(t), Right_proxy::_castTo(t));"},
        {&bothC, "    Left_proxy::_unpackObject(in);\n    Right_proxy::_unpackObject(in);\n"},
        {&bothC, "ORB_over(ORB_RootArg(2), result),\n                    ORB_over(ORB_RootArg(1, \"from\", 1), from),\n"
                 "                    ORB_over(ORB_BothArg(1, \"maybe\", 0), maybe),\n"
                 "                    ORB_over(ORB_StringArg(1), l),\n"
                 "                    ORB_over(ORB_RootSeqArg(2), out)) == 0 ? result : Root();"},
        {&bothC, "Root::Mode result = static_cast<Root::Mode>(-1);"},
        {&bothC, "ORB_notAvailable(\"Both_proxy::local\");\n    return -1;"},
        {&bothC, "#include \"m/base/oroot.h\""},
        {&argH, "class ORB_BothSeqArg : public ORB_Arg<ORB_Sequence<Both>> {"},
        {&argH, "extern template class ORB_Sequence<Both>;"},
    };
    // Each fragment may stand anywhere in its file; only fragments joined in one row are checked
    // for their order.
    for (auto const &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_NE(std::string::npos, c.text->find(c.expected));
    }
    // The shared virtual base is unpacked once per image, whichever base
    // reaches it first.
    std::string leftC = contents(out.path() / "levels/left.cpp");
    // Both unpacks Left and then Right, and either would go on to Shared. Because Shared is a
    // virtual base there is one such object, and the cast yields the same address from both sides,
    // so the pair of image and address identifies a repeated visit. Reading Shared twice would
    // consume parts of the image that belong to what follows.
    EXPECT_NE(std::string::npos, leftC.find("    if (ORB_firstVisit(in, static_cast<Shared_proxy *>(this)))\n"
                                            "        Shared_proxy::_unpackObject(in);\n"));
}

// Enumerators are written into their enumeration as the description
// lists them, nested in the handle or in the handles header, and dumped;
// an enumeration without them stays as it was.
TEST(StubgenModelEmit, EnumeratorsAreWrittenIntoTheEnumeration) {
    Scratch src, out;
    // The blanks are uneven and OPEN has the lower value although it comes second. The output must
    // even out the blanks but keep the order, so SHUT stays first. Side is declared outside the
    // handle and has a wire type of its own.
    src.write("base/door.cls", "enum Door::State {SHUT=2,OPEN = -1}\nenum Door::Kind\n"
                               "enum Side = long { LEFT = 1, RIGHT = 2 }\n"
                               "class Door\nattr Door::State state\nmethod 0 _packObject()\n");
    std::ostringstream o, e;
    ASSERT_EQ(0, run({"-o", out.path().string(), "--prefix", "m", "--root", src.path().string(),
                      (src.path() / "base/door.cls").string()},
                     o, e))
        << e.str();
    std::string const handles = contents(out.path() / "handles.h");
    // The indentation places both enumerations inside the handle class. Kind lists nothing and
    // must keep its empty braces.
    EXPECT_NE(std::string::npos,
              handles.find("    enum State : int { SHUT = 2, OPEN = -1 };\n    enum Kind : int {};\n"))
        << handles;
    // The line break in front of "enum" makes sure that Side starts in the first column, at file
    // scope and not within Door.
    EXPECT_NE(std::string::npos, handles.find("\nenum Side : long { LEFT = 1, RIGHT = 2 };\n")) << handles;

    std::ostringstream dumped, err;
    ASSERT_EQ(0, run({"--dump", (src.path() / "base/door.cls").string()}, dumped, err)) << err.str();
    // The dump starts with the bare file name, without its folder, and spells out the wire type
    // even where the description leaves it to the default: "enum Door::State" comes back as "=
    // int". Kind, having no enumerators, is dumped without braces.
    EXPECT_EQ(0u, dumped.str().find("file door.cls\nenum Door::State = int { SHUT = 2, OPEN = -1 }\n"
                                    "enum Door::Kind = int\nenum Side = long { LEFT = 1, RIGHT = 2 }\nclass Door\n"))
        << dumped.str();
}

// A test's description deriving from the model's: the model's headers by
// their own path, a handles header of the test's own holding its classes
// only, and nothing for a class written by hand.
TEST(StubgenModelEmit, DescriptionOverTheModelGetsItsOwnHandles) {
    // Three source folders play three roles: the model, found through -I; a class written by hand,
    // found the same way; and kinds.cls, the one description named on the command line and so the
    // one to be generated.
    Scratch src, out;
    src.write("model/base/root.cls", ROOT);
    src.write("orb/file.cls", "class HandFile\npattern service\nheader orb/handfile.h\nmethod 0 _packObject()\n");
    src.write("tests/kinds.cls", "class Kinds : Root, HandFile\nmethod 0 _packObject()\nmethod 1 Root r()\n");
    std::ostringstream o, e;
    // "=model/base" after the first search folder is the path under which its headers are
    // included, giving "model/base/root.h". The orb folder needs none here, because HandFile names
    // its header itself in its header line.
    ASSERT_EQ(0, run({"-o", (out.path() / "tests").string(), "--prefix", "tests", "--root",
                      (src.path() / "tests").string(), "-I", (src.path() / "model/base").string() + "=model/base",
                      "-I", (src.path() / "orb").string(), (src.path() / "tests/kinds.cls").string()},
                     o, e))
        << e.str();
    std::string handles = contents(out.path() / "tests/handles.h");
    std::string header = contents(out.path() / "tests/kinds.h");
    std::string source = contents(out.path() / "tests/kinds.cpp");
    EXPECT_NE(std::string::npos, handles.find("class Kinds : public ORB_Handle<Kinds_proxy>"));
    // The blank after Root matters: it matches a definition of the handle class but not a mention
    // of Root_proxy. Defining Root here as well would give it two definitions wherever both
    // handles headers are included.
    EXPECT_EQ(std::string::npos, handles.find("class Root "));
    EXPECT_NE(std::string::npos, header.find("#include \"model/base/root.h\"\n"));
    EXPECT_NE(std::string::npos, header.find("#include \"orb/handfile.h\"\n"));
    EXPECT_NE(std::string::npos, header.find("#include \"tests/handles.h\"\n"));
    // The method r() returns a Root, and the argument class for that result lives in the file
    // Root's argfile line names.
    EXPECT_NE(std::string::npos, source.find("#include \"model/base/oroot.h\"\n"));
    // file.cls and root.cls were read only to resolve the bases of Kinds. Writing them out again
    // under tests would duplicate classes that exist elsewhere.
    EXPECT_FALSE(fs::exists(out.path() / "tests/file.h"));
    EXPECT_FALSE(fs::exists(out.path() / "tests/root.h"));
}

// A member that answers a cached attribute is generated as that
// attribute's accessor in the base's slot: no client half, no hook, and
// the class without members written by hand has no installer.
TEST(StubgenModelEmit, AMemberAnsweringAnAttributeIsItsAccessor) {
    Scratch src, out;
    src.write("base/root.cls", ROOT);
    // Keeper's owner() has no attr=, so it remains a member for hand-written code. It supplies the
    // slot that Kept replaces below, and the contrast that the last expectation of this test
    // needs.
    src.write("base/keeper.cls", "class Keeper : Root\nmethod 0 _packObject()\nmember Root owner()\n");
    // "replaces" says that owner() takes over the inherited slot, and attr=ownerRoot names the
    // cached field that answers it. The types agree, Root by value on both sides, as the check on
    // attr= demands.
    src.write("base/kept.cls", "class Kept : Keeper\nattr Root ownerRoot\nmethod 0 _packObject()\n"
                               "member Root owner()  replaces attr=ownerRoot\n");
    std::vector<std::string> args = {"-o", out.path().string(), "--prefix", "m", "--root", src.path().string()};
    for (char const *f : {"base/root.cls", "base/keeper.cls", "base/kept.cls"})
        args.push_back((src.path() / f).string());
    std::ostringstream o, e;
    ASSERT_EQ(0, run(args, o, e)) << e.str();
    std::string const header = contents(out.path() / "base/kept.h");
    std::string const source = contents(out.path() / "base/kept.cpp");
    EXPECT_NE(std::string::npos, header.find("    // The cached ownerRoot, loaded first when the proxy is not.\n"
                                             "    Root owner() override;\n"));
    // The whole body is compared, because its order matters: a proxy that is not LOADED has to be
    // loaded before ownerRoot_ is returned, or the caller would get a field that was never filled.
    EXPECT_NE(std::string::npos, source.find("Root Kept_proxy::owner() {\n    if (loadState() != LOADED)\n"
                                             "        _ensureLoaded();\n    return ownerRoot_;\n}\n"));
    // These two expect an absence, and a mere change of naming in the generator would satisfy them
    // too. The search for Keeper_client below guards the first: it shows that a class with a
    // hand-written member does get a client class of that form.
    EXPECT_EQ(std::string::npos, header.find("Kept_client"));
    EXPECT_EQ(std::string::npos, source.find("ORB_notAvailable"));
    // The base's own member stays written by hand.
    EXPECT_NE(std::string::npos, contents(out.path() / "base/keeper.h").find("class Keeper_client {"));
}
