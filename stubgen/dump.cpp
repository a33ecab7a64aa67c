/*
 * Prints one description as indented text that can be compared line by line. dump() writes the
 * file name and the declared types, then for each class its general facts, its attributes, and
 * last its methods and members merged by their order; method() and member() write one entry and
 * pass its parameters to params(). Nothing is judged or changed here: result kinds and replaced
 * bases are read as the checks left them, so the checks have to run first for these to appear.
 */
#include "stubgen/dump.h"

#include <ostream>

#include "stubgen/emitutil.h"
#include "stubgen/types.h"
#include "stubgen/typetext.h"

namespace stubgen {
namespace {

void params(std::vector<Param> const &list, std::ostream &out) {
    for (Param const &p : list) {
        out << "    " << (p.direction == Direction::OUT ? "out " : "in ") << p.type.text;
        if (!p.name.empty())
            out << ' ' << p.name;
        if (p.mayBeNil)
            out << " nil";
        out << '\n';
    }
}

void method(Method const &m, std::size_t position, std::ostream &out) {
    out << "  method " << m.index;
    // The position counts from 0. With "swap 3 4" in a table, position 3 holds id 4, and the entry
    // prints as "method 4 at 3".
    if (m.index != position)
        out << " at " << position;
    out << ' ' << quoted(m.signature);
    if (m.hasResult) {
        out << " -> " << m.result.text;
        // The kind is VOID until the checks set it, so kind and fail appear together or not at
        // all. A fail= text wins over the kind's default.
        if (m.resultKind != Kind::VOID)
            out << " kind=" << kindName(m.resultKind)
                << " fail=" << (m.fail.empty() ? defaultFail(m.resultKind) : m.fail);
    }
    if (m.cppName != m.name)
        out << " cpp=" << m.cppName;
    if (m.oneway)
        out << " oneway";
    if (m.hand)
        out << " hand";
    if (m.client)
        out << " client";
    if (m.isVirtual)
        out << " virtual";
    if (m.replaces)
        out << " replaces " << m.replacedFrom;
    out << '\n';
    params(m.params, out);
}

void member(Member const &m, std::ostream &out) {
    out << "  member " << quoted(m.declaration);
    if (!m.answers.empty())
        out << " attr=" << m.answers;
    if (m.replaces)
        out << " replaces " << m.replacedFrom;
    out << '\n';
    params(m.params, out);
}

}  // namespace

void dump(Description const &description, std::ostream &out) {
    std::string const &path = description.file;
    // "a/b/broker.cls" prints as "broker.cls"; a path without a slash is printed whole.
    std::size_t slash = path.find_last_of('/');
    out << "file " << (slash == std::string::npos ? path : path.substr(slash + 1)) << '\n';
    for (TypeDecl const &t : description.types) {
        out << (t.kind == TypeDecl::HANDLE ? "handle " : t.kind == TypeDecl::ENUM ? "enum " : "type ") << t.name;
        // An enumeration shows its wire type even when none was written, as int, so that leaving
        // it out and writing "= int" dump alike.
        if (t.kind == TypeDecl::ENUM || !t.wire.empty())
            out << " = " << (t.wire.empty() ? "int" : t.wire);
        if (!t.enumerators.empty())
            out << " {" << enumeratorList(t) << "}";
        out << '\n';
    }
    for (ClassDesc const &c : description.classes) {
        out << "class " << c.name << '\n';
        out << "  key " << c.key << '\n';
        out << "  display " << c.display << '\n';
        out << "  pattern " << (c.pattern == Pattern::SERVICE ? "service" : "model") << '\n';
        if (!c.argFile.empty())
            out << "  argfile " << c.argFile << '\n';
        if (!c.header.empty())
            out << "  header " << c.header << '\n';
        // The line number tells whether a size was given, so a stated size of 0 is still printed.
        if (c.sizeLine)
            out << "  size " << c.size << '\n';
        if (c.completeLine)
            out << "  complete\n";
        if (c.directOrbProxy)
            out << "  base virtual ORB_proxy\n";
        for (Base const &b : c.bases)
            out << "  base " << (b.isVirtual ? "virtual " : "") << b.name << '\n';
        if (c.lastCreatedLine)
            out << "  lastcreated\n";
        if (c.stateLine)
            out << "  state\n";
        for (Swap const &s : c.swaps)
            out << "  swap " << s.a << ' ' << s.b << '\n';
        for (std::size_t i = 0; i < c.attrs.size(); ++i) {
            // Attributes are numbered from 1, unlike the table positions of methods.
            out << "  attr " << i + 1 << ' ' << c.attrs[i].type.text;
            if (!c.attrs[i].name.empty())
                out << ' ' << c.attrs[i].name;
            else if (c.pattern == Pattern::MODEL && !accessorName(c.attrs[i]).empty())
                out << " accessor=" << accessorName(c.attrs[i]);
            out << '\n';
        }
        // Methods and members interleaved as written: that order is the
        // order of the proxy's virtual operations.
        std::size_t mi = 0;
        // mi and hi are the next method and the next member not yet printed; each turn of the loop
        // advances exactly one of them.
        std::size_t hi = 0;
        while (mi < c.methods.size() || hi < c.members.size()) {
            // The size tests come before the order comparison, so neither list is read past its
            // end. Methods of order 0 and 2 with a member of order 1 print as method, member,
            // method.
            if (hi == c.members.size() || (mi < c.methods.size() && c.methods[mi].order < c.members[hi].order)) {
                method(c.methods[mi], mi, out);
                ++mi;
            } else {
                member(c.members[hi++], out);
            }
        }
    }
}

}  // namespace stubgen
