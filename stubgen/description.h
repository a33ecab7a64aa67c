#pragma once

#include <string>
#include <vector>

// The in-memory form of the class descriptions (.cls files) that the stub
// generator reads; stubgen/README.md tells the format. Everything here is
// plain data: the reader fills it, the checks judge it and complete what
// needs the other classes of the run (which base a slot republishes), and
// the emitter walks it. Line numbers point back into the description,
// so that every complaint can say file:line.

namespace stubgen {

// A type as a declaration spells it: "String const &" is the base "String"
// with const and reference set. `args` holds the arguments of a template
// base, "ORB_Sequence<ORBClient>" one. `text` is the canonical spelling
// (base, then " const", " *", " &"), the same whatever spacing was written.
struct TypeRef {
    std::string base;
    std::vector<TypeRef> args;
    bool isConst = false;
    bool isPointer = false;
    bool isRef = false;
    std::string text;
};

// An argument's direction in the request: IN is sent with it (wrapper
// direction 1), OUT is read back from the reply (direction 2). A non-const
// reference is OUT, everything else IN.
enum class Direction { IN, OUT };

// What a type is to a stub: it decides how the result is preset, which is
// what a failed call returns.
enum class Kind { VOID, INT, SCALAR, STRING, HANDLE, SEQUENCE, VALUE };

struct Param {
    TypeRef type;
    std::string name;  // empty when the declaration gives none
    Direction direction = Direction::IN;
    bool mayBeNil = false;  // a handle parameter that may be sent empty
};

// One entry of the remote method table, in table order. `index` is the
// method id that travels and so is protocol; `signature` is the text that
// travels, kept byte for byte as the description wrote it.
struct Method {
    int line = 0;
    int order = 0;  // place among the class's methods and members
    unsigned long index = 0;
    bool hasResult = false;  // false only for index 0 "_packObject()"
    TypeRef result;
    std::string signature;
    std::string name;     // the name in the signature
    std::string cppName;  // the stub's name in C++; the signature's unless cpp= says
    std::vector<Param> params;
    std::vector<std::string> nilNames;  // as nil= gave them, checked against params
    std::string fail;                   // fail=: the value a failed call returns; empty: by result kind
    bool oneway = false;
    bool hand = false;       // table entry only: the member is written by hand (see its member line)
    bool client = false;     // the public half is written by hand in client/ around the stub
    bool isVirtual = false;  // model classes; every stub of a service class is virtual
    bool replaces = false;   // republishes a base's slot
    // Filled by the checks: the base whose method it republishes, the
    // result's kind, and what a failed call returns as C++ text (fail= or
    // the kind's rule).
    std::string replacedFrom;
    Kind resultKind = Kind::VOID;
    std::string failValue;
};

// A member written by hand: declared in the proxy, defined elsewhere. Its
// place among the methods is its place in the proxy's virtual table. One
// that `answers` a cached attribute is no hand's work: the proxy answers
// that attribute, loading first, in the member's slot.
struct Member {
    int line = 0;
    int order = 0;
    std::string declaration;  // "BrokerProxy broker()", as written
    std::string name;
    TypeRef result;
    std::vector<Param> params;
    bool isConst = false;
    bool plain = false;  // not a virtual operation (model classes)
    bool replaces = false;
    std::string answers;  // attr=: the attribute the generated member answers
    // Filled by the checks, as for a method.
    std::string replacedFrom;
    std::string failValue;
};

// A cached attribute, in unpack order. Names are not protocol.
struct Attr {
    int line = 0;
    TypeRef type;
    std::string name;
};

struct Base {
    int line = 0;
    std::string name;
    bool isVirtual = false;
};

// One named value of an enumeration, as the description gives it.
struct Enumerator {
    std::string name;
    long long value = 0;
};

// A type a description makes known: `handle` names a class described
// elsewhere, `type` a value type (with `= wire` a typedef of that type, as
// implemId_t of unsigned long), `enum` an enumeration travelling as its wire
// type (int unless given), with the enumerators it lists in its braces.
struct TypeDecl {
    enum Kind { HANDLE, VALUE, ENUM };
    int line = 0;
    Kind kind = VALUE;
    std::string name;
    std::string wire;  // empty: none (a value type) or int (an enumeration)
    std::vector<Enumerator> enumerators;  // in the description's order
};

// Ids that trade places in a table: position a holds id b and position b id
// a. The one table that needs it says so in its own description.
struct Swap {
    int line = 0;
    unsigned long a = 0;
    unsigned long b = 0;
};

enum class Pattern { SERVICE, MODEL };

struct ClassDesc {
    std::string file;
    int line = 0;
    std::string name;
    std::string key;      // registration key and the class new identities carry
    std::string display;  // the name messages use
    Pattern pattern = Pattern::MODEL;
    std::string argFile;  // the argument file's short name, where the class has one
    int argFileLine = 0;
    std::vector<Base> bases;
    // The ORB's proxy base named as the first, virtual base of a model
    // class (Item): not a described class, so not among bases.
    bool directOrbProxy = false;
    std::vector<Attr> attrs;
    std::vector<Method> methods;  // table order
    std::vector<Member> members;
    std::vector<Swap> swaps;
    int stateLine = 0;        // non-zero: the proxy declares or overrides _state()
    int lastCreatedLine = 0;  // non-zero: the proxy keeps _lastCreated()
    // The table's number of entries as the class tree gives it (size), and
    // whether the description lists them all (complete): only then is the
    // table held against that number.
    unsigned long size = 0;
    int sizeLine = 0;
    int completeLine = 0;
    // A class written by hand in this header (RemoteFile): described so
    // that its heirs find its bases and methods, never generated.
    std::string header;
};

// One .cls file: the types it declares (known to its classes and to the
// classes derived from them) and its classes, usually one.
struct Description {
    std::string file;
    bool primary = true;  // named on the command line, not found on the search path
    // Where the model pattern puts this description's files: `folder`
    // below the output folder (empty: in it), and `include` the folder as
    // the generated code includes them ("model/levels"; empty: the output
    // prefix). Set by the command line, not by the text.
    std::string folder;
    std::string include;
    std::vector<TypeDecl> types;
    std::vector<ClassDesc> classes;
};

}  // namespace stubgen
