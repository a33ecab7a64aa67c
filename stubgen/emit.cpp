#include "stubgen/emit.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "stubgen/diagnostics.h"
#include "stubgen/emitutil.h"
#include "stubgen/modelemit.h"
#include "stubgen/servicetpl.h"
#include "stubgen/slots.h"

namespace stubgen {
namespace {

namespace fs = std::filesystem;

std::string argList(std::vector<Param> const &params) {
    std::string s;
    for (std::size_t i = 0; i < params.size(); ++i)
        s += (i ? ", " : "") + params[i].name;
    return s;
}

std::string lowerFirst(std::string s) {
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z')
        s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

bool isScalar(std::string const &base) {
    static char const *const scalars[] = {"void",  "int",           "long",  "unsigned long", "unsigned int",
                                          "unsigned", "short",      "unsigned short", "char", "unsigned char",
                                          "bool",  "double",        "float"};
    for (char const *s : scalars)
        if (base == s)
            return true;
    return false;
}

ValueHeader const *valueHeader(std::string const &base) {
    return findValueHeader(service::VALUE_HEADERS, service::VALUE_HEADER_COUNT, base);
}

// The walk of the service pattern over one description.
class ServiceWalk {
public:
    ServiceWalk(Description const &d, std::vector<Description> const &run, std::string const &prefix,
                Diagnostics &diag)
        : d_(d), prefix_(prefix), diag_(diag) {
        for (Description const &r : run)
            for (ClassDesc const &c : r.classes) {
                classes_[c.name] = &c;
                fileOf_[c.name] = &r;
            }
    }

    bool generate(std::map<std::string, std::string> &files) {
        int before = diag_.count();
        std::string stem = stemOf(d_.file);
        for (ClassDesc const &c : d_.classes)
            walk(c);
        if (diag_.count() != before)
            return false;
        // Base headers and what this file declares come before the ORB's
        // own headers only by name; each header stands alone anyway.
        headerIncludes_.insert("orb/interface.h");
        headerIncludes_.insert("orb/stub.h");
        sourceIncludes_.insert("orb/classdesc.h");
        for (ClassDesc const &c : d_.classes)
            sourceIncludes_.erase(own(c.name));
        for (std::string const &h : headerIncludes_)
            sourceIncludes_.erase(h);
        std::string forward;
        for (std::string const &f : forward_)
            forward += "class " + f + ";\n";
        std::string typedefs;
        for (std::string const &t : typedefs_)
            typedefs += t;
        if (!typedefs.empty())
            typedefs = "\n" + typedefs;
        std::string header = fill(service::HEADER_TOP, {{"file", nameOf(d_.file)},
                                                         {"includes", includeLines(headerIncludes_)},
                                                         {"forward", forward},
                                                         {"typedefs", typedefs}});
        std::string source = fill(service::SOURCE_TOP, {{"file", nameOf(d_.file)},
                                                         {"self", prefixed(stem + ".h")},
                                                         {"includes", includeLines(sourceIncludes_)}});
        files[stem + ".h"] = header + headerBody_;
        files[stem + ".cpp"] = source + sourceBody_;
        return true;
    }

private:
    std::string prefixed(std::string const &name) const { return prefix_.empty() ? name : prefix_ + "/" + name; }
    std::string own(std::string const &cls) { return prefixed(stemOf(fileOf_[cls]->file) + ".h"); }

    ClassDesc const *baseOf(ClassDesc const &c) const {
        if (c.bases.empty())
            return nullptr;
        auto it = classes_.find(c.bases[0].name);
        return it == classes_.end() ? nullptr : it->second;
    }

    // Whether an ancestor already declares _state(), which c then overrides.
    bool inheritsState(ClassDesc const &c) const {
        for (ClassDesc const *b = baseOf(c); b != nullptr; b = baseOf(*b))
            if (b->stateLine != 0)
                return true;
        return false;
    }

    TypeDecl const *declared(ClassDesc const &c, std::string const &name) const {
        for (ClassDesc const *k = &c; k != nullptr; k = baseOf(*k))
            for (TypeDecl const &t : fileOf_.at(k->name)->types)
                if (t.name == name)
                    return &t;
        return nullptr;
    }

    // Notes what the generated code needs to know a type used at the line:
    // a handle forward-declared in the header and included in the source,
    // the header of a value type, or a typedef of the description.
    void use(ClassDesc const &c, int line, TypeRef const &type) {
        for (TypeRef const &a : type.args)
            use(c, line, a);
        std::string const &base = type.base;
        if (isScalar(base) || base == c.name)
            return;
        if (classes_.count(base)) {
            forward_.insert(base);
            sourceIncludes_.insert(own(base));
            return;
        }
        if (service::ValueHeader const *v = valueHeader(base)) {
            addHeaders(headerIncludes_, v->headers);
            return;
        }
        TypeDecl const *t = declared(c, base);
        if (t == nullptr || t->kind == TypeDecl::HANDLE) {
            error(c.file, line, "type " + base + ": no description of the run and no header of the ORB declares it");
            return;
        }
        std::size_t sep = base.rfind("::");
        if (sep != std::string::npos) {
            std::string outer = base.substr(0, sep);
            if (outer == c.name)
                return;  // the handle's own nested typedef
            if (classes_.count(outer)) {
                headerIncludes_.insert(own(outer));
                return;
            }
            error(c.file, line, "type " + base + ": " + outer + " is no class of the run");
            return;
        }
        if (t->kind == TypeDecl::ENUM || t->wire.empty()) {
            error(c.file, t->line,
                  "type " + base + ": no header of the ORB declares it; give it as a typedef (type " + base +
                      " = TYPE)");
            return;
        }
        typedefs_.insert("typedef " + t->wire + " " + base + ";\n");
        TypeRef wire;
        wire.base = t->wire;
        use(c, line, wire);
    }

    void error(std::string const &file, int line, std::string const &message) { diag_.error(file, line, message); }

    void walk(ClassDesc const &c) {
        if (!c.header.empty())
            return;  // written by hand: only a base
        if (c.pattern != Pattern::SERVICE) {
            error(c.file, c.line, "class " + c.name + ": a description of service classes holds service classes only");
            return;
        }
        if (c.bases.size() > 1 || (c.bases.size() == 1 && c.bases[0].isVirtual)) {
            error(c.file, c.bases.back().line, "class " + c.name + ": a service class has at most one ordinary base");
            return;
        }
        for (Attr const &a : c.attrs)
            error(c.file, a.line, "class " + c.name + ": a service proxy caches no attributes");
        forward_.insert(c.name + "_proxy");
        forward_.insert(c.name + "_interface");
        ClassDesc const *base = baseOf(c);
        if (base != nullptr)
            headerIncludes_.insert(own(base->name));
        for (Method const &m : c.methods) {
            if (m.hasResult)
                use(c, m.line, m.result);
            for (Param const &p : m.params)
                use(c, m.line, p.type);
        }
        for (Member const &m : c.members) {
            use(c, m.line, m.result);
            for (Param const &p : m.params)
                use(c, m.line, p.type);
        }
        nested(c);
        std::string var = lowerFirst(c.name);
        std::string baseName = base != nullptr ? base->name : "";
        headerBody_ += fill(service::HANDLE, {{"name", c.name}, {"nested", nested_}});
        headerBody_ += fill(service::INTERFACE,
                            {{"name", c.name},
                             {"bases", base ? ", public virtual " + baseName + "_interface" : ""},
                             {"castbase", base ? baseName + "_interface" : "ORB_interface"},
                             {"operations", interfaceOperations(c)}});
        bool last = c.lastCreatedLine != 0;
        std::string state;
        if (c.stateLine != 0)
            state = "    // The servant's state when one is attached, else the stored one.\n"
                    "    int _state() const override;\n";
        headerBody_ += fill(
            service::PROXY,
            {{"name", c.name},
             {"bases", base ? ", public " + baseName + "_proxy" : ""},
             {"statics", last ? "    // The newest proxy of the class; null once that one is gone.\n"
                                "    static " + c.name + "_proxy *_lastCreated();\n"
                              : ""},
             {"state", state},
             {"operations", proxyOperations(c)},
             {"fields", last ? "    static " + c.name + "_proxy *lastCreated_;  // borrowed\n" : ""}});

        sourceBody_ += fill(service::DESCRIPTOR, descriptorSlots(c, var));
        if (last)
            sourceBody_ += fill(service::LAST_CREATED, {{"name", c.name}});
        sourceBody_ += fill(
            service::PROXY_BODY,
            {{"name", c.name},
             {"var", var},
             {"castbase", base ? baseName + "_proxy" : "ORB_proxy"},
             {"setlast", last ? "\n    lastCreated_ = this;\n" : ""},
             {"setlast2", last ? "\n    lastCreated_ = this;" : ""},
             {"clearlast", last ? "\n    if (lastCreated_ == this)\n        lastCreated_ = nullptr;" : ""},
             {"pack", base ? baseName + "_proxy::_packObject(out)" : "ORB_packBase(*this, out)"},
             {"unpack", base ? baseName + "_proxy::_unpackObject(in)" : "ORB_unpackBase(*this, in)"}});
        if (c.stateLine != 0)
            sourceBody_ += fill(service::STATE_BODY,
                                {{"name", c.name}, {"basestate", base ? baseName + "_proxy" : "ORB_proxy"}});
        for (Method const &m : c.methods)
            if (m.index != 0 && !m.hand)
                sourceBody_ += stub(c, var, m);
        sourceBody_ += fill(service::REGISTRATION, {{"name", c.name}, {"var", var}});
    }

    // Typedefs the description places in the handle ("type NameServer::LifeTime = ServerLifeTime").
    void nested(ClassDesc const &c) {
        nested_.clear();
        std::string inner = c.name + "::";
        for (TypeDecl const &t : d_.types) {
            if (t.name.compare(0, inner.size(), inner) != 0)
                continue;
            if (t.wire.empty() || t.kind != TypeDecl::VALUE) {
                error(d_.file, t.line,
                      "type " + t.name + ": a type inside the handle is a typedef (type " + t.name + " = TYPE)");
                continue;
            }
            nested_ += "    typedef " + t.wire + " " + t.name.substr(inner.size()) + ";\n";
            TypeRef wire;
            wire.base = t.wire;
            use(c, t.line, wire);
        }
    }

    std::string interfaceOperations(ClassDesc const &c) const {
        std::string s;
        if (c.stateLine != 0)
            s += inheritsState(c) ? "    int _state() const override = 0;\n" : "    virtual int _state() const = 0;\n";
        for (Method const &m : c.methods) {
            if (m.index == 0 || m.hand)
                continue;
            std::string decl = valueType(m.result) + " " + m.cppName + "(" + paramList(m.params) + ")";
            s += m.replaces ? "    " + decl + " override = 0;\n" : "    virtual " + decl + " = 0;\n";
        }
        return s;
    }

    // The stubs and the members written by hand, in the order of the
    // description: the order of the proxy's own virtual operations.
    std::string proxyOperations(ClassDesc const &c) const {
        std::map<int, std::string> byOrder;
        for (Method const &m : c.methods) {
            if (m.index == 0 || m.hand)
                continue;
            std::string decl = valueType(m.result) + " " + m.cppName + "(" + paramList(m.params) + ")";
            byOrder[m.order] = m.replaces ? "    // Republished: " + m.replacedFrom +
                                                "'s slot, this class's name and index.\n    " + decl +
                                                " override;\n"
                                          : "    virtual " + decl + ";\n";
        }
        for (Member const &m : c.members) {
            std::string decl = valueType(m.result) + " " + m.name + "(" + paramList(m.params) + ")" +
                               (m.isConst ? " const" : "");
            byOrder[m.order] = "    // Written by hand; no remote method.\n" +
                               (m.replaces ? "    " + decl + " override;\n" : "    virtual " + decl + ";\n");
        }
        std::string s;
        for (auto const &o : byOrder)
            s += o.second;
        return s;
    }

    bool isHandle(TypeRef const &t) const {
        return classes_.count(t.base) != 0 && t.args.empty();
    }

    std::string stub(ClassDesc const &c, std::string const &var, Method const &m) const {
        std::vector<std::string> makers;
        if (m.hasResult && m.result.base != "void")
            makers.push_back(isHandle(m.result) ? "ORB_outHandle(result)" : "ORB_out(result)");
        for (Param const &p : m.params) {
            bool out = p.direction == Direction::OUT;
            if (isHandle(p.type))
                makers.push_back(out ? "ORB_outHandle(" + p.name + ")"
                                     : "ORB_inHandle(" + p.name + ", " + quoted(p.name) + ", " +
                                           (p.mayBeNil ? "0" : "1") + ")");
            else
                makers.push_back((out ? "ORB_out(" : "ORB_in(") + p.name + ")");
        }
        Slots slots = {{"name", c.name},
                       {"cpp", m.cppName},
                       {"params", paramList(m.params)},
                       {"args", argList(m.params)},
                       {"var", var},
                       {"index", std::to_string(m.index)},
                       {"flags", m.oneway ? "ORB_ONE_WAY" : "0"}};
        std::string list;
        if (!m.hasResult || m.result.base == "void") {
            for (std::string const &k : makers)
                list += ", " + k;
            slots["makers"] = list;
            return fill(service::STUB_VOID, slots);
        }
        for (std::size_t i = 0; i < makers.size(); ++i)
            list += (i ? ", " : "") + makers[i];
        std::string local = valueType(m.result);
        slots["makers"] = list;
        slots["local"] = local;
        // What a failed call returns: fail= as written; -1 for an int; 0 of
        // the type for the other scalars (which may be spelled in several
        // words or be an enumeration); else the empty or default value.
        std::string fail = local + "()";
        if (!m.fail.empty())
            fail = m.fail;
        else if (m.resultKind == "int")
            fail = "-1";
        else if (m.resultKind == "scalar")
            fail = "static_cast<" + local + ">(0)";
        slots["fail"] = fail;
        return fill(service::STUB_RESULT, slots);
    }

    Description const &d_;
    std::string prefix_;
    Diagnostics &diag_;
    std::map<std::string, ClassDesc const *> classes_;   // every class of the run, borrowed
    std::map<std::string, Description const *> fileOf_;  // borrowed
    std::set<std::string> headerIncludes_;
    std::set<std::string> sourceIncludes_;
    std::set<std::string> forward_;
    std::set<std::string> typedefs_;
    std::string nested_;
    std::string headerBody_;
    std::string sourceBody_;
};

// The file as it is now, or false when there is none to read.
bool current(fs::path const &path, std::string &text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

}  // namespace

bool generate(Description const &description, std::vector<Description> const &run, std::string const &prefix,
              std::map<std::string, std::string> &files, Diagnostics &diag) {
    if (isModel(description))
        return generateModel(description, run, prefix, files, diag);
    bool written = false;  // a class written by hand gives nothing
    for (ClassDesc const &c : description.classes)
        written = written || c.header.empty();
    if (!written)
        return true;
    ServiceWalk walk(description, run, prefix, diag);
    return walk.generate(files);
}

bool emitRun(std::vector<Description> const &run, std::string const &folder, std::string const &prefix,
             Diagnostics &diag) {
    int before = diag.count();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        diag.error(folder, 0, "cannot make the folder: " + ec.message());
        return false;
    }
    std::vector<std::map<std::string, std::string>> all;
    for (Description const &d : run) {
        if (!d.primary)
            continue;
        std::map<std::string, std::string> files;
        if (generate(d, run, prefix, files, diag))
            all.push_back(std::move(files));
    }
    std::map<std::string, std::string> once;
    if (generateModelRun(run, prefix, once, diag))
        all.push_back(std::move(once));
    for (auto const &files : all) {
        for (auto const &f : files) {
            fs::path path = fs::path(folder) / f.first;
            fs::create_directories(path.parent_path(), ec);
            std::string old;
            if (current(path, old) && old == f.second)
                continue;  // unchanged: its users are not rebuilt
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << f.second;
            out.close();
            if (!out)
                diag.error(path.string(), 0, std::string("cannot be written: ") + std::strerror(errno));
        }
    }
    return diag.count() == before;
}

}  // namespace stubgen
