/*
 * Builds the small pieces of C++ text that the walks and the header lookup share. Types go through
 * spell(), which calls itself for template arguments; valueType(), declare() and paramList() rest
 * on it, and descriptorSlots() uses quoted() for the signatures. No function keeps state, and
 * addHeaders() alone changes an object of its caller.
 */
#include "stubgen/emitutil.h"

#include <filesystem>
#include <sstream>

namespace stubgen {

namespace fs = std::filesystem;

std::string stemOf(std::string const &file) { return fs::path(file).stem().string(); }
std::string nameOf(std::string const &file) { return fs::path(file).filename().string(); }

std::string spell(TypeRef const &t) {
    // The parts are added in the order of the canonical text, so equal types give equal strings.
    // The header lookup relies on this when it compares spellings.
    std::string s = t.base;
    if (!t.args.empty()) {
        s += '<';
        for (std::size_t i = 0; i < t.args.size(); ++i)
            s += (i ? ", " : "") + spell(t.args[i]);
        s += '>';
    }
    if (t.isConst)
        s += " const";
    if (t.isPointer)
        s += " *";
    if (t.isRef)
        s += " &";
    return s;
}

TypeRef bare(TypeRef t) {
    // The argument is a copy, so the caller's type is untouched. "String const &" becomes
    // "String", while "char const *" becomes "char *".
    t.isConst = false;
    t.isRef = false;
    return t;
}

std::string valueType(TypeRef const &t) { return spell(bare(t)); }

std::string declare(TypeRef const &type, std::string const &name) {
    std::string s = spell(type);
    char last = s.empty() ? ' ' : s.back();
    return last == '&' || last == '*' ? s + name : s + " " + name;
}

std::string paramList(std::vector<Param> const &params) {
    std::string s;
    for (std::size_t i = 0; i < params.size(); ++i)
        s += (i ? ", " : "") + declare(params[i].type, params[i].name);
    return s;
}

std::string quoted(std::string const &text) {
    std::string s = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            s += '\\';
        s += c;
    }
    return s + "\"";
}

Slots descriptorSlots(ClassDesc const &c, std::string const &var) {
    std::string entries;
    for (Method const &m : c.methods)
        entries += "    {" + quoted(m.signature) + ", " + std::to_string(m.index) + ", 0},\n";
    return {{"name", c.name},
            {"var", var},
            {"display", c.display},
            {"key", c.key},
            {"count", std::to_string(c.methods.size())},
            {"entries", entries}};
}

std::vector<TypeDecl> nestedTypes(Description const &d, ClassDesc const &c) {
    std::vector<TypeDecl> out;
    // The "::" belongs to the prefix: without it, class Item would also claim ItemList::Mode.
    std::string const inner = c.name + "::";
    for (TypeDecl const &t : d.types)
        if (t.name.compare(0, inner.size(), inner) == 0)
            out.push_back(t);
    return out;
}

std::string enumeratorList(TypeDecl const &t) {
    std::string s;
    // An empty s marks the first enumerator, which gets a blank where later ones get a comma.
    for (Enumerator const &e : t.enumerators)
        s += (s.empty() ? " " : ", ") + e.name + " = " + std::to_string(e.value);
    return s.empty() ? s : s + " ";
}

std::string declarationLine(TypeDecl const &t, std::string const &name) {
    if (t.kind == TypeDecl::ENUM)
        return "enum " + name + " : " + (t.wire.empty() ? "int" : t.wire) + " {" + enumeratorList(t) + "};\n";
    // A typedef has no default wire type as an enumeration has, which is why inHandlesHeader()
    // refuses a value type without one.
    return "typedef " + t.wire + " " + name + ";\n";
}

std::string handlesLine(TypeDecl const &t) { return declarationLine(t, t.name); }

bool inHandlesHeader(TypeDecl const &t) {
    return t.kind != TypeDecl::HANDLE && t.name.find("::") == std::string::npos &&
           !(t.kind == TypeDecl::VALUE && t.wire.empty());
}

ValueHeader const *findValueHeader(ValueHeader const *table, int count, std::string const &type) {
    // The first match wins, and the result points into the caller's table.
    for (int i = 0; i < count; ++i)
        if (type == table[i].type)
            return &table[i];
    return nullptr;
}

void addHeaders(std::set<std::string> &into, char const *headers) {
    std::istringstream words(headers);
    std::string h;
    while (words >> h)
        into.insert(h);
}

std::string includeLines(std::set<std::string> const &headers) {
    std::string s;
    // A std::set is walked in sorted order, so the lines do not depend on the order in which
    // headers were added, and an unchanged file stays unchanged.
    for (std::string const &h : headers)
        s += "#include \"" + h + "\"\n";
    return s;
}

}  // namespace stubgen
