/*
 * Works out what generated code must include or declare before it can name a type. serviceNeeds()
 * and modelNeeds() judge the template arguments first, then look for the base among the run's
 * classes, in the header tables and in the declarations in scope; a typedef sends the walk on to
 * the type it stands for. Findings are added to the caller's sets, so one set can gather the needs
 * of many types. A failed call fills the fault but may leave earlier findings in the sets.
 */
#include "stubgen/headers.h"

#include "stubgen/index.h"
#include "stubgen/types.h"
#include "stubgen/typetext.h"

namespace stubgen {

namespace {

// The headers that declare the value types (and their stream forms) both
// patterns know; a type no description may declare itself.
ValueHeader const COMMON_HEADERS[] = {
    {"String", "base/string.h"},
    {"OBID", "orb/obid.h"},
    {"PathName", "base/pathname.h orb/typestream.h"},
    {"Location", "base/pathname.h orb/typestream.h"},
    {"Date", "base/date.h orb/typestream.h"},
    {"VersionNumber", "base/versionnum.h orb/typestream.h"},
    {"ORB_Sequence", "orb/sequence.h"},
    {"ORB_object", "orb/object.h"},
};

// The ORB's own values, for the generated service classes.
ValueHeader const SERVICE_HEADERS[] = {
    {"AddrDescriptor", "orb/addrdesc.h"},
    {"ImpDescriptor", "orb/impvalues.h"},
    {"ServerStatistics", "orb/impvalues.h"},
    {"Policy", "orb/impvalues.h"},
    {"implemId_t", "orb/impvalues.h"},
    {"methId_t", "orb/impvalues.h"},
    {"ServerRecord", "orb/serverrecord.h"},
    {"ServerLifeTime", "orb/serverrecord.h"},
    // The message list's stream form.
    {"ExceptionHandler", "base/exchandler.h orb/typestream.h"},
};

// The wire records of the model, written by hand.
ValueHeader const MODEL_HEADERS[] = {
    {"PIProperty", "model/base/records.h"},
    {"PIPropItemRef", "model/base/records.h"},
    {"ItemDelta", "model/base/records.h"},
    {"ItemChange", "model/base/records.h"},
    {"FileChange", "model/base/records.h"},
};

// N is deduced from the array, so a table can grow without a count to keep in step. The pattern's
// own table is asked first and would win over a common entry of the same name.
template <int N>
ValueHeader const *valueHeaderIn(ValueHeader const (&own)[N], std::string const &type) {
    if (ValueHeader const *v = findValueHeader(own, N, type))
        return v;
    return findValueHeader(COMMON_HEADERS, sizeof COMMON_HEADERS / sizeof COMMON_HEADERS[0], type);
}

}  // namespace

namespace {

// Typedef chains longer than this are taken for a loop.
int const MAX_DEPTH = 8;

// Returns false so that a caller can record the fault and give up in one return statement.
bool fail(ClassDesc const &c, int line, std::string const &message, Fault &fault) {
    fault = Fault{c.file, line, message};
    return false;
}

bool modelNeedsAt(ClassDesc const &c, int line, TypeRef const &type, RunIndex const &index, TypeScope const &scope,
                  Handles handles, std::set<std::string> &headers, Fault &fault, int depth) {
    // ORB_Sequence<String> gathers base/string.h for its argument, then orb/sequence.h for itself.
    // The depth is passed on unchanged, since it counts typedef steps and not nesting.
    for (TypeRef const &a : type.args)
        if (!modelNeedsAt(c, line, a, index, scope, handles, headers, fault, depth))
            return false;
    std::string const &base = type.base;
    Kind kind;
    std::string unknown;
    // A const or a reference does not matter to whether a type is known, so both are dropped
    // before the lookup.
    if (!scope.lookup(bare(type), kind, unknown))
        return fail(c, line, "type " + unknown + ": not known to the class", fault);
    if (index.find(base) != nullptr || base.find("::") != std::string::npos || index.isEnum(base))
        return true;  // in the handles header
    if (ValueHeader const *v = modelValueHeader(base)) {
        addHeaders(headers, v->headers);
        return true;
    }
    // The index did not find this class above, so the run does not describe it. That is enough for
    // a description checked alone, but not for code generated from the run.
    if (kind == Kind::HANDLE && type.args.empty()) {
        if (handles == Handles::DECLARED)
            return true;
        return fail(c, line,
                    "type " + base + ": a handle of a class the run does not describe; give its description too, or "
                                     "its folder with -I",
                    fault);
    }
    // A canonical form equal to the type's own spelling means no typedef is left to follow. The
    // depth test ends a looping chain with a verdict instead of endless recursion: depths 0 to 8
    // may still follow a typedef, depth 9 may not.
    std::string const canon = scope.canonical(bare(type));
    if (canon == spell(bare(type)) || depth > MAX_DEPTH) {
        // Scalars stand alone; any other value type needs a header.
        if (kind == Kind::INT || kind == Kind::SCALAR || kind == Kind::VOID)
            return true;
        return fail(c, line, "type " + base + ": no header of the ORB or the model declares it", fault);
    }
    TypeRef target;
    std::string why;
    if (!parseType(canon, target, why))
        return true;  // a declaration the checks have parsed already
    return modelNeedsAt(c, line, target, index, scope, handles, headers, fault, depth + 1);
}

}  // namespace

ValueHeader const *serviceValueHeader(std::string const &type) {
    return valueHeaderIn(SERVICE_HEADERS, type);
}

ValueHeader const *modelValueHeader(std::string const &type) {
    return valueHeaderIn(MODEL_HEADERS, type);
}

std::string serviceHeaderOf(ClassDesc const &c, RunIndex const &index, std::string const &prefix) {
    // The header is named after the description file, not the class, so classes described together
    // share one. A class from broker.cls with prefix "orb" gives "orb/broker.h"; an empty prefix
    // gives "broker.h".
    std::string const name = stemOf(index.fileOf(c).file) + ".h";
    return prefix.empty() ? name : prefix + "/" + name;
}

bool serviceNeeds(ClassDesc const &c, int line, TypeRef const &type, RunIndex const &index, std::string const &prefix,
                  Handles handles, ServiceNeeds &needs, Fault &fault) {
    for (TypeRef const &a : type.args)
        if (!serviceNeeds(c, line, a, index, prefix, handles, needs, fault))
            return false;
    std::string const &base = type.base;
    // A class notes nothing for its own name. The test stands before the index lookup, which could
    // find the class itself and note a forward declaration and an include for it.
    if (base == c.name)
        return true;
    if (ClassDesc const *k = index.find(base)) {
        needs.forward.insert(base);
        needs.sourceIncludes.insert(serviceHeaderOf(*k, index, prefix));
        return true;
    }
    // The tables are asked before the declarations, so implemId_t comes from orb/impvalues.h and
    // no typedef line is noted for it.
    if (ValueHeader const *v = serviceValueHeader(base)) {
        addHeaders(needs.headerIncludes, v->headers);
        return true;
    }
    TypeScope const &scope = index.scopeOf(c);
    if (scope.isBuiltinScalar(base))
        return true;
    TypeDecl const *t = scope.declaration(base);
    // t is null when the scope has no declaration of the name. The pointer is tested first here
    // and below, and past the next test it is a value type or an enumeration.
    if (t != nullptr && t->kind == TypeDecl::HANDLE && handles == Handles::DECLARED)
        return true;
    if (t == nullptr || t->kind == TypeDecl::HANDLE)
        return fail(c, line, "type " + base + ": no description of the run and no header of the ORB declares it",
                    fault);
    // The last "::" separates the type from its class: NameServer::LifeTime needs the header of
    // NameServer, where the nested type stands.
    std::size_t const sep = base.rfind("::");
    if (sep != std::string::npos) {
        std::string const outer = base.substr(0, sep);
        if (outer == c.name)
            return true;  // the handle's own nested typedef
        if (ClassDesc const *k = index.find(outer)) {
            needs.headerIncludes.insert(serviceHeaderOf(*k, index, prefix));
            return true;
        }
        return fail(c, line, "type " + base + ": " + outer + " is no class of the run", fault);
    }
    // What is left stands outside any class, and only a typedef with a wire type can be written
    // there for a service class.
    if (t->kind == TypeDecl::ENUM || t->wire.empty())
        return fail(c, t->line,
                    "type " + base + ": no header of the ORB declares it; give it as a typedef (type " + base +
                        " = TYPE)",
                    fault);
    // The set holds whole lines, so a typedef used by many methods is declared once. Its wire type
    // is then judged in the same way, because the typedef line names it and may need a header of
    // its own.
    needs.typedefs.insert("typedef " + t->wire + " " + base + ";\n");
    TypeRef wire;
    wire.base = t->wire;
    return serviceNeeds(c, line, wire, index, prefix, handles, needs, fault);
}

bool modelNeeds(ClassDesc const &c, int line, TypeRef const &type, RunIndex const &index, TypeScope const &scope,
                Handles handles, std::set<std::string> &headers, Fault &fault) {
    // The count of typedef steps starts at 0 for each type judged.
    return modelNeedsAt(c, line, type, index, scope, handles, headers, fault, 0);
}

}  // namespace stubgen
