#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "stubgen/description.h"

namespace stubgen {

char const *kindName(Kind kind);
// The value a failed call returns for a result of that kind, in words:
// "-1", "0", "empty", "default" or "none".
char const *defaultFail(Kind kind);
// The same as C++ text for a result of the type: fail= when given, else
// -1 for an int (of the type, for an enumeration), 0 of the type for the
// other scalars, null for a pointer, the empty or default value otherwise;
// empty for no result.
std::string failExpression(TypeRef const &result, std::string const &given, Kind kind, bool isEnum);

// The types one class may use: the built-in ones (C++ scalars and the
// ORB's value types), every class of the run, and what its own file and
// the files of its bases declare.
class TypeScope {
public:
    // The built-in types alone.
    TypeScope();
    // An empty scope in front of a wider one (borrowed, outliving this):
    // what is not found here is looked up there, so that each class adds
    // its declarations without copying the run's.
    explicit TypeScope(TypeScope const *outer) : outer_(outer) {}

    void addClass(std::string const &name);
    // Adds a declaration; false when the name is built in or already
    // declared differently.
    bool declare(TypeDecl const &decl);

    // The kind of a type, or false with the first name that is not known
    // (the type's own or a template argument's).
    bool lookup(TypeRef const &type, Kind &kind, std::string &unknown) const;
    bool isHandle(TypeRef const &type) const;
    // The declaration that made the name known (a description's type, enum
    // or handle line), or null for a built-in type, a class of the run and
    // an unknown name.
    TypeDecl const *declaration(std::string const &name) const;
    // Whether the name is one of the C++ scalars, which need no header.
    bool isBuiltinScalar(std::string const &name) const;
    // The spelling C++ compares: typedefs replaced by what they stand for,
    // so that implemId_t and unsigned long are one parameter type.
    std::string canonical(TypeRef const &type) const;

private:
    struct Entry {
        Kind kind;
        bool builtin;
        std::string alias;  // a typedef's target, parsed when looked up
        TypeDecl::Kind declKind;
        TypeDecl const *decl;  // borrowed from the run; null when built in or a class
    };
    // Each step through a typedef counts, so that one naming itself, even
    // through a template argument, ends as unknown instead of recursing on.
    bool lookupAt(TypeRef const &type, int depth, Kind &kind, std::string &unknown) const;
    bool resolve(std::string const &name, int depth, Kind &kind, std::string &unknown) const;
    std::string canonicalAt(TypeRef const &type, int depth) const;
    std::string canonicalBase(std::string const &name, int depth) const;

    Entry const *find(std::string const &name) const;

    TypeScope const *outer_ = nullptr;  // borrowed
    std::map<std::string, Entry> entries_;
};

// The ancestors of a class, nearest first in declaration order (depth
// first), each once; a loop or a class `find` does not know ends that
// branch. No recursion: a hostile chain of classes cannot exhaust the
// stack. `find` maps a name to the run's class, or null.
template <class Find>
auto ancestorsOf(ClassDesc const &c, Find find) -> std::vector<decltype(find(std::string()))> {
    std::vector<decltype(find(std::string()))> out;
    std::set<std::string> seen{c.name};
    std::vector<std::string> todo;
    for (auto b = c.bases.rbegin(); b != c.bases.rend(); ++b)
        todo.push_back(b->name);
    while (!todo.empty()) {
        std::string name = todo.back();
        todo.pop_back();
        auto a = find(name);
        if (a == nullptr || !seen.insert(name).second)
            continue;
        out.push_back(a);
        for (auto b = a->bases.rbegin(); b != a->bases.rend(); ++b)
            todo.push_back(b->name);
    }
    return out;
}

// The types a class may use, into `scope`: its own file's, then those of
// its ancestors' files in the order of ancestorsOf (the first declaration
// of a name wins, so the derived file's spelling does), then the nested
// types (LinkObject::LinkStatus) of the run's other classes from the file
// that describes each, as C++ knows them through the class's handle. The
// checks and the model pattern build a class's scope only here, so that
// what was checked is what is written.
void declareClassTypes(Description const &own, std::vector<Description const *> const &ancestorFiles,
                       std::vector<Description> const &run, TypeScope &scope);

}  // namespace stubgen
