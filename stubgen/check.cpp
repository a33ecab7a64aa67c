/*
 * Judges a whole run of class descriptions before anything is generated from it, and reports each
 * contradiction against the description's file and line. RunChecker goes over the run in several
 * passes, since later checks read what earlier ones gathered for other classes: which bases are
 * sound, what each proxy declares, which parameters may be empty. An error does not stop the run;
 * a check that would give misleading results on bad input is narrowed or skipped instead. The
 * passes also complete the model, writing fail values, result kinds, nil marks and the origin of
 * republished slots into the descriptions. checkRun is the way in.
 */
#include "stubgen/check.h"

#include <map>
#include <set>

#include "stubgen/diagnostics.h"
#include "stubgen/emitutil.h"
#include "stubgen/headers.h"
#include "stubgen/index.h"
#include "stubgen/types.h"
#include "stubgen/typetext.h"

namespace stubgen {
namespace {

// Turns a typedef's text back into a TypeRef for a scope lookup. The parse result and its reason
// are dropped, so this is only for text that has already been parsed once.
TypeRef typeOf(std::string const &text) {
    TypeRef t;
    std::string why;
    parseType(text, t, why);  // the reader has parsed it already
    return t;
}

// Where an inherited declaration was found, kept so that a clash can name the base class and the
// place in its description.
struct Where {
    std::string file;
    int line = 0;
    std::string owner;  // the class whose method it is
};

// Gives the file:line form in which messages point at a second place, next to the place the error
// itself is reported against.
std::string at(std::string const &file, int line) { return file + ":" + std::to_string(line); }


// One checker serves one run. It works on the index's own descriptions by reference, not on a
// copy, so the values it fills in are there for whoever uses the run afterwards.
class RunChecker {
public:
    RunChecker(RunIndex const &index, Handles handles, Diagnostics &diag)
        : index_(index), run_(index.run()), handles_(handles), diag_(diag) {}

    // The order of the passes matters. Bases are judged for all classes before checkRepublished
    // asks about ancestors, declarations are collected for all classes before any are compared,
    // and checkMethods marks the nil parameters before checkNilCount counts them.
    void check() {
        // A duplicate is compared with the class the index answers for that name, so the lookup
        // must succeed for each entry of duplicates(); its result is used without a null test.
        for (ClassDesc const *c : index_.duplicates()) {
            ClassDesc const *first = index_.find(c->name);
            error(c->file, c->line,
                  "class " + c->name + " is described twice (first at " + at(first->file, first->line) + ")");
        }
        checkDeclarations();
        for (Description &d : run_)
            for (ClassDesc &c : d.classes)
                checkBases(c);
        // Works class by class, with no need of another class's results. The declarations
        // collected at its end are complete for the whole run only once this loop is over, which
        // is why republishing is judged in a loop of its own.
        for (Description &d : run_) {
            for (ClassDesc &c : d.classes) {
                TypeScope const &scope = index_.scopeOf(c);
                checkTable(c);
                checkTypes(c, scope);
                checkMethods(c, scope);
                checkAnswers(c, scope);
                collectDeclarations(c, scope);
            }
        }
        for (Description &d : run_)
            for (ClassDesc &c : d.classes)
                checkRepublished(c, basesSound(c));
        for (Description &d : run_)
            for (ClassDesc &c : d.classes)
                if (RunIndex::isModelClass(c)) {
                    checkModelLayout(c, d);
                    checkArgumentClasses(c);
                    checkAccessors(c);
                }
        checkNilCount();
        // What each pattern can write, judged here so that a run the checks
        // pass is a run the walks write without a fault of their own.
        for (Description &d : run_) {
            bool const model = RunIndex::isModel(d);
            for (ClassDesc &c : d.classes) {
                if (!c.header.empty())
                    continue;  // written by hand: only a base
                if (model)
                    checkModelPattern(c);
                else
                    checkServicePattern(c, d);
            }
        }
        checkHandlesHeader();
        checkEnumerators();
    }

private:
    void error(std::string const &file, int line, std::string const &message) { diag_.error(file, line, message); }

    // A file's own declarations against the built-in types and the classes
    // of the run; once per file, not once per class.
    void checkDeclarations() {
        // Each description gets a fresh scope on top of the run's. The tests form one chain, so a
        // declaration yields at most one error, and declare() is reached only by names that passed
        // the tests before it.
        for (Description &d : run_) {
            TypeScope scope(&index_.runScope());
            for (TypeDecl const &t : d.types) {
                // The owner is the part before the first separator: A::B and A::B::C both belong
                // to A. A name without a separator has an empty owner and skips the ownership
                // test.
                std::size_t const colons = t.name.find("::");
                std::string const owner = colons == std::string::npos ? std::string() : t.name.substr(0, colons);
                if (!owner.empty() && index_.find(owner) && !describes(d, owner)) {
                    // A class of the run gets its nested types from its own
                    // file only: declared elsewhere, none would be written.
                    error(d.file, t.line, t.name + ": " + owner + " is described in another file");
                } else if (t.kind != TypeDecl::HANDLE && index_.find(t.name)) {
                    error(d.file, t.line, t.name + " is a class of this run; declare it with handle");
                } else if (!scope.declare(t)) {
                    error(d.file, t.line, t.name + " is a built-in type");
                } else if (t.kind != TypeDecl::HANDLE && !t.wire.empty()) {
                    // Only typedefs come here, after their own name has been entered in the scope.
                    // The kind found is not used; the lookup is made to learn whether the
                    // underlying type is known.
                    Kind kind;
                    std::string unknown;
                    if (!scope.lookup(typeOf(t.wire), kind, unknown))
                        error(d.file, t.line, "unknown type '" + unknown + "' (declare it with type, enum or handle)");
                }
            }
        }
    }

    // Compares names rather than asking the index, so a file that holds a second description of a
    // class also counts as describing it. That class already has its own error for being described
    // twice.
    static bool describes(Description const &d, std::string const &name) {
        for (ClassDesc const &k : d.classes)
            if (k.name == name)
                return true;
        return false;
    }

    // Looks at the direct bases only and records the class in sound_ when nothing is wrong with
    // them. Whether the whole chain is usable is put together later by basesSound from these
    // single results.
    void checkBases(ClassDesc &c) {
        std::set<std::string> seen;
        bool ok = true;
        for (Base const &b : c.bases) {
            if (!seen.insert(b.name).second) {
                error(c.file, b.line, "base " + b.name + " of " + c.name + " is named twice");
                ok = false;
            } else if (!index_.find(b.name)) {
                error(c.file, b.line,
                      "base " + b.name + " of " + c.name +
                          " is not described: give its description too, or its folder with -I");
                ok = false;
            }
        }
        // The walk goes by name through the index, so an undescribed base ends its branch without
        // another error.
        if (derivesFromItself(c.name)) {
            error(c.file, c.line, "class " + c.name + " derives from itself");
            cyclic_.insert(c.name);
            ok = false;
        }
        if (ok)
            sound_.insert(c.name);
    }

    // Walks up from the direct bases with an explicit stack and answers true when the starting
    // name turns up again. The starting name is compared before the visited test, and is never put
    // in the visited set itself.
    bool derivesFromItself(std::string const &name) {
        std::set<std::string> visiting;
        std::vector<std::string> todo;
        ClassDesc const *self = index_.find(name);
        if (self == nullptr)
            return false;
        for (Base const &b : self->bases)
            todo.push_back(b.name);
        while (!todo.empty()) {
            std::string n = todo.back();
            todo.pop_back();
            if (n == name)
                return true;
            // Stops the walk on a loop that the class is not part of. With A from B, B from C and
            // C from B, the walk for A meets B a second time and skips it; A itself does not
            // derive from itself, while B and C do.
            if (!visiting.insert(n).second)
                continue;
            if (ClassDesc const *k = index_.find(n))
                for (Base const &b : k->bases)
                    todo.push_back(b.name);
        }
        return false;
    }

    std::vector<ClassDesc *> ancestors(ClassDesc const &c) { return index_.ancestors(c); }

    // Every base up the chain described and no loop: only then can a
    // republished slot be judged.
    bool basesSound(ClassDesc const &c) {
        // The class itself is tested first, so ancestors() is not asked about a class known to be
        // in a loop. A class that merely sits above a loop passes here and is turned down below,
        // when one of its ancestors is missing from sound_.
        if (cyclic_.count(c.name) || !sound_.count(c.name))
            return false;
        for (ClassDesc *a : ancestors(c))
            if (!sound_.count(a->name))
                return false;
        return true;
    }

    void checkTable(ClassDesc &c) {
        if (c.methods.empty()) {
            error(c.file, c.line, "class " + c.name + " has no method table: index 0 \"_packObject()\" is missing");
            return;
        }
        // expected[i] is the id that the entry at position i must carry: i itself unless a swap
        // says otherwise. swapLine remembers which swap changed it, with 0 for a position left
        // alone.
        std::size_t const n = c.methods.size();
        std::vector<unsigned long> expected(n);
        std::vector<int> swapLine(n, 0);
        for (std::size_t i = 0; i < n; ++i)
            expected[i] = i;
        std::set<unsigned long> swapped;
        // With swap 3 5 in a table of eight, expected[3] becomes 5 and expected[5] becomes 3, so
        // the entry at position 3 must say 5. A swap in a generated class is reported but still
        // applied, which spares its entries further errors about their positions.
        for (Swap const &s : c.swaps) {
            // Only the remote file's table, written by hand, holds its ids
            // out of order; a generated table follows its positions.
            if (c.header.empty())
                error(c.file, s.line,
                      "swap " + std::to_string(s.a) + " " + std::to_string(s.b) + ": class " + c.name +
                          " is generated; only a table written by hand (header) trades ids");
            // The range is tested before anything is indexed, since a and b are used directly as
            // subscripts of expected and swapLine.
            if (s.a >= n || s.b >= n) {
                error(c.file, s.line,
                      "swap " + std::to_string(s.a) + " " + std::to_string(s.b) + ": the table has " +
                          std::to_string(n) + " entries");
            } else if (s.a == 0 || s.b == 0) {
                // Position 0 is held by the _packObject() entry, which the test after this loop
                // requires to have index 0, so no swap may touch it.
                error(c.file, s.line, "swap: index 0 \"_packObject()\" keeps its place");
            } else if (!swapped.insert(s.a).second || !swapped.insert(s.b).second) {
                // Each index may take part in one swap. A swap of an index with itself, such as 4
                // 4, also ends here: inserting the first 4 succeeds and inserting the second
                // fails.
                error(c.file, s.line, "swap: an index is swapped twice");
            } else {
                expected[s.a] = s.b;
                expected[s.b] = s.a;
                swapLine[s.a] = swapLine[s.b] = s.line;
            }
        }
        // The empty table was turned away above, so element 0 exists. A wrong first entry is
        // reported once here and the loop below still goes over the whole table.
        Method const &first = c.methods[0];
        if (first.signature != "_packObject()" || first.index != 0)
            error(c.file, first.line, "index 0 \"_packObject()\" is missing: the table must begin with it");
        else if (first.hasResult)
            error(c.file, first.line, "method 0 \"_packObject()\" takes no result type");
        // Both maps keep the line of the first use, because insert leaves an existing entry as it
        // is. Each repeat is therefore reported against the first use and not against the repeat
        // before it.
        std::map<unsigned long, int> indices;
        std::map<std::string, int> signatures;
        for (std::size_t pos = 0; pos < n; ++pos) {
            Method const &m = c.methods[pos];
            // Position and uniqueness are separate tests and one entry can fail both. Ids 0, 1, 1
            // give two errors for the third entry: it is not at its position 2, and 1 was used
            // before.
            if (m.index != expected[pos]) {
                std::string message = "index " + std::to_string(m.index) + " is not the entry's position " +
                                      std::to_string(pos);
                if (swapLine[pos])
                    message += ", whose id the swap at line " + std::to_string(swapLine[pos]) + " makes " +
                               std::to_string(expected[pos]);
                error(c.file, m.line, message);
            }
            auto ins = indices.insert({m.index, m.line});
            if (!ins.second)
                error(c.file, m.line,
                      "index " + std::to_string(m.index) + " is used twice (first at line " +
                          std::to_string(ins.first->second) + ")");
            auto sig = signatures.insert({m.signature, m.line});
            if (!sig.second)
                error(c.file, m.line,
                      "signature \"" + m.signature + "\" is listed twice (first at line " +
                          std::to_string(sig.first->second) + ")");
        }
    }

    // Looks a type up and reports it when it is unknown. Callers that go on to use kind must test
    // the answer first, as it is meant to be read only after a successful lookup.
    bool known(ClassDesc const &c, int line, TypeRef const &type, TypeScope const &scope, Kind &kind) {
        std::string unknown;
        if (scope.lookup(type, kind, unknown))
            return true;
        error(c.file, line, "unknown type '" + unknown + "' (declare it with type, enum or handle)");
        return false;
    }

    void checkTypes(ClassDesc &c, TypeScope const &scope) {
        Kind kind;
        for (Attr const &a : c.attrs)
            known(c, a.line, a.type, scope, kind);
        // A member has no fail text to pass on, so an empty one goes to failExpression, where a
        // table method gives its own m.fail. The value is set only when the result type is known,
        // because it depends on the kind.
        for (Member &m : c.members) {
            if (known(c, m.line, m.result, scope, kind))
                m.failValue = failExpression(m.result, "", kind, index_.isEnum(m.result.base));
            for (Param const &p : m.params)
                known(c, m.line, p.type, scope, kind);
        }
    }

    void checkMethods(ClassDesc &c, TypeScope const &scope) {
        // The line fields double as flags: a line other than 0 means that the description contains
        // the statement.
        if (c.pattern == Pattern::MODEL) {
            if (c.stateLine)
                error(c.file, c.stateLine, "state: only a service proxy has a _state() of its own");
            if (c.lastCreatedLine)
                error(c.file, c.lastCreatedLine, "lastcreated: only a service proxy keeps _lastCreated()");
        }
        for (Method &m : c.methods) {
            // A method without a result type counts as typed and stays VOID. One whose type is
            // unknown is not typed, and its resultKind and failValue are left untouched.
            Kind kind = Kind::VOID;
            bool typed = !m.hasResult || known(c, m.line, m.result, scope, kind);
            for (Param const &p : m.params) {
                Kind pk;
                known(c, m.line, p.type, scope, pk);
            }
            if (typed && m.hasResult) {
                m.resultKind = kind;
                m.failValue = failExpression(m.result, m.fail, kind, index_.isEnum(m.result.base));
            }
            // Parameter names must be unique within one method, as the generated stub declares
            // them together. Unnamed parameters are left out of the set, so several of them do not
            // clash with each other.
            std::set<std::string> names;
            for (std::size_t i = 0; i < m.params.size(); ++i) {
                Param const &p = m.params[i];
                if (p.name.empty()) {
                    // A method marked hand has no generated stub that would need the name, so it
                    // may leave its parameters unnamed. The number in the message counts from 1.
                    if (!m.hand)
                        error(c.file, m.line,
                              "parameter " + std::to_string(i + 1) + " of \"" + m.signature +
                                  "\" has no name; the stub passes its parameters on by name");
                } else if (!names.insert(p.name).second) {
                    error(c.file, m.line, "parameter name " + p.name + " is used twice in \"" + m.signature + "\"");
                }
            }
            // Name and type must both fit: nil= naming a parameter that is not a handle gives the
            // same error as a name that does not exist. The mark set here is what checkNilCount
            // counts later.
            for (std::string const &nil : m.nilNames) {
                bool found = false;
                for (Param &p : m.params) {
                    if (p.name == nil && scope.isHandle(p.type)) {
                        p.mayBeNil = true;
                        found = true;
                    }
                }
                if (!found)
                    error(c.file, m.line, "nil=" + nil + ": \"" + m.signature + "\" has no handle parameter " + nil);
            }
            // Only the name is compared with the members, not the parameter types, so one member
            // of that name satisfies each overload marked hand.
            if (m.hand) {
                bool declared = false;
                for (Member const &h : c.members)
                    declared = declared || h.name == m.cppName;
                if (!declared)
                    error(c.file, m.line,
                          "\"" + m.signature + "\" is marked hand, but no member " + m.cppName + " is declared");
            }
            if (m.oneway) {
                // A result spelled out as void is accepted, since there is nothing to read back. A
                // result of unknown type is treated as a real one and so gets this error besides
                // the one for the type.
                if (m.hasResult && (!typed || kind != Kind::VOID))
                    error(c.file, m.line,
                          "one-way method \"" + m.signature + "\" has a result, but no reply is read");
                for (Param const &p : m.params)
                    if (p.direction == Direction::OUT)
                        error(c.file, m.line,
                              "one-way method \"" + m.signature + "\" has the out parameter " +
                                  (p.name.empty() ? p.type.text : p.name) + ", but no reply is read");
            }
        }
    }

    // A member that answers a cached attribute is that attribute's accessor
    // in another slot: the class's own attribute, by value, of its type.
    void checkAnswers(ClassDesc const &c, TypeScope const &scope) {
        for (Member const &m : c.members) {
            if (m.answers.empty())
                continue;
            std::string const what = "member " + m.declaration + " attr=" + m.answers;
            if (!RunIndex::isModelClass(c)) {
                error(c.file, m.line, what + ": only the model pattern caches attributes");
                continue;
            }
            // The search does not stop at the first match, so the last attribute with that
            // accessor name is the one compared. Two attributes sharing a name are reported by
            // checkAccessors.
            Attr const *attr = nullptr;
            for (Attr const &a : c.attrs)
                if (accessorName(a) == m.answers)
                    attr = &a;
            if (attr == nullptr) {
                error(c.file, m.line, what + ": " + c.name + " caches no attribute " + m.answers);
                continue;
            }
            if (!m.params.empty() || m.isConst || m.plain)
                error(c.file, m.line,
                      what + ": an attribute is answered by a member without parameters, const or plain");
            else if (m.result.isRef || m.result.isPointer || m.result.isConst ||
                     scope.canonical(m.result) != scope.canonical(attr->type))
                error(c.file, m.line,
                      what + ": the result is the attribute's type by value, " + attr->type.text + " (line " +
                          std::to_string(attr->line) + ")");
        }
    }

    static std::string key(std::string const &name, std::vector<Param> const &params, bool isConst,
                           TypeScope const &scope) {
        // Builds a text such as name(A, B) const, with A and B in canonical form. The result type
        // is left out because C++ does not tell overloads apart by it, so two declarations with
        // equal keys would collide in one class.
        std::string k = name + "(";
        for (std::size_t i = 0; i < params.size(); ++i)
            k += (i ? ", " : "") + scope.canonical(params[i].type);
        k += ")";
        if (isConst)
            k += " const";
        return k;
    }

    // What C++ sees of a proxy's own declarations: every stub (not index 0,
    // not a table entry written by hand) and every member written by hand,
    // each keyed by its name and parameter types as the class's own scope
    // spells them. Collected once per class, so that judging a class does
    // not go through every ancestor's types again.
    struct Decl {
        std::string key;
        int line;
        // What the description claims. Whether a base really has the slot is settled in
        // checkRepublished.
        bool replaces;
        std::string *from;  // into the class's model, which outlives the check
        std::string what;
    };
    void collectDeclarations(ClassDesc &c, TypeScope const &scope) {
        // The lists are filed under the class's address, not its name, so two descriptions of the
        // same name do not mix their declarations.
        std::vector<Decl> &out = decls_[&c];
        // Stubs are keyed as non-const, so a const member with the same name and parameters has a
        // different key and may stand beside a stub. A method marked hand is left out here because
        // the member that implements it is collected below; counting both would report it as
        // declared twice.
        for (Method &m : c.methods)
            if (m.index != 0 && !m.hand && m.signature != "_packObject()")
                out.push_back(Decl{key(m.cppName, m.params, false, scope), m.line, m.replaces, &m.replacedFrom,
                                   "\"" + m.signature + "\""});
        for (Member &m : c.members)
            out.push_back(Decl{key(m.name, m.params, m.isConst, scope), m.line, m.replaces, &m.replacedFrom,
                               "member " + m.declaration});
    }

    // Own declarations twice over always; against the bases only when they
    // are all described and do not loop, else every stub would be suspect.
    void checkRepublished(ClassDesc &c, bool basesSound) {
        // Needs the declarations of every ancestor, so collectDeclarations must have run for the
        // whole run first. With unsound bases the map stays empty and is not consulted.
        std::map<std::string, Where> inherited;
        if (basesSound)
            for (ClassDesc *a : ancestors(c))
                for (Decl const &d : decls_[a])
                    inherited.insert({d.key, Where{a->file, d.line, a->name}});  // the nearest base keeps it
        // Repeats inside the class are looked for whether or not the bases are sound. An exact
        // repeat is an error even when it is marked replaces.
        std::map<std::string, int> own;
        for (Decl const &d : decls_[&c]) {
            auto dup = own.insert({d.key, d.line});
            if (!dup.second)
                error(c.file, d.line,
                      d.key + " is declared twice in the proxy (first at line " + std::to_string(dup.first->second) +
                          ")");
            if (!basesSound)
                continue;
            // The mark and the inherited slot must go together. A marked declaration without a
            // matching slot and a matching slot without the mark are both errors; with both
            // present, the nearest base that has the key is written into the model as
            // replacedFrom; with neither, it is simply a new declaration.
            auto it = inherited.find(d.key);
            if (d.replaces && it == inherited.end()) {
                error(c.file, d.line, d.what + " is marked replaces, but no base of " + c.name + " has " + d.key);
            } else if (!d.replaces && it != inherited.end()) {
                error(c.file, d.line,
                      d.what + " has the name and parameter types of " + it->second.owner + "'s " + d.key + " (" +
                          at(it->second.file, it->second.line) + "): mark it replaces to republish that slot");
            } else if (d.replaces) {
                *d.from = it->second.owner;
            }
        }
    }


    // The argument file carries the description's name, which is where the
    // build looks for it; a table marked complete is held to its size.
    void checkModelLayout(ClassDesc const &c, Description const &d) {
        // For a description whose stem is abc the argument file must be called oabc. An empty
        // argFile means that the class has no argument classes, which is allowed here and matters
        // only where the class is used as a parameter or result.
        std::string expected = "o" + stemOf(d.file);
        if (!c.argFile.empty() && c.argFile != expected)
            error(c.file, c.argFileLine,
                  "argfile " + c.argFile + ": the argument file of a model class is named " + expected +
                      ", after its description");
        if (!c.argFile.empty()) {
            // Since the name follows from the description, two classes of one description would
            // both claim the same argument file. The first class keeps it and each later one is
            // reported.
            auto ins = argFiles_.insert({d.file, &c});
            if (!ins.second)
                error(c.file, c.argFileLine,
                      "argfile " + c.argFile + ": the description's argument file is " + ins.first->second->name +
                          "'s already (line " + std::to_string(ins.first->second->argFileLine) +
                          "); describe the class in a file of its own");
        }
        // A class not marked complete may list fewer entries than its size says, so its table is
        // not counted.
        if (c.completeLine == 0)
            return;
        if (c.sizeLine == 0)
            error(c.file, c.completeLine, "complete: the class has no size line to hold its table to");
        else if (c.methods.size() != c.size)
            error(c.file, c.completeLine,
                  "complete: the table lists " + std::to_string(c.methods.size()) + " entries, but its size (line " +
                      std::to_string(c.sizeLine) + ") is " + std::to_string(c.size));
    }

    // A handle or a list of a model class travels in its argument classes:
    // a class that has none cannot be a parameter or a result.
    void checkArgumentClasses(ClassDesc const &c) {
        for (Method const &m : c.methods) {
            if (m.hand || m.index == 0)
                continue;
            auto judge = [&](TypeRef const &t, char const *what) {
                // For a sequence with one argument the element is judged, otherwise the type
                // itself. A type with other template arguments is passed over, and so is a
                // sequence whose element has arguments of its own: of a sequence of sequences of
                // X, X is not looked at.
                bool sequence = t.base == "ORB_Sequence" && t.args.size() == 1;
                TypeRef const &named = sequence ? t.args[0] : t;
                if (!named.args.empty() || (!sequence && !t.args.empty()))
                    return;
                ClassDesc const *k = index_.find(named.base);
                // Only model classes described in this run are held to the rule. Built-in types,
                // service classes and names that the index does not know pass through.
                if (k == nullptr || !RunIndex::isModelClass(*k) || !k->argFile.empty())
                    return;
                error(c.file, m.line,
                      "class " + named.base + " is " + (sequence ? "the element of a sequence " : "a handle ") + what +
                          " of \"" + m.signature + "\", but has no argument classes (no argfile; described at " +
                          at(k->file, k->line) + ")");
            };
            if (m.hasResult)
                judge(m.result, "result");
            for (Param const &p : m.params)
                judge(p.type, p.direction == Direction::OUT ? "out parameter" : "parameter");
        }
    }

    // Each cached attribute answers through an accessor of its name; a
    // stub or member of that name in the class or below would hide it.
    void checkAccessors(ClassDesc const &c) {
        // Maps each accessor name to the line of the first attribute that uses it. An attribute
        // without a usable name is reported and left out, so it cannot match anything below.
        std::map<std::string, int> names;
        for (Attr const &a : c.attrs) {
            std::string name = accessorName(a);
            if (name.empty()) {
                error(c.file, a.line, "attribute " + a.type.text + " needs a name for its accessor");
                continue;
            }
            auto ins = names.insert({name, a.line});
            if (!ins.second)
                error(c.file, a.line,
                      "accessor " + name + "() is already the attribute's at line " +
                          std::to_string(ins.first->second) + "; give this one another name");
        }
        if (names.empty())
            return;
        // The index leads from a class to its bases but is not asked for derived classes here, so
        // each class of the run is tested for having c among its ancestors. c itself is included.
        for (auto const &entry : index_.classes()) {
            ClassDesc *k = entry.second;
            bool below = k == &c;
            if (!below)
                for (ClassDesc *a : ancestors(*k))
                    below = below || a == &c;
            if (!below)
                continue;
            // The parameters play no part in this comparison: in C++ a declaration in a derived
            // class hides the base's functions of that name whatever their signatures. Index 0 and
            // hand entries are passed over because no stub is written for them; the member behind
            // a hand entry is caught by the next loop.
            for (Method const &m : k->methods) {
                auto it = names.find(m.cppName);
                if (it != names.end() && m.index != 0 && !m.hand)
                    error(k->file, m.line,
                          "\"" + m.signature + "\" hides the accessor " + it->first + "() of " + c.name +
                              "'s attribute (" + at(c.file, it->second) + "); give the stub another name with cpp=");
            }
            for (Member const &m : k->members) {
                auto it = names.find(m.name);
                if (it != names.end())
                    error(k->file, m.line,
                          "member " + m.declaration + " hides the accessor " + it->first + "() of " + c.name +
                              "'s attribute (" + at(c.file, it->second) + ")");
            }
        }
    }

    // Reports what serviceNeeds or modelNeeds found, at the place they put in the Fault, which
    // need not be in the class being judged.
    void fault(Fault const &f) { error(f.file, f.line, f.message); }

    // The service pattern writes one ordinary base, no cached attributes,
    // and types it can include or declare: a class of the run, a value
    // type of the ORB's headers, a typedef of the description, a nested
    // typedef of a class of the run.
    void checkServicePattern(ClassDesc const &c, Description const &d) {
        // A class with the wrong kind of bases is not examined further. The error is placed at the
        // last base listed.
        if (c.bases.size() > 1 || (c.bases.size() == 1 && c.bases[0].isVirtual)) {
            error(c.file, c.bases.back().line, "class " + c.name + ": a service class has at most one ordinary base");
            return;
        }
        for (Attr const &a : c.attrs)
            error(c.file, a.line, "class " + c.name + ": a service proxy caches no attributes");
        // needs only collects what serviceNeeds hands out and is dropped at the end of the method.
        // What counts here is whether the call reports a fault.
        ServiceNeeds needs;
        Fault f;
        auto judge = [&](int line, TypeRef const &type) {
            if (!serviceNeeds(c, line, type, index_, "", handles_, needs, f))
                fault(f);
        };
        eachSignatureType(c, false, judge);
        // Inside a service handle only a typedef can be written, so a nested enumeration, a handle
        // or a value without an underlying type is refused. The underlying type of an accepted one
        // is then judged like a type in a signature.
        for (TypeDecl const &t : nestedTypes(d, c)) {
            if (t.wire.empty() || t.kind != TypeDecl::VALUE) {
                error(d.file, t.line,
                      "type " + t.name + ": a type inside the handle is a typedef (type " + t.name + " = TYPE)");
                continue;
            }
            TypeRef wire;
            wire.base = t.wire;
            judge(t.line, wire);
        }
    }

    // The model pattern: a description of model classes only, bases of the
    // model or written by hand, at most four bases to ask for a cast, and
    // value types the ORB's or the model's headers declare.
    void checkModelPattern(ClassDesc const &c) {
        if (c.pattern != Pattern::MODEL) {
            error(c.file, c.line, "class " + c.name + ": a description of the model holds model classes only");
            return;
        }
        // The count starts at 1 for a class without bases or with directOrbProxy set, and each
        // acceptable base adds 1. Four bases alone make 4 and pass; with directOrbProxy set they
        // make 5 and are refused.
        std::size_t casts = c.bases.empty() || c.directOrbProxy ? 1 : 0;
        for (Base const &b : c.bases) {
            ClassDesc const *base = index_.find(b.name);
            if (base == nullptr)
                continue;  // said so already
            // A base outside the model pattern is accepted when it has a header, that is, when it
            // is written by hand. A refused base is not counted towards the casts.
            if (base->pattern != Pattern::MODEL && base->header.empty())
                error(c.file, b.line,
                      "class " + c.name + ": base " + b.name +
                          " is a service class; a model class derives from model classes and classes written by hand");
            else
                ++casts;
        }
        if (casts > 4)
            error(c.file, c.line, "class " + c.name + ": a proxy asks at most four bases for its casts");
        TypeScope const &scope = index_.scopeOf(c);
        // As with the service pattern, the headers gathered are thrown away and the calls are made
        // for their faults alone.
        std::set<std::string> headers;
        Fault f;
        auto judge = [&](int line, TypeRef const &type) {
            if (!modelNeeds(c, line, type, index_, scope, handles_, headers, f))
                fault(f);
        };
        for (Attr const &a : c.attrs)
            judge(a.line, a.type);
        eachSignatureType(c, true, judge);
    }

    // The handles header of the model's descriptions named on the command
    // line: their typedefs and enumerations once, each the same wherever it
    // is declared, and the nested types of their classes.
    void checkHandlesHeader() {
        std::map<std::string, std::pair<std::string, std::string>> typedefs;  // name: text, first file
        for (Description const &d : run_) {
            if (!d.primary || !RunIndex::isModel(d))
                continue;
            for (TypeDecl const &t : d.types) {
                if (inHandlesHeader(t)) {
                    // The comparison is on the line that would be written, so the same typedef may
                    // appear in several descriptions. The first one sets the text, and each later
                    // one that differs is reported with the name of the first file.
                    auto ins = typedefs.insert({t.name, {handlesLine(t), nameOf(d.file)}});
                    if (!ins.second && ins.first->second.first != handlesLine(t))
                        error(d.file, t.line,
                              "type " + t.name + " is declared otherwise in " + ins.first->second.second);
                } else if (t.kind == TypeDecl::VALUE && t.wire.empty() && t.name.find("::") == std::string::npos &&
                           modelValueHeader(t.name) == nullptr) {
                    error(d.file, t.line,
                          "type " + t.name + ": no header of the ORB or the model declares it; give it as a "
                                             "typedef (type " + t.name + " = TYPE)");
                }
            }
            for (ClassDesc const &c : d.classes) {
                if (!RunIndex::isModelClass(c))
                    continue;
                // Enumerations pass whatever else they hold, and a value passes only with an
                // underlying type. Handles and bare values have nothing that could be written
                // inside the class.
                for (TypeDecl const &t : nestedTypes(d, c))
                    if (t.kind != TypeDecl::ENUM && (t.kind != TypeDecl::VALUE || t.wire.empty()))
                        error(d.file, t.line,
                              "type " + t.name + ": a type inside the handle is a typedef (type " + t.name +
                                  " = TYPE) or an enumeration");
            }
        }
    }

    // Enumerators are written for the model's enumerations only (a
    // service's come from its header), and C++ puts them in the scope that
    // holds their enumeration: the handle class of a nested one, the
    // handles header for the rest. There no two may share a name, nor one
    // a type's or a class's. An enumeration declared again, alike, in
    // another description shares its own.
    void checkEnumerators() {
        // Splits at the last separator, as the enclosing scope is wanted here: A::B::C gives scope
        // A::B and name C, and a plain name gives an empty scope. checkDeclarations cuts at the
        // first one, because it looks for the owning class.
        auto split = [](std::string const &name, std::string &scope) {
            std::size_t const sep = name.rfind("::");
            scope = sep == std::string::npos ? std::string() : name.substr(0, sep);
            return sep == std::string::npos ? name : name.substr(sep + 2);
        };
        // All type and class names of the run are entered before any enumerator is looked at, so a
        // clash is found whatever the order of the descriptions. Service descriptions are
        // included.
        std::map<std::string, std::map<std::string, std::string>> types;  // scope: name: what it is
        for (Description const &d : run_) {
            for (ClassDesc const &c : d.classes)
                types[""].insert({c.name, "class " + c.name});
            for (TypeDecl const &t : d.types) {
                std::string scope;
                std::string const name = split(t.name, scope);
                types[scope].insert({name, "type " + t.name});
            }
        }
        // scope: enumerator: its enumeration, and where that is declared
        std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> named;
        for (Description const &d : run_) {
            bool const model = RunIndex::isModel(d);
            for (TypeDecl const &t : d.types) {
                if (t.enumerators.empty())
                    continue;
                if (!model) {
                    error(d.file, t.line,
                          "enum " + t.name + ": a service's enumeration is its header's; its enumerators are "
                                             "written only for the model's");
                    continue;
                }
                std::string scope;
                split(t.name, scope);
                for (Enumerator const &e : t.enumerators) {
                    // The enumeration's own name is in this map too, so an enumerator called like
                    // its enumeration is refused. A refused enumerator is not entered in named and
                    // causes no second error there.
                    auto type = types[scope].find(e.name);
                    if (type != types[scope].end()) {
                        error(d.file, t.line,
                              "enum " + t.name + ": enumerator " + e.name + " is the name of " + type->second);
                        continue;
                    }
                    auto ins = named[scope].insert({e.name, {t.name, at(d.file, t.line)}});
                    // The entry keeps the first enumeration to use the name. Meeting it again
                    // under the same full enumeration name is accepted, which lets an enumeration
                    // be declared in more than one description; any other enumeration is a clash.
                    if (!ins.second && ins.first->second.first != t.name)
                        error(d.file, t.line,
                              "enum " + t.name + ": enumerator " + e.name + " is " + ins.first->second.first +
                                  "'s too (" + ins.first->second.second + ")");
                }
            }
        }
    }

    // The model lets exactly six handle parameters be sent empty. Judged
    // only once every model class of the run lists its whole table: before
    // that, any count is a count of what is transcribed so far.
    void checkNilCount() {
        ClassDesc const *first = nullptr;
        std::vector<std::string> places;
        for (Description const &d : run_)
            for (ClassDesc const &c : d.classes) {
                if (!RunIndex::isModelClass(c))
                    continue;
                // One incomplete model class calls off the count for the whole run, even if the
                // classes before it were already counted.
                if (c.completeLine == 0)
                    return;
                if (first == nullptr)
                    first = &c;
                for (Method const &m : c.methods)
                    for (Param const &p : m.params)
                        if (p.mayBeNil)
                            places.push_back(at(c.file, m.line) + " " + p.name);
            }
        // A run without model classes has nothing to count and is not reported. Otherwise the
        // error goes to the first model class, as the number belongs to all the tables together,
        // and the message lists each place found.
        if (first == nullptr || places.size() == 6)
            return;
        std::string list;
        for (std::string const &p : places)
            list += (list.empty() ? "" : ", ") + p;
        error(first->file, first->line,
              "the model's tables let " + std::to_string(places.size()) +
                  " handle parameters be sent empty, not 6" + (list.empty() ? "" : ": " + list));
    }

    RunIndex const &index_;
    // Not const, unlike the index: the checks write their findings back into these descriptions.
    std::vector<Description> &run_;
    Handles handles_;
    Diagnostics &diag_;
    // Each Decl also points into the class's methods and members, so the vectors of the run must
    // not grow or move while the checker lives.
    std::map<ClassDesc const *, std::vector<Decl>> decls_;
    std::map<std::string, ClassDesc const *> argFiles_;  // description file: the class whose argfile it has
    std::set<std::string> cyclic_;
    std::set<std::string> sound_;  // every base described, no loop
};

}  // namespace

// Compares the number of diagnostics before and after, so that errors reported earlier by someone
// else do not make this run fail. True means that the checks added none and that the values they
// fill into the model can be used.
bool checkRun(RunIndex const &index, Handles handles, Diagnostics &diag) {
    int before = diag.count();
    RunChecker(index, handles, diag).check();
    return diag.count() == before;
}

}  // namespace stubgen
