/*
 * Feeds short class descriptions, written as string literals, to the generator's process function
 * and compares its status, its output and its error text. The helper check wraps a text as x.cls
 * and, when asked, a second one as base.cls, the way a base is found on the search path. Tables of
 * faults expect status 1 and a message that names a line; the table of sound descriptions expects
 * status 0 and silence; the dump tests look at the printed model. Line numbers in the messages
 * count from the start of each literal, so a line added to a case or to BASE shifts the numbers
 * expected below it.
 */
#include "stubgen/check.h"

#include <sstream>

#include <gtest/gtest.h>

#include "stubgen/run.h"

using namespace stubgen;

namespace {

// A root service class to derive from: a typedef'd parameter, a method to
// republish and a member written by hand.
char const BASE[] =
    "class Base\n"                        // 1
    "pattern service\n"                   // 2
    "type implemId_t = unsigned long\n"   // 3
    "method 0 _packObject()\n"            // 4
    "method 1 int f(unsigned long id)\n"  // 5
    "method 2 int shutdown()\n"           // 6
    "member int hand(int n)\n";           // 7

// What one run leaves behind. In these tests status is 0 for a description that passes and 1 for
// one with any fault, and the two texts are kept apart so that each can be checked for being
// empty.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The description "x.cls", with "base.cls" from the search path when given.
Outcome check(char const *text, char const *base = nullptr, Mode mode = Mode::CHECK) {
    std::vector<Source> sources;
    // The text under test goes first and the order shows: when both sources describe Base, the
    // message blames base.cls and calls the one in x.cls the first. The flag is true for this file
    // and false for the base; the dump test further down prints only the file flagged true.
    sources.push_back(Source{"x.cls", text, true});
    // A null base means that x.cls stands alone, so any base it names is undescribed.
    if (base)
        sources.push_back(Source{"base.cls", base, false});
    // Both streams are local to the call, so no text from one case can reach the next.
    std::ostringstream out, err;
    int status = process(sources, mode, out, err);
    return Outcome{status, out.str(), err.str()};
}

}  // namespace

// Each fault a transcription makes, in a description of a few lines: the
// run fails and names the line.
TEST(StubgenChecks, FaultsAreReportedAtTheirLine) {
    struct {
        // A label for the trace alone; it takes no part in the check.
        char const *what;
        // Methods are compared as C++ compares overloads: parameter names and result types do not
        // count, so "int f(int a)" and "String f(int b)" clash. Typedefs are seen through:
        // implemId_t is unsigned long in BASE, so f(implemId_t other) takes the slot of Base's
        // f(unsigned long) and must be marked replaces.
        char const *text;
        // Null when the text needs no second file. Two cases bring a class Other that C does not
        // derive from: the typedefs of a base can be used in a derived class, those of an
        // unrelated class cannot.
        char const *base;
        char const *expected;
    } cases[] = {
        // the table
        {"index off its position", "class C\nmethod 0 _packObject()\nmethod 2 int f()\n", nullptr,
         "x.cls:3: index 2 is not the entry's position 1"},
        {"a gap", "class C\nmethod 0 _packObject()\nmethod 1 int f()\nmethod 3 int g()\n", nullptr,
         "x.cls:4: index 3 is not the entry's position 2"},
        {"duplicate index", "class C\nmethod 0 _packObject()\nmethod 1 int f()\nmethod 1 int g()\n", nullptr,
         "x.cls:4: index 1 is used twice (first at line 3)"},
        {"duplicate signature", "class C\nmethod 0 _packObject()\nmethod 1 int f(int a)\nmethod 2 int f(int a)\n",
         nullptr, "x.cls:4: signature \"f(int a)\" is listed twice (first at line 3)"},
        {"two signatures C++ cannot tell apart",
         "class C\nmethod 0 _packObject()\nmethod 1 int f(int a)\nmethod 2 String f(int b)\n", nullptr,
         "x.cls:4: f(int) is declared twice in the proxy (first at line 3)"},
        {"a member that repeats a stub", "class C\nmethod 0 _packObject()\nmethod 1 int f(int a)\nmember int f(int)\n",
         nullptr, "x.cls:4: f(int) is declared twice in the proxy (first at line 3)"},
        {"no index 0", "class C\nmethod 1 int f()\n", nullptr,
         "x.cls:2: index 0 \"_packObject()\" is missing: the table must begin with it"},
        {"index 0 with another text", "class C\nmethod 0 int _fetch()\nmethod 1 int f()\n", nullptr,
         "x.cls:2: index 0 \"_packObject()\" is missing"},
        {"no table at all", "# nothing yet\nclass C : \tBase\n", BASE,
         "x.cls:2: class C has no method table: index 0 \"_packObject()\" is missing"},
        {"_packObject with a result", "class C\nmethod 0 int _packObject()\n", nullptr,
         "x.cls:2: method 0 \"_packObject()\" takes no result type"},
        {"swapped ids without a swap line",
         "class RemoteFile\nmethod 0 _packObject()\nmethod 2 int downLoad(PathName) hand\n"
         "method 1 int upLoad(PathName) hand\n",
         nullptr, "x.cls:3: index 2 is not the entry's position 1"},
        {"a swap line over a straight table",
         "class C\nswap 1 2\nmethod 0 _packObject()\nmethod 1 int f()\nmethod 2 int g()\n", nullptr,
         "x.cls:4: index 1 is not the entry's position 1, whose id the swap at line 2 makes 2"},
        {"a swap in a generated table",
         "class C\nswap 1 2\nmethod 0 _packObject()\nmethod 2 int f()\nmethod 1 int g()\n", nullptr,
         "x.cls:2: swap 1 2: class C is generated; only a table written by hand (header) trades ids"},
        {"a swap in a generated service table",
         "class C\npattern service\nswap 1 2\nmethod 0 _packObject()\nmethod 2 int f()\nmethod 1 int g()\n",
         nullptr, "x.cls:3: swap 1 2: class C is generated"},
        {"a swap beyond the table", "class C\nswap 1 5\nmethod 0 _packObject()\nmethod 1 int f()\n", nullptr,
         "x.cls:2: swap 1 5: the table has 2 entries"},
        {"a swap of index 0", "class C\nswap 0 1\nmethod 0 _packObject()\nmethod 1 int f()\n", nullptr,
         "x.cls:2: swap: index 0 \"_packObject()\" keeps its place"},
        {"an index in two swaps",
         "class C\nswap 1 2\nswap 2 3\nmethod 0 _packObject()\nmethod 2 int f()\nmethod 1 int g()\nmethod 3 int h()\n",
         nullptr, "x.cls:3: swap: an index is swapped twice"},
        // types
        {"unknown parameter type", "class C\nmethod 0 _packObject()\nmethod 1 int f(Gadget const & g)\n", nullptr,
         "x.cls:3: unknown type 'Gadget' (declare it with type, enum or handle)"},
        {"unknown result type", "class C\nmethod 0 _packObject()\nmethod 1 Gadget f()\n", nullptr,
         "x.cls:3: unknown type 'Gadget'"},
        {"unknown sequence element", "class C\nmethod 0 _packObject()\nmethod 1 ORB_Sequence<Gadget> f()\n", nullptr,
         "x.cls:3: unknown type 'Gadget'"},
        {"unknown template", "class C\nmethod 0 _packObject()\nmethod 1 ORB_Vector<int> f()\n", nullptr,
         "x.cls:3: unknown type 'ORB_Vector<int>'"},
        {"unknown attribute type", "class C\nattr Gadget g\nmethod 0 _packObject()\n", nullptr,
         "x.cls:2: unknown type 'Gadget'"},
        {"unknown member type", "class C\nmethod 0 _packObject()\nmember Gadget make()\n", nullptr,
         "x.cls:3: unknown type 'Gadget'"},
        {"unknown typedef target", "type Id = Gadget\nclass C\nmethod 0 _packObject()\n", nullptr,
         "x.cls:1: unknown type 'Gadget'"},
        {"a type of another file that is no base",
         "class C\nmethod 0 _packObject()\nmethod 1 int f(implemId_t id)\n", "class Other\nmethod 0 _packObject()\ntype implemId_t = unsigned long\n",
         "x.cls:3: unknown type 'implemId_t'"},
        {"a nested type of a class of another file",
         "type Other::Id = int\nclass C\nmethod 0 _packObject()\n", "class Other\nmethod 0 _packObject()\n",
         "x.cls:1: Other::Id: Other is described in another file"},
        {"a typedef of itself", "type Id = Id\nclass C\nmethod 0 _packObject()\n", nullptr,
         "x.cls:1: unknown type 'Id'"},
        {"a typedef of itself through a template",
         "type List = ORB_Sequence<List>\nclass C\nmethod 0 _packObject()\nmethod 1 int f(List const & l)\n",
         nullptr, "x.cls:1: unknown type 'List'"},
        {"a built-in declared again", "type String\nclass C\nmethod 0 _packObject()\n", nullptr,
         "x.cls:1: String is a built-in type"},
        {"a class of the run declared a value", "type Base\nclass C\nmethod 0 _packObject()\n", BASE,
         "x.cls:1: Base is a class of this run; declare it with handle"},
        // republished slots
        {"a member both replacing and plain",
         "class D : Base\nmethod 0 _packObject()\nmember int f(int id) replaces plain\n", BASE,
         "x.cls:3: a member that takes a base's slot is virtual: replaces and plain exclude each other"},
        {"replaces with no base method",
         "class D : Base\nmethod 0 _packObject()\nmethod 1 int g(int x) replaces\n", BASE,
         "x.cls:3: \"g(int x)\" is marked replaces, but no base of D has g(int)"},
        {"replaces with other parameter types",
         "class D : Base\nmethod 0 _packObject()\nmethod 1 int f(int id) replaces\n", BASE,
         "x.cls:3: \"f(int id)\" is marked replaces, but no base of D has f(int)"},
        {"replaces in a root class", "class R\nmethod 0 _packObject()\nmethod 1 int f(int a) replaces\n", nullptr,
         "x.cls:3: \"f(int a)\" is marked replaces, but no base of R has f(int)"},
        {"a silent republish", "class D : Base\nmethod 0 _packObject()\nmethod 1 int shutdown()\n", BASE,
         "x.cls:3: \"shutdown()\" has the name and parameter types of Base's shutdown() (base.cls:6): mark it "
         "replaces"},
        {"a silent republish through a typedef",
         "class D : Base\nmethod 0 _packObject()\nmethod 1 int f(implemId_t other)\n", BASE,
         "x.cls:3: \"f(implemId_t other)\" has the name and parameter types of Base's f(unsigned long)"},
        {"a member over a base member", "class D : Base\nmethod 0 _packObject()\nmember int hand(int m)\n", BASE,
         "x.cls:3: member int hand(int m) has the name and parameter types of Base's hand(int) (base.cls:7)"},
        // bases
        {"undescribed base", "class D : Missing\nmethod 0 _packObject()\n", nullptr,
         "x.cls:1: base Missing of D is not described: give its description too, or its folder with -I"},
        {"base named twice", "class D : Base, virtual Base\nmethod 0 _packObject()\n", BASE,
         "x.cls:1: base Base of D is named twice"},
        {"a loop of bases", "class A : B\nmethod 0 _packObject()\nclass B : A\nmethod 0 _packObject()\n", nullptr,
         "x.cls:1: class A derives from itself"},
        {"a class described twice", "class Base\nmethod 0 _packObject()\n", BASE,
         "base.cls:1: class Base is described twice (first at x.cls:1)"},
        // parameters and flags
        {"nil on a non-handle", "class C\nmethod 0 _packObject()\nmethod 1 int f(String const & s) nil=s\n", nullptr,
         "x.cls:3: nil=s: \"f(String const & s)\" has no handle parameter s"},
        {"nil on no parameter", "class C\nmethod 0 _packObject()\nmethod 1 int f(C const & c) nil=d\n", nullptr,
         "x.cls:3: nil=d: \"f(C const & c)\" has no handle parameter d"},
        {"one-way with a result", "class C\nmethod 0 _packObject()\nmethod 1 int f() oneway\n", nullptr,
         "x.cls:3: one-way method \"f()\" has a result, but no reply is read"},
        {"one-way with an out parameter", "class C\nmethod 0 _packObject()\nmethod 1 void f(String & s) oneway\n",
         nullptr, "x.cls:3: one-way method \"f(String & s)\" has the out parameter s, but no reply is read"},
        {"unnamed stub parameter", "class C\nmethod 0 _packObject()\nmethod 1 int f(String const &)\n", nullptr,
         "x.cls:3: parameter 1 of \"f(String const &)\" has no name"},
        {"a parameter name twice", "class C\nmethod 0 _packObject()\nmethod 1 int f(int a, long a)\n", nullptr,
         "x.cls:3: parameter name a is used twice in \"f(int a, long a)\""},
        {"a hand entry without its member",
         "class C\nmethod 0 _packObject()\nmethod 1 int upLoad(PathName) hand\nmember int downLoad(PathName const & p)\n",
         nullptr, "x.cls:3: \"upLoad(PathName)\" is marked hand, but no member upLoad is declared"},
        {"state in a model class", "class C\nstate\nmethod 0 _packObject()\n", nullptr,
         "x.cls:2: state: only a service proxy has a _state() of its own"},
    };
    for (auto &c : cases) {
        // Every case runs in this one loop, so without the label a failure would not tell which
        // description it belongs to.
        SCOPED_TRACE(c.what);
        Outcome o = check(c.text, c.base);
        // Expectations, not assertions: a case that fails does not keep the later ones from
        // running.
        EXPECT_EQ(1, o.status);
        // The text is searched for, not compared whole, so a description may draw further
        // complaints beside the expected one. The full error text is printed when the search
        // fails.
        EXPECT_NE(std::string::npos, o.err.find(c.expected)) << o.err;
        // Complaints go to the error stream alone; a failed check leaves the output empty.
        EXPECT_EQ("", o.out);
    }
}

// What the reader cannot take: the line is named and the run fails, with
// the rest of the file still read.
TEST(StubgenChecks, LinesTheReaderRefuses) {
    // There is no base column: these faults lie in the form of a line and show without any other
    // file. A fault that needs a second class belongs in the table above.
    struct {
        char const *what;
        // Number limits are tried from both sides of the machine's sizes. 4294967296 is 2^32, one
        // more than the largest index, and cut to 32 bits it would pass for 0; the twenty nines do
        // not fit 64 bits either. In the control character case the escape \x01 ends at the
        // parenthesis, which is no hex digit; a digit or a letter from a to f there would be taken
        // into it.
        char const *text;
        char const *expected;
    } cases[] = {
        {"empty file", "", "x.cls:1: no class described"},
        {"comments only", "# a class to come\n\n", "x.cls:1: no class described"},
        {"unknown keyword", "class C\nmethod 0 _packObject()\nmethods 1 int f()\n", "x.cls:3: unknown keyword 'methods'"},
        {"a class line later", "method 0 _packObject()\nclass C\nmethod 0 _packObject()\n",
         "x.cls:1: 'method' before any class line"},
        {"negative index", "class C\nmethod 0 _packObject()\nmethod -1 int f()\n",
         "x.cls:3: method needs its index first, a number below 2^32, not '-1'"},
        {"index beyond 32 bits", "class C\nmethod 0 _packObject()\nmethod 4294967296 int f()\n",
         "x.cls:3: method needs its index first"},
        {"twenty digits", "class C\nmethod 0 _packObject()\nmethod 99999999999999999999 int f()\n",
         "x.cls:3: method needs its index first"},
        {"no signature", "class C\nmethod 0 _packObject()\nmethod 1 int\n", "x.cls:3: method 1 has no signature"},
        {"no result type", "class C\nmethod 0 _packObject()\nmethod 1 f()\n",
         "x.cls:3: method 1 needs a result type (void when it returns nothing)"},
        {"result by reference", "class C\nmethod 0 _packObject()\nmethod 1 String & f()\n",
         "x.cls:3: method 1: a result is returned by value"},
        {"open parenthesis", "class C\nmethod 0 _packObject()\nmethod 1 int f(int a\n",
         "x.cls:3: method 1: '(' without its ')'"},
        {"no name", "class C\nmethod 0 _packObject()\nmethod 1 int (int a)\n", "x.cls:3: method 1: no name before '('"},
        {"bad parameter", "class C\nmethod 0 _packObject()\nmethod 1 int f(int & & a)\n",
         "x.cls:3: method 1: parameter 'int & & a'"},
        {"unknown flag", "class C\nmethod 0 _packObject()\nmethod 1 int f() one-way\n",
         "x.cls:3: unknown flag 'one-way'"},
        {"flag twice", "class C\nmethod 0 _packObject()\nmethod 1 void f() oneway oneway\n",
         "x.cls:3: flag oneway given twice"},
        {"control character", "class C\nmethod 0 _packObject()\nmethod 1 int f(\x01)\n",
         "x.cls:3: control character 0x01 in the line"},
        {"bad class name", "class 1C\nmethod 0 _packObject()\n", "x.cls:1: class needs a name, not '1C'"},
        {"bad base", "class C : public Base\nmethod 0 _packObject()\n",
         "x.cls:1: base 'public Base' is no class name (NAME or virtual NAME)"},
        {"header that is no path", "class C\nheader a\"b.h\nmethod 0 _packObject()\n",
         "x.cls:2: header needs the one include path"},
        {"key twice", "class C\nkey C1\nkey C2\nmethod 0 _packObject()\n", "x.cls:3: key given twice"},
        {"key with blanks", "class C\nkey C 1\nmethod 0 _packObject()\n", "x.cls:2: key needs one name"},
        {"bad pattern", "class C\npattern services\nmethod 0 _packObject()\n",
         "x.cls:2: pattern is service or model, not 'services'"},
        {"type twice", "type Id = int\ntype Id = long\nclass C\nmethod 0 _packObject()\n",
         "x.cls:2: Id declared twice (first at line 1)"},
        {"empty typedef", "type Id =\nclass C\nmethod 0 _packObject()\n", "x.cls:1: type Id: nothing after '='"},
        {"swap of one", "class C\nswap 1\nmethod 0 _packObject()\n", "x.cls:2: swap needs two method indices"},
        {"member without result", "class C\nmethod 0 _packObject()\nmember broker()\n",
         "x.cls:3: member broker needs a result type"},
        {"attribute reference", "class C\nattr String & s\nmethod 0 _packObject()\n",
         "x.cls:2: attribute 'String & s': a cached attribute is a value"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // No base is passed, so x.cls is the only source and each complaint is about this text.
        Outcome o = check(c.text);
        EXPECT_EQ(1, o.status);
        // As in the first table, a part of the message is enough. The output stream is not looked
        // at here.
        EXPECT_NE(std::string::npos, o.err.find(c.expected)) << o.err;
    }
}

// Descriptions that are right and must pass without a word.
TEST(StubgenChecks, SoundDescriptionsPass) {
    // The counterparts of the faults above: mostly the same constructions with the missing word
    // supplied. A check made stricter is likely to show up here first.
    struct {
        char const *what;
        // The first case has a header and "swap 1 2", so ids 2 and 1 at positions 1 and 2 are
        // right, and each entry marked hand has a member of its name. In the second, D's f(Kind k)
        // needs no replaces although B has f(int): an enumeration, unlike a typedef, is not the
        // type beneath it. A class may also be used before its own line, as D is in C's method
        // other().
        char const *text;
        // With BASE, the derived class marks all three slots it takes, and its f(implemId_t id)
        // uses a typedef that only the base declares.
        char const *base;
    } cases[] = {
        {"swapped ids, said so, in the table written by hand",
         "class RemoteFile\npattern service\nheader orb/remotefile.h\ntype FileTransferMode = int\n"
         "type openType = char const *\nswap 1 2\n"
         "method 0 _packObject()\n"
         "method 2 int downLoad(PathName, FileTransferMode, openType) hand\n"
         "method 1 int upLoad(PathName, FileTransferMode, openType) hand\n"
         "member int downLoad(PathName const & path, FileTransferMode mode, openType type)\n"
         "member int upLoad(PathName const & path, FileTransferMode mode, openType type)\n",
         nullptr},
        {"an enumeration is a type of its own",
         "enum Kind\nclass B\nmethod 0 _packObject()\nmethod 1 int f(int id)\n"
         "class D : B\nmethod 0 _packObject()\nmethod 1 int f(Kind k)\n",
         nullptr},
        {"republished, said so",
         "class D : Base\npattern service\nmethod 0 _packObject()\nmethod 1 int shutdown() replaces\n"
         "method 2 int f(implemId_t id) replaces\nmember int hand(int x) replaces\n",
         BASE},
        {"overloads by type", "class C\nmethod 0 _packObject()\nmethod 1 int f(int a)\nmethod 2 int f(String const & a)\n",
         nullptr},
        {"CR line ends, tabs and comments",
         "# a class\r\nclass\tC   # trailing\r\nmethod 0\t_packObject()\r\n\r\nmethod 1 int\tf(int a)  # why\r\n", nullptr},
        {"handles of classes elsewhere",
         "handle Phase PhaseVersion\nclass C\nmethod 0 _packObject()\n"
         "method 1 ORB_Sequence<PhaseVersion> f(Phase const & p, PhaseVersion const & q) nil=q\n",
         nullptr},
        {"two classes in one file",
         "class C\nmethod 0 _packObject()\nmethod 1 D other()\nclass D : C\nkey D_key\ndisplay D_class\n"
         "argfile ox\nmethod 0 _packObject()\n",
         nullptr},
        {"a declared handle of a class of the run", "handle Base\nclass C\nmethod 0 _packObject()\nmethod 1 Base b()\n",
         BASE},
        {"an empty table but index 0", "class C\nmethod 0 _packObject()\n", nullptr},
        {"the model's root and a level with two bases over a shared virtual one",
         "class RepositoryObject\nhandle Corporate\nattr String name\nattr Corporate corporate\n"
         "method 0 _packObject()\nmethod 1 int lockForWrite(String const & reason) virtual\n"
         "method 2 int lockForRead(String const & reason) virtual\nmethod 3 int unlock() virtual\n"
         "class ControlledObject : RepositoryObject\nmethod 0 _packObject()\n"
         "class CustomLevelVersion : virtual ControlledObject\n"
         "method 0 _packObject()\nmethod 1 int copy(ConfigVersion const & version) virtual\n"
         "class Version : virtual ControlledObject\nmethod 0 _packObject()\nmethod 1 int freeze(String const & c) virtual\n"
         "class ConfigVersion : CustomLevelVersion, Version\nargfile ox\nenum LinkObject::LinkStatus\n"
         "attr ConfigVersion previous\nmethod 0 _packObject()\n"
         "method 1 int freezeStub(String const & comments) client\n"
         "member int freeze(String const & comments) replaces\n"
         "method 2 int selectStub(ConfigVersion const & version, LinkObject::LinkStatus status) nil=version\n"
         "method 3 int copy(ConfigVersion const & version) virtual replaces\n"
         "member Location directory()\n",
         nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = check(c.text, c.base);
        // The error text is checked as well as the status, so a mere warning would fail the case
        // too.
        EXPECT_EQ(0, o.status);
        // Comparing with an empty text also prints whatever was said, so the unexpected complaint
        // can be read in the failure.
        EXPECT_EQ("", o.err);
    }
}

// The dump fills in what the checks learn: the base a slot comes from
// (the nearest, through a middle class found elsewhere), the result kinds
// and failure values, and the nil flags.
TEST(StubgenChecks, DumpShowsWhatTheChecksResolved) {
    // Built by hand because check takes at most one further source, and here the chain D, Mid,
    // Base spans three files. Base is listed before Mid, so the order of the sources does not
    // follow the derivation. Both have hand(int), which makes it visible which of the two the dump
    // names.
    std::vector<Source> sources = {
        Source{"x.cls",
               "class D : Mid\npattern service\n"
               "method 0 _packObject()\n"
               "method 1 int shutdown() replaces\n"
               "method 2 long count(Mid const & m, Base b) nil=b fail=-7\n"
               "method 3 unsigned short version()\n"
               "method 4 Date when()\n"
               "member int hand(int x) replaces\n",
               true},
        Source{"base.cls", BASE, false},
        Source{"mid.cls", "class Mid : Base\npattern service\nmethod 0 _packObject()\nmember int hand(int y) replaces\n",
               false},
    };
    std::ostringstream out, err;
    // An assertion, because a failed run prints no model: the comparison below would then only
    // show an empty text, while the reason is in err.
    ASSERT_EQ(0, process(sources, Mode::DUMP, out, err)) << err.str();
    // The slot of shutdown() is traced to Base, since Mid does not have it, but that of hand(int)
    // to Mid, which is nearer. Failure values come from the result kind unless given: int gets -1,
    // unsigned short 0, Date its default, while count keeps its own -7. Key and display fall back
    // to the class name. Only D appears; the two classes from the search path are read but not
    // printed.
    EXPECT_EQ("file x.cls\n"
              "class D\n"
              "  key D\n"
              "  display D\n"
              "  pattern service\n"
              "  base Mid\n"
              "  method 0 \"_packObject()\"\n"
              "  method 1 \"shutdown()\" -> int kind=int fail=-1 replaces Base\n"
              "  method 2 \"count(Mid const & m, Base b)\" -> long kind=scalar fail=-7\n"
              "    in Mid const & m\n"
              "    in Base b nil\n"
              "  method 3 \"version()\" -> unsigned short kind=scalar fail=0\n"
              "  method 4 \"when()\" -> Date kind=value fail=default\n"
              "  member \"int hand(int x)\" replaces Mid\n"
              "    in int x\n",
              out.str());
}

// A base missing up the chain is the one complaint: the slots above it
// cannot be judged, so a replaces there is not blamed.
TEST(StubgenChecks, MissingGrandparentIsTheOnlyComplaint) {
    Outcome o = check("class D : Mid\nmethod 0 _packObject()\nmethod 1 int g() replaces\n"
                      "class Mid : Gone\nmethod 0 _packObject()\n");
    EXPECT_EQ(1, o.status);
    EXPECT_EQ("x.cls:4: base Gone of Mid is not described: give its description too, or its folder with -I\n", o.err);
}

// A check that fails prints no model: half a dump would be taken for one.
TEST(StubgenChecks, NoDumpAfterAFault) {
    // The index fault is the one that opens the table of faults; only the mode differs. The null
    // base has to be written out, since the mode comes after it.
    Outcome o = check("class C\nmethod 0 _packObject()\nmethod 2 int f()\n", nullptr, Mode::DUMP);
    // The status must show the fault in this mode too: an empty output alone could be taken for a
    // run with nothing to print.
    EXPECT_EQ(1, o.status);
    EXPECT_EQ("", o.out);
}
