#pragma once

#include <set>
#include <string>
#include <vector>

#include "stubgen/description.h"
#include "stubgen/slots.h"

// The pieces of C++ text both patterns' walks write the same way: a
// type's spelling, a parameter list, a quoted string, the include lines.
// Each pattern keeps its own templates; the tables of value headers are
// in headers.cpp, and only the way a table is read is here.

namespace stubgen {

// The file's name without its folder, and without its extension too.
std::string stemOf(std::string const &file);
std::string nameOf(std::string const &file);

// The C++ spelling of a type, template arguments included.
std::string spell(TypeRef const &t);

// The type of a result or a stub's local: results are returned by value,
// so the const and the reference are dropped (a pointer stays).
TypeRef bare(TypeRef t);
std::string valueType(TypeRef const &t);

// "type name", without the blank after a trailing '&' or '*'.
std::string declare(TypeRef const &type, std::string const &name);
// The parameters as a declaration writes them ("String const &name, int n").
std::string paramList(std::vector<Param> const &params);

// A text between double quotes in C++, its quotes and backslashes escaped.
std::string quoted(std::string const &text);

// The slots of a class's descriptor, which both patterns fill in the same
// way: @name@ @var@ @display@ @key@ @count@ and @entries@, one entry a
// method in the order of the description (signature, index, no flags).
Slots descriptorSlots(ClassDesc const &c, std::string const &var);

// The types a description places inside a class's handle (type
// NameServer::LifeTime = ServerLifeTime), in the order written.
std::vector<TypeDecl> nestedTypes(Description const &d, ClassDesc const &c);
// An enumeration's enumerators as they stand between its braces, blanks
// around: " WORKING = 1, FROZEN = 2 ", or "" when it lists none.
std::string enumeratorList(TypeDecl const &t);

// The C++ line that declares a typedef or an enumeration under the name:
// "typedef unsigned long implemId_t;\n", "enum Mode : int {};\n",
// "enum Mode : int { OPEN = 1, SHUT = 2 };\n".
std::string declarationLine(TypeDecl const &t, std::string const &name);
// The same under the declaration's own name, as the handles header has it.
std::string handlesLine(TypeDecl const &t);
// Whether the handles header declares the file's type: a typedef or an
// enumeration outside any class. A handle is a class's, a nested type is
// in its class's handle, and a value type without a wire type is a
// header's.
bool inHandlesHeader(TypeDecl const &t);

// An entry of a table of the headers that declare value types (with their
// stream forms), as stubgen/headers.cpp holds them.
struct ValueHeader {
    char const *type;
    char const *headers;  // one or two include paths, blank-separated
};

// The entry of the table for the type, or null when none declares it.
ValueHeader const *findValueHeader(ValueHeader const *table, int count, std::string const &type);

// Adds each blank-separated include path of an entry to the set.
void addHeaders(std::set<std::string> &into, char const *headers);
// One #include line a header, in the set's order.
std::string includeLines(std::set<std::string> const &headers);

}  // namespace stubgen
