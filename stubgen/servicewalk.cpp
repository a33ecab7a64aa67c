/*
 * Generates the header and source of one description by filling the service templates. generate
 * goes through the classes in the order of the description, and walk appends the text of each to
 * two bodies while needs_ collects what that text requires: includes, names declared ahead and
 * typedefs. The needs are complete only after the last class, so the tops of both files are filled
 * at the end and set before the bodies. The walk relies on a run that has passed its checks and
 * reports no faults itself.
 */
#include "stubgen/servicewalk.h"

#include <map>
#include <set>

#include "stubgen/emitutil.h"
#include "stubgen/headers.h"
#include "stubgen/index.h"
#include "stubgen/servicetpl.h"

namespace stubgen {
namespace {

// The bare names, with which a stub hands its own parameters on to the servant: "id, text" for two
// of them.
std::string argList(std::vector<Param> const &params) {
    std::string s;
    for (std::size_t i = 0; i < params.size(); ++i)
        s += (i ? ", " : "") + params[i].name;
    return s;
}

// Changes the first letter alone and only from A to Z: "Broker" gives "broker", "IDMap" gives
// "iDMap".
std::string lowerFirst(std::string s) {
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z')
        s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

// The text of each element, one after the other.
std::string joined(std::set<std::string> const &lines, char const *tpl) {
    // The set gives each line once and in sorted order, so the output does not depend on the order
    // in which needs were found.
    std::string s;
    for (std::string const &l : lines)
        s += fill(tpl, {{"text", l}});
    return s;
}

class ServiceWalk {
public:
    ServiceWalk(Description const &d, RunIndex const &index, std::string const &prefix)
        : d_(d), index_(index), prefix_(prefix) {}

    void generate(Files &files) {
        std::string const stem = stemOf(d_.file);
        // The name by which the source includes its header: prefix "orb" and stem "broker" give
        // "orb/broker.h", an empty prefix "broker.h". The keys in files carry the stem without the
        // prefix.
        std::string const self = prefix_.empty() ? stem + ".h" : prefix_ + "/" + stem + ".h";
        for (ClassDesc const &c : d_.classes)
            if (c.header.empty())  // one written by hand is only a base
                walk(c);
        // Base headers and what this file declares come before the ORB's
        // own headers only by name; each header stands alone anyway.
        needs_.headerIncludes.insert("orb/interface.h");
        needs_.headerIncludes.insert("orb/stub.h");
        needs_.sourceIncludes.insert("orb/classdesc.h");
        // The source opens with its own header, so it need not include that again, nor anything
        // the header already brings in. This must wait until both sets are complete.
        for (ClassDesc const &c : d_.classes)
            needs_.sourceIncludes.erase(own(c));
        for (std::string const &h : needs_.headerIncludes)
            needs_.sourceIncludes.erase(h);
        std::string typedefs;
        for (std::string const &t : needs_.typedefs)
            typedefs += t;
        std::string header = fill(service::HEADER_TOP, {{"file", nameOf(d_.file)},
                                                         {"includes", includeLines(needs_.headerIncludes)},
                                                         {"forward", joined(needs_.forward, service::FORWARD)},
                                                         {"typedefs", typedefs.empty() ? "" : "\n" + typedefs}});
        std::string source = fill(service::SOURCE_TOP, {{"file", nameOf(d_.file)},
                                                         {"self", self},
                                                         {"includes", includeLines(needs_.sourceIncludes)}});
        files[stem + ".h"] = header + headerBody_;
        files[stem + ".cpp"] = source + sourceBody_;
    }

private:
    std::string own(ClassDesc const &c) const { return serviceHeaderOf(c, index_, prefix_); }

    // Follows the first base only. Null means either no base or one the index does not know.
    ClassDesc const *baseOf(ClassDesc const &c) const {
        return c.bases.empty() ? nullptr : index_.find(c.bases[0].name);
    }

    // Whether an ancestor already declares _state(), which c then overrides.
    bool inheritsState(ClassDesc const &c) const {
        // Climbs one base at a time until baseOf answers null, so the chain must not lead back to
        // itself. The class itself is not looked at, only what lies above it.
        for (ClassDesc const *b = baseOf(c); b != nullptr; b = baseOf(*b))
            if (b->stateLine != 0)
                return true;
        return false;
    }

    // The checks asked the same of every type, so nothing fails here.
    void use(ClassDesc const &c, int line, TypeRef const &type) {
        Fault ignored;
        serviceNeeds(c, line, type, index_, prefix_, Handles::OF_THE_RUN, needs_, ignored);
    }

    void walk(ClassDesc const &c) {
        // The handle comes first in the header and names its proxy as a template argument, so the
        // proxy must be declared ahead.
        needs_.forward.insert(c.name + "_proxy");
        needs_.forward.insert(c.name + "_interface");
        ClassDesc const *base = baseOf(c);
        if (base != nullptr)
            needs_.headerIncludes.insert(own(*base));
        eachSignatureType(c, false, [&](int line, TypeRef const &type) { use(c, line, type); });
        // Typedefs the description places in the handle.
        std::string nested;
        for (TypeDecl const &t : nestedTypes(d_, c)) {
            // Cuts the class name and the "::" off: for class "Broker", "Broker::Id" loses 6 + 2
            // characters and is declared as "Id" inside the handle. A name without that front
            // would be cut wrongly.
            nested += "    " + declarationLine(t, t.name.substr(c.name.size() + 2));
            // The type behind the typedef may need an include of its own, so it is passed through
            // use like a type from a signature.
            TypeRef wire;
            wire.base = t.wire;
            use(c, t.line, wire);
        }
        // Begins the names of the class's constants in the source: Broker has brokerMethods,
        // brokerClass and brokerRegistered.
        std::string const var = lowerFirst(c.name);
        std::string const baseName = base != nullptr ? base->name : "";
        // The line number doubles as a flag: 0 means the description did not ask for it. stateLine
        // is read the same way.
        bool const last = c.lastCreatedLine != 0;
        Slots const names = {{"name", c.name}, {"var", var}, {"base", baseName}};
        // An absent piece becomes empty text, so its slot vanishes from the template around it.
        auto piece = [&](char const *tpl, bool present) { return present ? fill(tpl, names) : std::string(); };

        headerBody_ += fill(service::HANDLE, {{"name", c.name}, {"nested", nested}});
        headerBody_ += fill(service::INTERFACE,
                            {{"name", c.name},
                             {"bases", piece(service::INTERFACE_BASE, base != nullptr)},
                             {"castbase", base ? baseName + "_interface" : "ORB_interface"},
                             {"operations", interfaceOperations(c)}});
        headerBody_ += fill(service::PROXY, {{"name", c.name},
                                             {"bases", piece(service::PROXY_BASE, base != nullptr)},
                                             {"statics", piece(service::LAST_CREATED_DECL, last)},
                                             {"state", piece(service::STATE_DECL, c.stateLine != 0)},
                                             {"operations", proxyOperations(c)},
                                             {"fields", piece(service::LAST_CREATED_FIELD, last)}});

        // The order of the source pieces matters: the descriptor defines the constants that the
        // bodies, the stubs and the registration use.
        sourceBody_ += fill(service::DESCRIPTOR, descriptorSlots(c, var));
        sourceBody_ += piece(service::LAST_CREATED, last);
        // A class with a base leaves packing to the base's proxy, whose own body does the same,
        // until the root of the chain calls ORB_packBase or ORB_unpackBase.
        sourceBody_ += fill(service::PROXY_BODY,
                            {{"name", c.name},
                             {"var", var},
                             {"lifetime", fill(last ? service::LIFETIME_LAST : service::LIFETIME, names)},
                             {"castbase", base ? baseName + "_proxy" : "ORB_proxy"},
                             {"pack", base ? baseName + "_proxy::_packObject(out)" : "ORB_packBase(*this, out)"},
                             {"unpack", base ? baseName + "_proxy::_unpackObject(in)" : "ORB_unpackBase(*this, in)"}});
        if (c.stateLine != 0)
            sourceBody_ += fill(service::STATE_BODY,
                                {{"name", c.name}, {"basestate", base ? baseName + "_proxy" : "ORB_proxy"}});
        // The same two conditions choose the declarations in interfaceOperations and
        // proxyOperations. If they differed, the header would declare a stub that has no body, or
        // the source define one that was never declared.
        for (Method const &m : c.methods)
            if (m.index != 0 && !m.hand)
                sourceBody_ += stub(c, var, m);
        sourceBody_ += fill(service::REGISTRATION, names);
    }

    std::string interfaceOperations(ClassDesc const &c) const {
        std::string s;
        if (c.stateLine != 0)
            s += inheritsState(c) ? service::STATE_PURE_OVERRIDE : service::STATE_PURE;
        for (Method const &m : c.methods) {
            if (m.index == 0 || m.hand)
                continue;
            std::string decl = valueType(m.result) + " " + m.cppName + "(" + paramList(m.params) + ")";
            // A method that replaces an inherited one is marked override, so the compiler rejects
            // it when its signature does not match the base's.
            s += fill(m.replaces ? service::PURE_OVERRIDE : service::PURE, {{"decl", decl}});
        }
        return s;
    }

    // The stubs and the members written by hand, in the order of the
    // description: the order of the proxy's own virtual operations.
    std::string proxyOperations(ClassDesc const &c) const {
        // Methods and members sit in two lists; keying both by order merges them. Methods of order
        // 1 and 3 and a member of order 2 come out as 1, 2, 3. Orders must be unique within a
        // class, since a second entry would overwrite the first.
        std::map<int, std::string> byOrder;
        for (Method const &m : c.methods) {
            if (m.index == 0 || m.hand)
                continue;
            std::string decl = valueType(m.result) + " " + m.cppName + "(" + paramList(m.params) + ")";
            byOrder[m.order] = fill(m.replaces ? service::REPUBLISHED : service::VIRTUAL,
                                    {{"decl", decl}, {"from", m.replacedFrom}});
        }
        for (Member const &m : c.members) {
            std::string decl = valueType(m.result) + " " + m.name + "(" + paramList(m.params) + ")" +
                               (m.isConst ? " const" : "");
            byOrder[m.order] = fill(m.replaces ? service::MEMBER_OVERRIDE : service::MEMBER, {{"decl", decl}});
        }
        std::string s;
        for (auto const &o : byOrder)
            s += o.second;
        return s;
    }

    // Only a plain name that the index knows as a class is a handle. A type with arguments is
    // passed as a value, even when its base name is known.
    bool isHandle(TypeRef const &t) const { return t.args.empty() && index_.find(t.base) != nullptr; }

    std::string stub(ClassDesc const &c, std::string const &var, Method const &m) const {
        std::vector<std::string> makers;
        // A result written out as void counts as none, and the method then gets the void stub.
        bool const hasResult = m.hasResult && m.result.base != "void";
        // The result goes before the parameters, as the first argument after the flags.
        if (hasResult)
            makers.push_back(fill(isHandle(m.result) ? service::OUT_HANDLE : service::OUT, {{"value", "result"}}));
        for (Param const &p : m.params) {
            bool const out = p.direction == Direction::OUT;
            bool const handle = isHandle(p.type);
            // Any direction but OUT is sent in. All three slots are offered to whichever template
            // is chosen, though only IN_HANDLE uses the name and the nil flag.
            makers.push_back(fill(out ? (handle ? service::OUT_HANDLE : service::OUT)
                                      : (handle ? service::IN_HANDLE : service::IN),
                                  {{"value", p.name}, {"argname", quoted(p.name)}, {"nonil", p.mayBeNil ? "0" : "1"}}));
        }
        std::string list;
        // With a result the template has the first comma, so the list reads "ORB_out(result),
        // ORB_in(id)". Without one each entry brings a separator, ", ORB_in(id)", and no
        // parameters leave the list empty.
        for (std::size_t i = 0; i < makers.size(); ++i)
            list += (i || !hasResult ? service::MAKER_SEPARATOR : "") + makers[i];
        Slots slots = {{"name", c.name},
                       {"cpp", m.cppName},
                       {"params", paramList(m.params)},
                       {"args", argList(m.params)},
                       {"var", var},
                       {"index", std::to_string(m.index)},
                       {"flags", m.oneway ? "ORB_ONE_WAY" : "0"},
                       {"makers", list}};
        if (!hasResult)
            return fill(service::STUB_VOID, slots);
        slots["local"] = valueType(m.result);
        // Source text, not a value: it is written twice into the stub, as the start of result and
        // as the answer after a failure.
        slots["fail"] = m.failValue;
        return fill(service::STUB_RESULT, slots);
    }

    // Borrowed, like the index: both must outlive the walk.
    Description const &d_;
    RunIndex const &index_;
    std::string prefix_;
    // Shared by all classes of the description, so a need that two of them have is met once at the
    // top of the file.
    ServiceNeeds needs_;
    std::string headerBody_;
    std::string sourceBody_;
};

}  // namespace

// Each description gets a new walker, so no needs or text carry over from the one before. Entries
// in files with the same stem are replaced.
void walkService(Description const &description, RunIndex const &index, std::string const &prefix, Files &files) {
    ServiceWalk(description, index, prefix).generate(files);
}

}  // namespace stubgen
