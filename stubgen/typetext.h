#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "stubgen/description.h"

// The small piece of C++ declaration syntax that descriptions use: types
// such as "unsigned long", "String const &", "char const *" and
// "ORB_Sequence<ORBClient>", parameters with or without a name, and
// "name(parameters)" with an optional trailing const. Every parser answers
// false with a reason instead of guessing.

namespace stubgen {

// The text without its leading and trailing blanks and tabs.
std::string trim(std::string const &text);

bool isIdentifier(std::string const &text);
// An identifier or several joined by "::" ("NameServer::LifeTime").
bool isQualifiedName(std::string const &text);

// A type alone ("unsigned long", "ORB_Sequence<Config> &").
bool parseType(std::string const &text, TypeRef &type, std::string &why);

// A parameter or attribute: a type and, when the last word is no part of
// the type, a name ("int pid", "String const & host", "PathName").
bool parseParam(std::string const &text, TypeRef &type, std::string &name, std::string &why);

struct Declaration {
    std::string name;
    std::vector<Param> params;  // directions set: a non-const reference is OUT
    std::size_t end = 0;        // offset just after the closing parenthesis
};

// "name(params)" starting at offset `at` of text, the name running up to
// the opening parenthesis.
bool parseDeclaration(std::string const &text, std::size_t at, Declaration &decl, std::string &why);

}  // namespace stubgen

namespace stubgen {

// The name of a cached attribute's accessor in the proxy: the attribute's
// own name, else made from its type ("Corporate" corporate(),
// "ORB_Sequence<Phase>" phaseList(), "LinkObject::LinkStatus" linkStatus()).
std::string accessorName(Attr const &attr);

}  // namespace stubgen
