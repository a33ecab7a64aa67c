#pragma once

#include <set>
#include <string>

#include "stubgen/description.h"
#include "stubgen/emitutil.h"

// What the generated code must include to know a type, for each pattern:
// the tables of the headers that declare the value types (headers.cpp: the
// types both patterns know and each pattern's own, easy to find when a
// type moves to another header), and the walk of a type through its
// template arguments and typedefs. The checks ask the same functions as
// the walks: a type the checks let through is one the walk can write.

namespace stubgen {

class RunIndex;
class TypeScope;

ValueHeader const *serviceValueHeader(std::string const &type);
ValueHeader const *modelValueHeader(std::string const &type);

// Calls judge(line, type) for the result and every parameter of each stub
// and hand-written member of a class; with stubsOnly the image fetch and
// the table-only entries, which write no stub, are passed over.
template <typename Judge>
void eachSignatureType(ClassDesc const &c, bool stubsOnly, Judge const &judge) {
    for (Method const &m : c.methods) {
        if (stubsOnly && (m.index == 0 || m.hand))
            continue;
        if (m.hasResult)
            judge(m.line, m.result);
        for (Param const &p : m.params)
            judge(m.line, p.type);
    }
    for (Member const &m : c.members) {
        judge(m.line, m.result);
        for (Param const &p : m.params)
            judge(m.line, p.type);
    }
}

// A type no header or declaration makes writable: where, and why.
struct Fault {
    std::string file;
    int line = 0;
    std::string message;
};

// What a service description's files need for the types they use: handles
// forward-declared in the header and their own headers included in the
// source, the ORB's headers of value types, the typedefs the header
// declares, and the headers of classes whose nested typedefs are used.
struct ServiceNeeds {
    std::set<std::string> forward;
    std::set<std::string> headerIncludes;
    std::set<std::string> sourceIncludes;
    std::set<std::string> typedefs;  // whole lines, "typedef unsigned long implemId_t;\n"
};

// The header of a service class as the generated code includes it.
std::string serviceHeaderOf(ClassDesc const &c, RunIndex const &index, std::string const &prefix);

// Which handles a judged type may name: only classes of the run, as code
// generated from the run needs; or also classes declared with `handle` and
// described elsewhere, as a description checked alone may.
enum class Handles { OF_THE_RUN, DECLARED };

// Notes what the service class c needs to know the type used at its line;
// false, with the fault, when nothing declares it in a form the pattern
// can write.
bool serviceNeeds(ClassDesc const &c, int line, TypeRef const &type, RunIndex const &index, std::string const &prefix,
                  Handles handles, ServiceNeeds &needs, Fault &fault);

// Notes the headers a model class's declarations need for the type (a
// handle is in the handles header, a value type in the ORB's or the
// model's own); false with the fault for a value type no header declares.
bool modelNeeds(ClassDesc const &c, int line, TypeRef const &type, RunIndex const &index, TypeScope const &scope,
                Handles handles, std::set<std::string> &headers, Fault &fault);

}  // namespace stubgen
