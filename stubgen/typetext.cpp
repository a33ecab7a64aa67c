/*
 * Parses the C++ type and parameter syntax of descriptions in two steps. First tokenize cuts the
 * text into words, '*' and '&', with the parsed template arguments beside each token; then
 * buildType folds a leading run of tokens into one TypeRef. parseType uses all tokens, parseParam
 * first tries to keep the last one back as a name, and parseDeclaration hands it the pieces of a
 * parameter list. Template arguments go back through parseType, so nesting is handled by
 * recursion. accessorName turns a parsed type into a method name.
 */
#include "stubgen/typetext.h"

namespace stubgen {
namespace {

// Plain ASCII ranges, so the answer does not hang on the locale and a byte above 127 is no part of
// a name.
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

// The words a built-in type is made of; none of them can be a name.
bool isTypeKeyword(std::string const &word) {
    static char const *const words[] = {"unsigned", "signed", "short", "long", "int",
                                        "char",     "double", "float", "bool", "void"};
    for (char const *w : words)
        if (word == w)
            return true;
    return false;
}

// Splits on blanks, '&' and '*'; a name keeps its "::" parts and its
// template arguments, which are parsed (and so checked) as types of their
// own and spelled canonically.
bool tokenize(std::string const &text, std::vector<std::string> &tokens, std::vector<std::vector<TypeRef>> &args,
              std::string &why) {
    std::size_t i = 0;
    std::size_t const n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '&' || c == '*') {
            tokens.push_back(std::string(1, c));
            // Both vectors grow together, an empty list standing beside a token without arguments,
            // because buildType reads args[i] for tokens[i].
            args.emplace_back();
            ++i;
        } else if (isIdentStart(c)) {
            std::size_t start = i;
            // Every ':' is taken in here and judged afterwards, so `a:b` and `a::` are refused as
            // names instead of being cut in two.
            while (i < n && (isIdentChar(text[i]) || text[i] == ':'))
                ++i;
            std::string word = text.substr(start, i - start);
            if (!isQualifiedName(word)) {
                why = "'" + word + "' is no name";
                return false;
            }
            std::vector<TypeRef> targs;
            // The '<' has to follow the name directly; after a blank it is an unexpected
            // character. An empty list `A<>` fails too, as its one argument has no type.
            if (i < n && text[i] == '<') {
                int depth = 0;
                std::size_t j = i;
                std::size_t argStart = i + 1;
                for (; j < n; ++j) {
                    char d = text[j];
                    if (d == '<') {
                        ++depth;
                    } else if (d == '>' || (d == ',' && depth == 1)) {
                        // In `A<B, C<D>>` the comma at depth 1 closes `B`, the first '>' brings
                        // the depth from 2 to 1 and stays in the argument, and the second reaches
                        // 0 and closes `C<D>`.
                        if (d == '>')
                            --depth;
                        if (depth == 0 || d == ',') {
                            TypeRef arg;
                            if (!parseType(text.substr(argStart, j - argStart), arg, why))
                                return false;
                            targs.push_back(arg);
                            argStart = j + 1;
                        }
                        if (depth == 0)
                            break;
                    }
                }
                if (j == n) {
                    why = "'<' without its '>'";
                    return false;
                }
                // Rebuilt from the parsed arguments, so `A< String >` and `A<String>` give the
                // same text.
                word += '<';
                for (std::size_t k = 0; k < targs.size(); ++k)
                    word += (k ? ", " : "") + targs[k].text;
                word += '>';
                i = j + 1;
            }
            tokens.push_back(word);
            args.push_back(targs);
        } else {
            why = std::string("unexpected character '") + c + "'";
            return false;
        }
    }
    return true;
}

// Reads the first `count` tokens; parseParam passes one less than all to try the last as a name.
// `type` is written on success alone.
bool buildType(std::vector<std::string> const &tokens, std::vector<std::vector<TypeRef>> const &args,
               std::size_t count, TypeRef &type, std::string &why) {
    TypeRef t;
    std::vector<std::string> words;
    bool named = false;  // a class or typedef name among the words
    for (std::size_t i = 0; i < count; ++i) {
        std::string const &tok = tokens[i];
        if (tok == "const") {
            t.isConst = true;
        } else if (tok == "*") {
            // `*&` passes as a reference to a pointer, while `**`, `&*` and `&&` are refused.
            if (t.isPointer || t.isRef) {
                why = "only one '*' or '&' is understood";
                return false;
            }
            t.isPointer = true;
        } else if (tok == "&") {
            if (t.isRef) {
                why = "only one '&' is understood";
                return false;
            }
            t.isRef = true;
        } else {
            if (t.isPointer || t.isRef) {
                why = "'" + tok + "' after '*' or '&'";
                return false;
            }
            if (!isTypeKeyword(tok)) {
                // A class or typedef name stands alone: `unsigned Config` and `Config int` are
                // both refused, while built-in words may follow one another as in `unsigned long`.
                if (named || !words.empty()) {
                    why = "'" + tok + "' cannot follow '" + words.back() + "'";
                    return false;
                }
                named = true;
                t.args = args[i];
            } else if (named) {
                why = "'" + tok + "' cannot follow '" + words.back() + "'";
                return false;
            }
            words.push_back(tok);
        }
    }
    if (words.empty()) {
        why = "no type";
        return false;
    }
    for (std::size_t i = 0; i < words.size(); ++i)
        t.base += (i ? " " : "") + words[i];
    // `base` is the bare name that a scope looks up, while `text` keeps the arguments:
    // `ORB_Sequence<String> &` has the base `ORB_Sequence`.
    if (!t.args.empty())
        t.base = t.base.substr(0, t.base.find('<'));
    t.text = words.size() == 1 ? words[0] : t.base;
    if (t.isConst)
        t.text += " const";
    if (t.isPointer)
        t.text += " *";
    if (t.isRef)
        t.text += " &";
    type = t;
    return true;
}

}  // namespace

std::string trim(std::string const &text) {
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    std::size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}


bool isIdentifier(std::string const &text) {
    if (text.empty() || !isIdentStart(text[0]))
        return false;
    for (char c : text)
        if (!isIdentChar(c))
            return false;
    return true;
}

bool isQualifiedName(std::string const &text) {
    std::size_t start = 0;
    for (;;) {
        std::size_t sep = text.find("::", start);
        if (!isIdentifier(text.substr(start, sep == std::string::npos ? std::string::npos : sep - start)))
            return false;
        if (sep == std::string::npos)
            return true;
        start = sep + 2;
    }
}

bool parseType(std::string const &text, TypeRef &type, std::string &why) {
    std::vector<std::string> tokens;
    std::vector<std::vector<TypeRef>> args;
    if (!tokenize(text, tokens, args, why))
        return false;
    return buildType(tokens, args, tokens.size(), type, why);
}

bool parseParam(std::string const &text, TypeRef &type, std::string &name, std::string &why) {
    std::vector<std::string> tokens;
    std::vector<std::vector<TypeRef>> args;
    if (!tokenize(text, tokens, args, why))
        return false;
    name.clear();
    // The last word names the parameter when it is no type word and what
    // comes before it is still a whole type ("const String" is a type).
    if (tokens.size() >= 2) {
        std::string const &last = tokens.back();
        std::string ignored;
        TypeRef t;
        // `int pid` gives int and pid. In `String const &` the last token is '&', and in `const
        // String` the rest is no type, so both fall through to the whole parse, whose reason is
        // the one reported.
        if (isIdentifier(last) && last != "const" && !isTypeKeyword(last) &&
            buildType(tokens, args, tokens.size() - 1, t, ignored)) {
            name = last;
            type = t;
            return true;
        }
    }
    return buildType(tokens, args, tokens.size(), type, why);
}

// `at` has to point at the name itself, and a blank between the name and the '(' is refused
// because the name is not trimmed. On failure `decl` may be partly filled.
bool parseDeclaration(std::string const &text, std::size_t at, Declaration &decl, std::string &why) {
    std::size_t open = text.find('(', at);
    if (open == std::string::npos) {
        why = "no '('";
        return false;
    }
    decl.name = text.substr(at, open - at);
    if (!isIdentifier(decl.name)) {
        why = "'" + decl.name + "' is no method name";
        return false;
    }
    // The first ')' is taken, so a nested pair leaves its '(' in `inner`, where the next test
    // finds it.
    std::size_t close = text.find(')', open);
    if (close == std::string::npos) {
        why = "'(' without its ')'";
        return false;
    }
    std::string inner = text.substr(open + 1, close - open - 1);
    if (inner.find('(') != std::string::npos) {
        why = "parentheses inside a parameter list";
        return false;
    }
    decl.params.clear();
    // For `open(int fd) const` this is 12, and the caller finds ` const` from there on.
    decl.end = close + 1;
    if (trim(inner).empty() || trim(inner) == "void")
        return true;
    // Split at the commas outside template arguments.
    int depth = 0;
    std::size_t start = 0;
    // Runs one step past the end and reads a comma there, so the last parameter is cut by the same
    // branch; a trailing comma leaves an empty one and fails.
    for (std::size_t i = 0; i <= inner.size(); ++i) {
        char c = i < inner.size() ? inner[i] : ',';
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (c == ',' && depth <= 0) {
            std::string one = trim(inner.substr(start, i - start));
            Param p;
            if (one.empty()) {
                why = "an empty parameter";
                return false;
            }
            if (!parseParam(one, p.type, p.name, why)) {
                why = "parameter '" + one + "': " + why;
                return false;
            }
            if (p.type.base == "void" && !p.type.isPointer) {
                why = "parameter '" + one + "' is void";
                return false;
            }
            // `String & host` is OUT; `String const & host` and `Config * c` are IN.
            p.direction = p.type.isRef && !p.type.isConst ? Direction::OUT : Direction::IN;
            decl.params.push_back(p);
            start = i + 1;
        }
    }
    return true;
}

}  // namespace stubgen

namespace stubgen {

std::string accessorName(Attr const &attr) {
    if (!attr.name.empty())
        return attr.name;
    TypeRef const &t = attr.type.args.empty() ? attr.type : attr.type.args[0];
    std::string base = t.base;
    std::size_t colons = base.rfind("::");
    if (colons != std::string::npos)
        base = base.substr(colons + 2);
    // A base with blanks is made of built-in words, so what is left after the cut is a keyword and
    // the answer is empty.
    std::size_t blank = base.rfind(' ');  // "unsigned int"
    if (blank != std::string::npos)
        base = base.substr(blank + 1);
    if (isTypeKeyword(base))
        return "";  // a scalar names no accessor: the attribute needs a name
    if (!base.empty() && base[0] >= 'A' && base[0] <= 'Z')
        base[0] = static_cast<char>(base[0] - 'A' + 'a');
    return attr.type.args.empty() ? base : base + "List";
}

}  // namespace stubgen
