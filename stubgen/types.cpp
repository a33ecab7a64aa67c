/*
 * Gives the type names of a description their meaning: the kind of a name, its spelling once
 * typedefs are replaced, and what a failed call returns for it. A name is looked up in the scope
 * itself and then in the wider ones behind it. A typedef's target is kept as text and parsed when
 * followed, so it may be declared after the typedef. lookup and canonical follow such chains under
 * one depth limit. declareClassTypes fills a class's scope with entries that point into the
 * descriptions, which have to outlive it.
 */
#include "stubgen/types.h"

#include "stubgen/emitutil.h"
#include "stubgen/typetext.h"

namespace stubgen {
namespace {

// Typedef chains longer than this are taken for a loop.
int const MAX_ALIAS_DEPTH = 8;

}  // namespace

char const *kindName(Kind kind) {
    switch (kind) {
    case Kind::VOID: return "void";
    case Kind::INT: return "int";
    case Kind::SCALAR: return "scalar";
    case Kind::STRING: return "string";
    case Kind::HANDLE: return "handle";
    case Kind::SEQUENCE: return "sequence";
    case Kind::VALUE: return "value";
    }
    return "?";
}

char const *defaultFail(Kind kind) {
    switch (kind) {
    case Kind::VOID: return "none";
    case Kind::INT: return "-1";
    case Kind::SCALAR: return "0";  // no table fixes these; a defined value beats an unset one
    case Kind::STRING:
    case Kind::HANDLE:
    case Kind::SEQUENCE: return "empty";
    case Kind::VALUE: return "default";
    }
    return "?";
}

// The order of the tests matters: fail= beats the kind, and a pointer is settled before the kind
// is used, so `void *` gives nullptr while plain void gives no text. An enumeration needs the
// cast, since C++ converts no int to an enumeration by itself.
std::string failExpression(TypeRef const &result, std::string const &given, Kind kind, bool isEnum) {
    if (!given.empty())
        return given;
    if (kind == Kind::VOID && !result.isPointer)
        return "";  // nothing is returned
    if (result.isPointer)
        return "nullptr";
    std::string const local = valueType(result);
    if (kind == Kind::INT)
        return isEnum ? "static_cast<" + local + ">(-1)" : "-1";
    if (kind == Kind::SCALAR)
        return "static_cast<" + local + ">(0)";
    return local + "()";
}

TypeScope::TypeScope() {
    struct {
        char const *name;
        Kind kind;
    } const builtins[] = {
        {"void", Kind::VOID},
        {"int", Kind::INT},
        {"long", Kind::SCALAR},
        {"unsigned long", Kind::SCALAR},
        {"unsigned int", Kind::SCALAR},
        {"unsigned", Kind::SCALAR},
        {"short", Kind::SCALAR},
        {"unsigned short", Kind::SCALAR},
        {"char", Kind::SCALAR},
        {"unsigned char", Kind::SCALAR},
        {"bool", Kind::SCALAR},
        {"double", Kind::SCALAR},
        {"float", Kind::SCALAR},
        // The ORB's own value types; Policy is an enumeration that travels as a long.
        {"Policy", Kind::SCALAR},
        {"String", Kind::STRING},
        {"OBID", Kind::VALUE},
        {"PathName", Kind::VALUE},
        {"Date", Kind::VALUE},
        {"VersionNumber", Kind::VALUE},
        {"Location", Kind::VALUE},
        {"AddrDescriptor", Kind::VALUE},
        {"ImpDescriptor", Kind::VALUE},
        {"ServerStatistics", Kind::VALUE},
        {"ExceptionHandler", Kind::VALUE},
        {"ORB_object", Kind::VALUE},
    };
    for (auto const &b : builtins)
        entries_[b.name] = Entry{b.kind, true, "", TypeDecl::VALUE, nullptr};
}

TypeScope::Entry const *TypeScope::find(std::string const &name) const {
    auto it = entries_.find(name);
    if (it != entries_.end())
        return &it->second;
    return outer_ ? outer_->find(name) : nullptr;
}

void TypeScope::addClass(std::string const &name) {
    // find() also looks in the outer scopes, so a name known there gets no second entry here.
    if (!find(name))
        entries_[name] = Entry{Kind::HANDLE, false, "", TypeDecl::HANDLE, nullptr};
}

bool TypeScope::declare(TypeDecl const &decl) {
    Entry e{Kind::VALUE, false, decl.wire, decl.kind, &decl};
    if (decl.kind == TypeDecl::HANDLE) {
        e.kind = Kind::HANDLE;
    } else if (decl.kind == TypeDecl::ENUM && e.alias.empty()) {
        // An enumeration with no type given counts as int, so lookup() answers Kind::INT for it.
        e.alias = "int";
    }
    // A repeated declaration passes when kind and target text agree, and the first entry stays, so
    // declaration() keeps its answer. Targets are compared as written: `long` and a typedef of
    // long count as different.
    if (Entry const *found = find(decl.name)) {
        Entry const &old = *found;
        if (old.builtin)
            return false;
        // A class of the run may be declared a handle again; a description
        // checked alone has to.
        return old.declKind == e.declKind && old.alias == e.alias && old.kind == e.kind;
    }
    entries_[decl.name] = e;
    return true;
}

bool TypeScope::resolve(std::string const &name, int depth, Kind &kind, std::string &unknown) const {
    Entry const *found = find(name);
    // Depth 0 is the name asked for, so a chain of eight typedef steps still resolves and the
    // ninth ends as unknown.
    if (!found || depth > MAX_ALIAS_DEPTH) {
        unknown = name;
        return false;
    }
    Entry const &e = *found;
    if (e.alias.empty()) {
        kind = e.kind;
        return true;
    }
    TypeRef target;
    std::string why;
    if (!parseType(e.alias, target, why)) {
        unknown = e.alias;
        return false;
    }
    // The const, pointer and reference marks of the target play no part in the kind: a typedef of
    // `char const *` has the kind of char.
    return lookupAt(target, depth + 1, kind, unknown);
}

bool TypeScope::lookup(TypeRef const &type, Kind &kind, std::string &unknown) const {
    return lookupAt(type, 0, kind, unknown);
}

bool TypeScope::lookupAt(TypeRef const &type, int depth, Kind &kind, std::string &unknown) const {
    if (!type.args.empty()) {
        if (type.base != "ORB_Sequence" || type.args.size() != 1) {
            unknown = type.text;
            return false;
        }
        Kind element;
        // The argument is looked up at the same depth, since nesting within one text is finite and
        // just typedef steps can loop.
        if (!lookupAt(type.args[0], depth, element, unknown))
            return false;
        if (element == Kind::VOID) {
            unknown = type.args[0].text;
            return false;
        }
        kind = Kind::SEQUENCE;
        return true;
    }
    return resolve(type.base, depth, kind, unknown);
}

bool TypeScope::isHandle(TypeRef const &type) const {
    Kind kind;
    std::string unknown;
    // A pointer to a handle or a sequence of handles is no handle; a reference to one or a typedef
    // of one still is.
    return type.args.empty() && !type.isPointer && lookup(type, kind, unknown) && kind == Kind::HANDLE;
}

TypeDecl const *TypeScope::declaration(std::string const &name) const {
    Entry const *found = find(name);
    return found != nullptr ? found->decl : nullptr;
}

bool TypeScope::isBuiltinScalar(std::string const &name) const {
    Entry const *found = find(name);
    return found != nullptr && found->builtin && found->decl == nullptr &&
           (found->kind == Kind::VOID || found->kind == Kind::INT || found->kind == Kind::SCALAR);
}

std::string TypeScope::canonicalBase(std::string const &name, int depth) const {
    Entry const *found = find(name);
    // An enumeration is a type of its own to C++ although it has an alias here, so the replacing
    // stops at it. An unknown name or a chain that is too long is also left as it stands.
    if (!found || depth > MAX_ALIAS_DEPTH || found->alias.empty() || found->declKind != TypeDecl::VALUE)
        return name;
    TypeRef target;
    std::string why;
    if (!parseType(found->alias, target, why))
        return name;
    // A target with marks of its own brings them along: if Name stands for `String const`, then
    // `Name &` becomes `String const &`.
    if (!target.args.empty() || target.isConst || target.isPointer || target.isRef)
        return canonicalAt(target, depth + 1);
    return canonicalBase(target.base, depth + 1);
}

std::string TypeScope::canonical(TypeRef const &type) const { return canonicalAt(type, 0); }

void declareClassTypes(Description const &own, std::vector<Description const *> const &ancestorFiles,
                       std::vector<Description> const &run, TypeScope &scope) {
    for (TypeDecl const &t : own.types)
        scope.declare(t);
    for (Description const *file : ancestorFiles)
        if (file != &own)
            for (TypeDecl const &t : file->types)
                scope.declare(t);
    for (Description const &d : run) {
        if (&d == &own)
            continue;
        for (TypeDecl const &t : d.types) {
            // `LinkObject::LinkStatus` splits at offset 10 into the class LinkObject, and the type
            // is taken when the same file describes that class.
            std::size_t const colons = t.name.find("::");
            if (colons == std::string::npos)
                continue;
            for (ClassDesc const &k : d.classes)
                if (k.name == t.name.substr(0, colons))
                    scope.declare(t);
        }
    }
}

std::string TypeScope::canonicalAt(TypeRef const &type, int depth) const {
    std::string text = canonicalBase(type.base, depth);
    if (!type.args.empty()) {
        text += '<';
        for (std::size_t i = 0; i < type.args.size(); ++i)
            text += (i ? ", " : "") + canonicalAt(type.args[i], depth);
        text += '>';
    }
    // The marks go in the fixed order const, '*', '&', as in TypeRef::text, so that equal types
    // give equal strings.
    if (type.isConst)
        text += " const";
    if (type.isPointer)
        text += " *";
    if (type.isRef)
        text += " &";
    return text;
}

}  // namespace stubgen
