/*
 * Turns the text of one description into a Description, reading it line by line. read() strips the
 * '#' comment, splits off the keyword and hands both parts to line(), which picks the routine for
 * that keyword. Faults go through fail(), which reports and counts but does not stop the reading,
 * so one pass can report many of them. The routines share out_, line_ and errors_, set up by
 * read(), and the running number order_, which read() leaves as it is. A method, member or other
 * class detail belongs to the last class line above it; type, enum and handle lines may stand
 * before any class.
 */
#include "stubgen/reader.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "stubgen/diagnostics.h"
#include "stubgen/typetext.h"

namespace stubgen {
namespace {

// Extraction skips runs of blanks and tabs, so blank text gives an empty vector and no word is
// ever empty. Callers use the word count to tell missing or surplus arguments.
std::vector<std::string> words(std::string const &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Method ids are 32-bit on the wire; digits only, so "-1" and "0x10" are refused.
bool parseIndex(std::string const &text, unsigned long &value) {
    // Ten digits are enough for 4294967295, and the largest ten-digit number still fits 64 bits,
    // so the sum below cannot wrap before the range test. Leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned long long>(c - '0');
    }
    // 4294967296 has ten digits too, so the length test alone does not keep the value within 32
    // bits. On a refusal `value` keeps what it held.
    if (v > 0xFFFFFFFFull)
        return false;
    value = static_cast<unsigned long>(v);
    return true;
}

// A digit may come first here, so "3d" is accepted as a key or display text.
bool isKeyText(std::string const &text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Plain range tests, independent of the locale, which also take bytes above 0x7F (negative where
// char is signed) without trouble.
bool isIdentChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The start of the name that ends just before '(' at `open`, or `open`
// itself when no name is there.
std::size_t nameStart(std::string const &text, std::size_t open) {
    // For "long get(int)" with `open` at 8 the walk stops at 5, the 'g'. In "get (int)" the
    // character before '(' is a blank, so `open` comes back and the callers report a missing name.
    std::size_t at = open;
    while (at > 0 && isIdentChar(text[at - 1]))
        --at;
    return at;
}

// The values an enumerator of an enumeration travelling as `wire` may
// take: the wire type's, at most the 32 bits every integer travels in.
bool wireRange(std::string const &wire, long long &low, long long &high) {
    // The ranges are written out rather than taken from the host's types: long stays at 32 bits
    // and plain char runs from -128 to 127 wherever the generator is built.
    static struct {
        char const *wire;
        long long low, high;
    } const ranges[] = {
        {"int", -2147483647LL - 1, 2147483647LL},  {"long", -2147483647LL - 1, 2147483647LL},
        {"signed", -2147483647LL - 1, 2147483647LL}, {"signed int", -2147483647LL - 1, 2147483647LL},
        {"long int", -2147483647LL - 1, 2147483647LL}, {"unsigned", 0, 4294967295LL},
        {"unsigned int", 0, 4294967295LL}, {"unsigned long", 0, 4294967295LL},
        {"short", -32768, 32767}, {"unsigned short", 0, 65535},
        {"char", -128, 127}, {"signed char", -128, 127}, {"unsigned char", 0, 255},
    };
    // The spelling must match an entry exactly. For any other text `low` and `high` are left alone
    // and the caller has to look at the result first.
    for (auto const &r : ranges) {
        if (wire == r.wire) {
            low = r.low;
            high = r.high;
            return true;
        }
    }
    return false;
}

// A decimal number, "-" allowed, without leading zeros (C++ would read
// "010" as octal); at most 11 digits, so that it fits whatever the range.
bool parseValue(std::string const &text, long long &value) {
    // `at` skips the one sign allowed. A second '-' meets the digit test in the loop and is
    // refused, and a lone "-" leaves no digits.
    std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
    std::size_t const digits = text.size() - at;
    if (digits == 0 || digits > 11 || (digits > 1 && text[at] == '0'))
        return false;
    long long v = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return false;
        v = v * 10 + (text[at] - '0');
    }
    // text[0] exists here, since at least one digit was counted above.
    if (text[0] == '-' && v == 0)
        return false;  // "-0"
    value = text[0] == '-' ? -v : v;
    return true;
}

}  // namespace

// Reports at the current line and returns normally, so a caller that must not go on has to return
// or continue itself. The count decides what read() answers.
void Reader::fail(std::string const &message) {
    diag_.error(file_, line_, message);
    ++errors_;
}

// Returns true when no fault was reported. On false, `out` still holds whatever was understood, so
// the result has to be checked before `out` is used as complete.
bool Reader::read(std::string const &file, std::string const &text, Description &out) {
    out = Description();
    out.file = file;
    // The line routines write straight into the caller's object through this pointer, which is
    // valid for the length of this call; it is cleared again at the end.
    out_ = &out;
    file_ = file;
    errors_ = 0;
    line_ = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A last line without '\n' is read like the others, and a final '\n' does not add an empty
        // line to the count.
        std::size_t eol = text.find('\n', pos);
        std::string raw = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? text.size() : eol + 1;
        ++line_;
        // Drops the '\r' of a CRLF line end, which the control character test below would
        // otherwise refuse.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        bool clean = true;
        // Runs before the comment is cut off, so a control character inside a comment is refused
        // as well. Going through unsigned char keeps bytes from 0x80 up out of the test. The break
        // limits it to one message a line.
        for (char c : raw) {
            unsigned char u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", u);
                fail(std::string("control character ") + hex + " in the line");
                clean = false;
                break;
            }
        }
        if (!clean)
            continue;
        // '#' starts a comment wherever it stands, so no argument can contain one. Without a '#',
        // find gives npos and the whole line stays.
        std::string body = trim(raw.substr(0, raw.find('#')));
        if (body.empty())
            continue;
        std::size_t gap = body.find_first_of(" \t");
        std::string keyword = body.substr(0, gap);
        std::string rest = gap == std::string::npos ? "" : trim(body.substr(gap));
        line(keyword, rest);
    }
    if (out.classes.empty()) {
        line_ = 1;
        fail("no class described");
    }
    // Filled in after the last line because an empty key or display means "not given yet" to the
    // test for repeats in line(). A class `Foo` without a key line gets the key "Foo".
    for (ClassDesc &c : out.classes) {
        if (c.key.empty())
            c.key = c.name;
        if (c.display.empty())
            c.display = c.name;
    }
    out_ = nullptr;
    return errors_ == 0;
}

// Gives the class that the current line adds to, or null after reporting that there is none. The
// pointer is used for the one line being read, as a later class line makes another class the last.
ClassDesc *Reader::current(std::string const &keyword) {
    if (out_->classes.empty()) {
        fail("'" + keyword + "' before any class line");
        return nullptr;
    }
    return &out_->classes.back();
}

void Reader::line(std::string const &keyword, std::string const &rest) {
    if (keyword == "class") {
        classLine(rest);
        return;
    }
    // These lines, like class lines, are dealt with before current() is asked, because they need
    // no class above them.
    if (keyword == "type" || keyword == "enum" || keyword == "handle") {
        typeLine(keyword, rest);
        return;
    }
    // Checked before the class is looked up, so a misspelt keyword is reported as unknown even
    // above the first class line. A new keyword needs an entry here as well as a branch below.
    static char const *const known[] = {"key",   "display", "pattern", "argfile", "lastcreated", "state",
                                        "swap",  "attr",    "method",  "member",      "size",
                                        "complete", "header"};
    bool isKnown = false;
    for (char const *k : known)
        isKnown = isKnown || keyword == k;
    if (!isKnown) {
        fail("unknown keyword '" + keyword + "'");
        return;
    }
    // methodLine() and memberLine() take the last class without asking, and rely on this test
    // having passed.
    ClassDesc *c = current(keyword);
    if (!c)
        return;
    if (keyword == "method") {
        methodLine(rest);
    } else if (keyword == "member") {
        memberLine(rest);
    } else if (keyword == "key" || keyword == "display") {
        // An empty field doubles as the mark for "not given", which works because isKeyText()
        // refuses empty text.
        std::string &field = keyword == "key" ? c->key : c->display;
        if (!isKeyText(rest))
            fail(keyword + " needs one name of letters, digits and '_'");
        else if (!field.empty())
            fail(keyword + " given twice");
        else
            field = rest;
    } else if (keyword == "pattern") {
        if (rest == "service")
            c->pattern = Pattern::SERVICE;
        else if (rest == "model")
            c->pattern = Pattern::MODEL;
        else
            fail("pattern is service or model, not '" + rest + "'");
    } else if (keyword == "argfile") {
        if (!isIdentifier(rest))
            fail("argfile needs one file name");
        else if (!c->argFile.empty())
            fail("argfile given twice");
        else {
            c->argFile = rest;
            c->argFileLine = line_;
        }
    } else if (keyword == "size") {
        // Zero is refused along with malformed numbers. The repeat test goes by sizeLine, which is
        // nonzero once a size was taken, as lines count from 1.
        unsigned long n = 0;
        if (!parseIndex(rest, n) || n == 0)
            fail("size needs the table's number of entries");
        else if (c->sizeLine)
            fail("size given twice (first at line " + std::to_string(c->sizeLine) + ")");
        else {
            c->size = n;
            c->sizeLine = line_;
        }
    } else if (keyword == "header") {
        // The permitted characters leave out blanks, quotes, angle brackets and backslashes, so
        // the path can be written into an include line without escaping.
        if (rest.empty() || words(rest).size() != 1 ||
            rest.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./-") !=
                std::string::npos)
            fail("header needs the one include path of the class written by hand");
        else if (!c->header.empty())
            fail("header given twice");
        else
            c->header = rest;
    } else if (keyword == "lastcreated" || keyword == "state" || keyword == "complete") {
        // Three keywords share this branch: `at` refers to the field of the one given. It stores
        // the line number, nonzero meaning present, and that number also serves the message for a
        // repeat.
        int &at = keyword == "state" ? c->stateLine : keyword == "complete" ? c->completeLine : c->lastCreatedLine;
        if (!rest.empty())
            fail(keyword + " takes no argument");
        else if (at)
            fail(keyword + " given twice (first at line " + std::to_string(at) + ")");
        else
            at = line_;
    } else if (keyword == "swap") {
        std::vector<std::string> w = words(rest);
        Swap s;
        s.line = line_;
        if (w.size() != 2 || !parseIndex(w[0], s.a) || !parseIndex(w[1], s.b))
            fail("swap needs two method indices");
        else if (s.a == s.b)
            fail("swap of index " + w[0] + " with itself");
        else
            c->swaps.push_back(s);
    } else if (keyword == "attr") {
        Attr a;
        a.line = line_;
        std::string why;
        // The checks build on each other: parseParam() must have filled a.type before its parts
        // are looked at. References, pointers and void are refused because the attribute is held
        // as a value.
        if (rest.empty())
            fail("attr needs a type");
        else if (!parseParam(rest, a.type, a.name, why))
            fail("attribute '" + rest + "': " + why);
        else if (a.type.isRef || a.type.isPointer || a.type.base == "void")
            fail("attribute '" + rest + "': a cached attribute is a value");
        else
            c->attrs.push_back(a);
    }
}

// Reads NAME, or NAME : BASE, virtual BASE. The loop looks for the first single ':' and steps over
// "::" as a pair, so in "A::B : C" it stops at position 5.
void Reader::classLine(std::string const &rest) {
    std::size_t colon = std::string::npos;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != ':')
            continue;
        if (i + 1 < rest.size() && rest[i + 1] == ':') {
            ++i;
            continue;
        }
        colon = i;
        break;
    }
    ClassDesc c;
    c.file = file_;
    c.line = line_;
    c.name = trim(rest.substr(0, colon));
    // A class with a bad name is still added, as "?". The lines below it then have a class to go
    // to, instead of being reported as standing before any class or landing in the class above.
    if (!isIdentifier(c.name)) {
        fail("class needs a name, not '" + c.name + "'");
        c.name = "?";
    }
    if (colon != std::string::npos) {
        std::string list = rest.substr(colon + 1);
        std::size_t start = 0;
        for (;;) {
            std::size_t comma = list.find(',', start);
            std::string one = trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            Base b;
            b.line = line_;
            // A base is one word, or two with "virtual" first. Any other shape leaves b.name as
            // constructed, for the name check below to judge, while the message quotes the text as
            // written.
            std::vector<std::string> w = words(one);
            if (w.size() == 2 && w[0] == "virtual") {
                b.isVirtual = true;
                b.name = w[1];
            } else if (w.size() == 1) {
                b.name = w[0];
            }
            // ORB_proxy is kept as a flag and not put among the bases. "virtual ORB_proxy, X" sets
            // directOrbProxy and leaves X as the one base; "X, virtual ORB_proxy" is refused
            // because a base was already taken.
            if (!isIdentifier(b.name))
                fail("base '" + one + "' is no class name (NAME or virtual NAME)");
            else if (b.name != "ORB_proxy")
                c.bases.push_back(b);
            else if (!b.isVirtual || !c.bases.empty() || c.directOrbProxy)
                fail("ORB_proxy is a base only as the first one, and virtual");
            else
                c.directOrbProxy = true;
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    out_->classes.push_back(c);
}

// Reads INDEX RESULT NAME(PARAMETERS) FLAGS, as in "7 long get(int n) hand". A fault before the
// flags drops the method, while one in the flags is reported and the method kept.
void Reader::methodLine(std::string const &rest) {
    ClassDesc &c = out_->classes.back();
    Method m;
    m.line = line_;
    std::size_t gap = rest.find_first_of(" \t");
    std::string indexText = rest.substr(0, gap);
    if (!parseIndex(indexText, m.index)) {
        fail("method needs its index first, a number below 2^32, not '" + indexText + "'");
        return;
    }
    std::string text = gap == std::string::npos ? "" : trim(rest.substr(gap));
    std::size_t open = text.find('(');
    if (open == std::string::npos) {
        fail("method " + indexText + " has no signature");
        return;
    }
    // The name is found backwards from the first '(', which splits the text without parsing the
    // result type first: whatever precedes the name is the result.
    std::size_t at = nameStart(text, open);
    Declaration decl;
    std::string why;
    if (at == open) {
        fail("method " + indexText + ": no name before '('");
        return;
    }
    if (!parseDeclaration(text, at, decl, why)) {
        fail("method " + indexText + ": " + why);
        return;
    }
    // The signature runs from the name to the end of the declaration, without result or flags. For
    // "long get(int n) hand" it is "get(int n)".
    m.signature = text.substr(at, decl.end - at);
    m.name = decl.name;
    m.cppName = decl.name;
    m.params = decl.params;
    std::string resultText = trim(text.substr(0, at));
    // "_packObject()" alone may go without a result, and the comparison is exact: with a
    // parameter, or a blank between the parentheses, it needs one like the others.
    if (resultText.empty()) {
        if (m.signature != "_packObject()") {
            fail("method " + indexText + " needs a result type (void when it returns nothing)");
            return;
        }
    } else {
        if (!parseType(resultText, m.result, why)) {
            fail("method " + indexText + ": result '" + resultText + "': " + why);
            return;
        }
        if (m.result.isRef) {
            fail("method " + indexText + ": a result is returned by value, not as '" + resultText + "'");
            return;
        }
        // Marks that a result type was written, void included; it does not mean that a value comes
        // back.
        m.hasResult = true;
    }
    for (std::string const &flag : words(text.substr(decl.end))) {
        // Pointing at the chosen field lets the plain flags share a single test for repeats. It
        // stays null for flags that carry a value and for unknown ones.
        bool *set = nullptr;
        if (flag == "oneway")
            set = &m.oneway;
        else if (flag == "hand")
            set = &m.hand;
        else if (flag == "client")
            set = &m.client;
        else if (flag == "virtual")
            set = &m.isVirtual;
        else if (flag == "replaces")
            set = &m.replaces;
        if (set) {
            if (*set)
                fail("flag " + flag + " given twice");
            *set = true;
        } else if (flag.compare(0, 4, "nil=") == 0) {
            // "nil=a,b" adds a and then b. Flags are split at blanks, so the list must be written
            // without any: in "nil=a, b" the first word ends in an empty name and "b" becomes an
            // unknown flag. The names are checked here for their form, not against m.params.
            std::string list = flag.substr(4);
            std::size_t start = 0;
            for (;;) {
                std::size_t comma = list.find(',', start);
                std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!isIdentifier(name)) {
                    fail("nil= needs parameter names, not '" + name + "'");
                } else {
                    m.nilNames.push_back(name);
                }
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else if (flag.compare(0, 4, "cpp=") == 0) {
            if (!isIdentifier(flag.substr(4))) {
                fail("cpp= needs a C++ name, not '" + flag.substr(4) + "'");
            } else {
                m.cppName = flag.substr(4);
            }
        } else if (flag.compare(0, 5, "fail=") == 0) {
            if (flag.size() == 5) {
                fail("fail= needs a value");
            } else {
                // The text is taken as written and not parsed here. It cannot contain a blank,
                // since that would have ended the flag.
                m.fail = flag.substr(5);
            }
        } else {
            fail("unknown flag '" + flag + "' (oneway, hand, client, virtual, replaces, nil=, cpp=, fail=)");
        }
    }
    // A bad flag keeps the entry: dropping it would shift every later position.
    m.order = order_++;
    c.methods.push_back(m);
}

// Works like methodLine() without an index, but is stricter: a fault in the flags drops the
// member, where a method would be kept for the sake of its position.
void Reader::memberLine(std::string const &rest) {
    ClassDesc &c = out_->classes.back();
    Member m;
    m.line = line_;
    std::size_t open = rest.find('(');
    // nameStart() needs a real position, so without a '(' the npos is passed on and the test below
    // reports it.
    std::size_t at = open == std::string::npos ? open : nameStart(rest, open);
    if (open == std::string::npos || at == open) {
        fail("member needs a declaration: result, name and parameters");
        return;
    }
    Declaration decl;
    std::string why;
    if (!parseDeclaration(rest, at, decl, why)) {
        fail("member: " + why);
        return;
    }
    std::string resultText = trim(rest.substr(0, at));
    if (resultText.empty()) {
        fail("member " + decl.name + " needs a result type (void when it returns nothing)");
        return;
    }
    if (!parseType(resultText, m.result, why)) {
        fail("member " + decl.name + ": result '" + resultText + "': " + why);
        return;
    }
    m.name = decl.name;
    m.params = decl.params;
    std::vector<std::string> flags = words(rest.substr(decl.end));
    std::size_t i = 0;
    // const counts as part of the declaration and is accepted directly after the parameters;
    // further on it is an unknown flag.
    if (!flags.empty() && flags[0] == "const") {
        m.isConst = true;
        i = 1;
    }
    // Rebuilt so that the spacing before const is uniform: "long get()   const replaces" is stored
    // as "long get() const".
    m.declaration = trim(rest.substr(0, decl.end)) + (m.isConst ? " const" : "");
    for (; i < flags.size(); ++i) {
        // A flag given twice fails its own condition and falls through to the last branch, so
        // repeats are refused there too.
        if (flags[i] == "replaces" && !m.replaces) {
            m.replaces = true;
        } else if (flags[i] == "plain" && !m.plain) {
            m.plain = true;
        } else if (flags[i].compare(0, 5, "attr=") == 0 && m.answers.empty() && isIdentifier(flags[i].substr(5))) {
            m.answers = flags[i].substr(5);
        } else {
            fail("unknown flag '" + flags[i] + "' of a member (replaces, plain, attr=)");
            return;
        }
    }
    if (m.plain && m.replaces) {
        fail("a member that takes a base's slot is virtual: replaces and plain exclude each other");
        return;
    }
    // Methods and members draw from the same counter, so their order values show how the accepted
    // lines of both kinds were interleaved.
    m.order = order_++;
    c.members.push_back(m);
}

// Collects what the line declares in `decls` and adds it to the known types at the end, where
// repeats are found. A handle line can declare several names, and a bad one among them does not
// stop the rest.
void Reader::typeLine(std::string const &keyword, std::string const &rest) {
    std::vector<TypeDecl> decls;
    if (keyword == "handle") {
        std::vector<std::string> w = words(rest);
        if (w.empty())
            fail("handle needs class names");
        for (std::string const &name : w) {
            TypeDecl d;
            d.line = line_;
            d.kind = TypeDecl::HANDLE;
            d.name = name;
            if (!isIdentifier(name))
                fail("handle needs class names, not '" + name + "'");
            else
                decls.push_back(d);
        }
    } else {
        TypeDecl d;
        d.line = line_;
        d.kind = keyword == "enum" ? TypeDecl::ENUM : TypeDecl::VALUE;
        // `enum NAME [= WIRE] { A = 1, B = 2 }`: the braces close the line.
        std::string head = rest;
        std::string list;
        bool const listed = rest.find('{') != std::string::npos;
        if (listed || rest.find('}') != std::string::npos) {
            std::size_t const open = rest.find('{');
            if (keyword != "enum") {
                fail("only an enum line lists enumerators ('{' and '}')");
                return;
            }
            // Together these ask for exactly one '{' and one '}', with the '}' as the last
            // character. `rest` is not empty here, as one of the braces was found in it.
            if (!listed || rest.back() != '}' || rest.find('}') != rest.size() - 1 ||
                rest.find('{', open + 1) != std::string::npos) {
                fail("enum: the enumerators are one list in braces that ends the line ({ A = 1, B = 2 })");
                return;
            }
            head = trim(rest.substr(0, open));
            // Takes what lies between the braces. For "E { A = 1 }", 11 characters with `open` at
            // 2, that is 7 characters from position 3: " A = 1 ".
            list = rest.substr(open + 1, rest.size() - open - 2);
        }
        // Searched in `head`, after the list was cut away, so the '=' of an enumerator is not
        // mistaken for the one before the wire type.
        std::size_t eq = head.find('=');
        d.name = trim(head.substr(0, eq));
        if (!isQualifiedName(d.name)) {
            fail(keyword + " needs a type name, not '" + d.name + "'");
            return;
        }
        if (eq != std::string::npos) {
            d.wire = trim(head.substr(eq + 1));
            TypeRef wire;
            std::string why;
            if (d.wire.empty()) {
                fail(keyword + " " + d.name + ": nothing after '='");
                return;
            }
            if (!parseType(d.wire, wire, why)) {
                fail(keyword + " " + d.name + " = " + d.wire + ": " + why);
                return;
            }
            // Keeps the text parseType() gives instead of the one typed, and that text is what
            // wireRange() compares with its table.
            d.wire = wire.text;
        }
        if (listed)
            readEnumerators(d, list);  // a fault there still leaves the type known
        decls.push_back(d);
    }
    // Each accepted name is added before the next is compared, so "handle A A" is caught within
    // its own line. The first declaration stays and the later one is dropped.
    for (TypeDecl const &d : decls) {
        bool twice = false;
        for (TypeDecl const &old : out_->types) {
            if (old.name == d.name) {
                fail(d.name + " declared twice (first at line " + std::to_string(old.line) + ")");
                twice = true;
                break;
            }
        }
        if (!twice)
            out_->types.push_back(d);
    }
}

// The list in an enum line's braces: each enumerator NAME = VALUE, its
// value written out (the values are the server's: none is counted on),
// no name and no value twice, each value one the wire type carries.
void Reader::readEnumerators(TypeDecl &d, std::string const &list) {
    // An enum without "= WIRE" has its values checked against the range of int; d.wire itself
    // stays empty.
    std::string const wire = d.wire.empty() ? "int" : d.wire;
    long long low = 0, high = 0;
    if (!wireRange(wire, low, high)) {
        fail("enum " + d.name + ": enumerators need an integer wire type, not '" + wire + "'");
        return;
    }
    if (trim(list).empty()) {
        fail("enum " + d.name + ": the braces list no enumerator (leave them out)");
        return;
    }
    std::size_t pos = 0;
    // The test is <= so that a comma at the very end gives one more, empty item: for "A = 1,"
    // `pos` becomes 6, the size, and the next round reports it. After the last item `pos` is size
    // + 1, which ends the loop.
    while (pos <= list.size()) {
        std::size_t comma = list.find(',', pos);
        std::string item = trim(list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        pos = comma == std::string::npos ? list.size() + 1 : comma + 1;
        if (item.empty()) {
            fail("enum " + d.name + ": an empty enumerator (a ',' too many)");
            continue;
        }
        std::size_t const eq = item.find('=');
        Enumerator e;
        e.name = trim(item.substr(0, eq));
        // The value is what follows the first '=', so "A = = 1" leaves "= 1", which parseValue()
        // refuses.
        std::string const value = eq == std::string::npos ? "" : trim(item.substr(eq + 1));
        if (!isIdentifier(e.name)) {
            fail("enum " + d.name + ": enumerator '" + item + "' needs a name (NAME = VALUE)");
            continue;
        }
        if (eq == std::string::npos) {
            fail("enum " + d.name + ": enumerator " + e.name + " needs its value (" + e.name + " = N)");
            continue;
        }
        if (!parseValue(value, e.value)) {
            fail("enum " + d.name + ": the value of " + e.name + " is a decimal number, not '" + value + "'");
            continue;
        }
        // parseValue() admits up to 11 digits whatever the type, so the range is tested here: 256
        // is refused for unsigned char, and -1 for unsigned.
        if (e.value < low || e.value > high) {
            fail("enum " + d.name + ": the value " + value + " of " + e.name + " does not travel as " + wire + " (" +
                 std::to_string(low) + " to " + std::to_string(high) + ")");
            continue;
        }
        // The name is compared first, so an enumerator repeated with the same value gives one
        // message for that pair, not two. It is still appended, but the counted fault makes read()
        // return false.
        for (Enumerator const &old : d.enumerators) {
            if (old.name == e.name) {
                fail("enum " + d.name + ": enumerator " + e.name + " is given twice");
            } else if (old.value == e.value) {
                fail("enum " + d.name + ": " + e.name + " and " + old.name + " have the one value " + value);
            }
        }
        d.enumerators.push_back(e);
    }
}

}  // namespace stubgen
