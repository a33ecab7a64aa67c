#pragma once

#include <map>
#include <string>

#include "stubgen/description.h"

namespace stubgen {

// What a type is to a stub: it decides how the result is preset, which is
// what a failed call returns.
enum class Kind { VOID, INT, SCALAR, STRING, HANDLE, SEQUENCE, VALUE };

char const *kindName(Kind kind);
// The value a failed call returns for a result of that kind: "-1", "0",
// "empty", "default" or "none".
char const *defaultFail(Kind kind);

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
    // The spelling C++ compares: typedefs replaced by what they stand for,
    // so that implemId_t and unsigned long are one parameter type.
    std::string canonical(TypeRef const &type) const;

private:
    struct Entry {
        Kind kind;
        bool builtin;
        std::string alias;  // a typedef's target, parsed when looked up
        TypeDecl::Kind declKind;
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

}  // namespace stubgen
