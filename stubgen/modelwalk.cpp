/*
 * Writes the C++ text of the model pattern into a map of files, not to disk. walkModel handles one
 * description: it gathers declarations, bodies and the headers they need class by class, and puts
 * the files together last, when the set of includes is complete. walkModelRun goes over the whole
 * run for the two shared headers. Both ask one Layout for include paths, so that what one writes
 * the other can include. The checks must have accepted the run beforehand, as faults met here are
 * skipped without a message.
 */
#include "stubgen/modelwalk.h"

#include <set>

#include "stubgen/emitutil.h"
#include "stubgen/headers.h"
#include "stubgen/index.h"
#include "stubgen/modeltpl.h"
#include "stubgen/types.h"
#include "stubgen/typetext.h"

namespace stubgen {
namespace {

// An empty folder gives the bare name, since a leading slash would make the path absolute.
std::string join(std::string const &folder, std::string const &name) {
    return folder.empty() ? name : folder + "/" + name;
}

// Where the model pattern puts each class's files, and how the generated
// code includes them.
class Layout {
public:
    // The index is borrowed and must outlive the layout; the prefix is copied.
    Layout(RunIndex const &index, std::string const &prefix) : index_(index), prefix_(prefix) {}

    RunIndex const &index() const { return index_; }
    // The description's own include folder replaces the prefix and is not added to it. This is the
    // path that generated code includes by; where a file is written follows the description's
    // folder instead.
    std::string includeOf(Description const &d) const { return d.include.empty() ? prefix_ : d.include; }
    // A header given by hand is returned as it stands, without prefix. Otherwise the name follows
    // the description and not the class, so classes of one description share a header: stem config
    // under the prefix model gives model/config.h.
    std::string headerOf(ClassDesc const &c) const {
        if (!c.header.empty())
            return c.header;
        Description const &d = index_.fileOf(c);
        return join(includeOf(d), stemOf(d.file) + ".h");
    }
    // Ask only for a class with an argument file; an empty name would give a path ending in "/.h".
    std::string argHeaderOf(ClassDesc const &c) const { return join(includeOf(index_.fileOf(c)), c.argFile + ".h"); }
    // Takes the prefix alone, whatever a description's include folder says, because walkModelRun
    // writes this file once at the top of the output.
    std::string handles() const { return join(prefix_, "handles.h"); }

private:
    RunIndex const &index_;
    std::string prefix_;
};

// The walk of the model pattern over one description.
class ModelWalk {
public:
    ModelWalk(Description const &d, Layout const &layout)
        : d_(d), layout_(layout), index_(layout.index()) {}

    // Call it once per object: the bodies and include sets only grow, so a second call would write
    // every class twice.
    void generate(Files &files) {
        std::string stem = stemOf(d_.file);
        std::string file = nameOf(d_.file);
        // Sets keep one line for a header that many types ask for, in an order that does not
        // depend on the classes.
        headerIncludes_.insert(layout_.handles());
        headerIncludes_.insert("orb/stub.h");
        sourceIncludes_.insert("orb/classdesc.h");
        sourceIncludes_.insert("orb/object.h");
        for (ClassDesc const &c : d_.classes) {
            if (!c.header.empty())
                continue;  // written by hand: only a base
            walk(c);
            if (!c.argFile.empty()) {
                std::string self = join(layout_.includeOf(d_), c.argFile + ".h");
                // One set of slots serves both templates, though the header has no use for self
                // and classheader.
                Slots slots = {{"file", file},
                               {"handles", layout_.handles()},
                               {"name", c.name},
                               {"self", self},
                               {"classheader", layout_.headerOf(c)}};
                files[join(d_.folder, c.argFile + ".h")] = fill(model::ARG_HEADER, slots);
                files[join(d_.folder, c.argFile + ".cpp")] = fill(model::ARG_SOURCE, slots);
            }
        }
        if (headerBody_.empty())
            return;  // a description of classes written by hand
        std::string self = join(layout_.includeOf(d_), stem + ".h");
        // The source includes its own header first and gets these through it, so they are not
        // repeated.
        for (std::string const &h : headerIncludes_)
            sourceIncludes_.erase(h);
        // SOURCE_TOP already names this header. It gets into the set when a stub takes a class of
        // the same description that has no argument file, as maker then asks for that class's
        // header.
        sourceIncludes_.erase(self);
        files[join(d_.folder, stem + ".h")] =
            fill(model::HEADER_TOP, {{"file", file}, {"includes", includeLines(headerIncludes_)}}) + headerBody_;
        files[join(d_.folder, stem + ".cpp")] =
            fill(model::SOURCE_TOP, {{"file", file}, {"self", self}, {"includes", includeLines(sourceIncludes_)}}) +
            sourceBody_;
    }

private:

    // Notes the header a type used in the proxy's declarations needs; the
    // checks asked the same of every type, so nothing fails here.
    void use(ClassDesc const &c, int line, TypeRef const &type, TypeScope const &scope) {
        Fault ignored;
        modelNeeds(c, line, type, index_, scope, Handles::OF_THE_RUN, headerIncludes_, ignored);
    }

    // The argument object of a parameter or a result, over its value.
    std::string maker(TypeRef const &type, bool result, Param const *param, TypeScope const &scope) {
        // Results and OUT parameters are read back, the rest is sent. The param pointer may be
        // null only for a result, as the next line reads its name otherwise.
        std::string mode = result || (param != nullptr && param->direction == Direction::OUT) ? "2" : "1";
        // The word "result" is the name of the local variable in STUB_RESULT and must stay the
        // same there.
        std::string value = result ? "result" : param->name;
        TypeRef v = bare(type);
        std::string canon = scope.canonical(v);
        std::string arg;
        // A type with template arguments is not looked up as a class; sequences have their own
        // branch below.
        ClassDesc const *cls = v.args.empty() ? index_.find(v.base) : nullptr;
        if (cls != nullptr && !v.isPointer) {
            // A generated class with an argument file has its own argument class, whose header is
            // enough. Any other class goes through ORB_ObjArg and needs the header of the class
            // itself. For a required parameter base the two give ORB_ConfigArg(1, "base", 1) and
            // ORB_ObjArg<Config>(1, nullptr, "base", 1).
            bool own = RunIndex::isModelClass(*cls) && !cls->argFile.empty();
            sourceIncludes_.insert(own ? layout_.argHeaderOf(*cls) : layout_.headerOf(*cls));
            std::string klass = own ? "ORB_" + cls->name + "Arg" : "ORB_ObjArg<" + cls->name + ">";
            // A handle read back has no name or nil test to pass. For one that is sent, the last
            // argument is the reverse of mayBeNil: 1 means that an empty handle is refused.
            if (mode == "2")
                arg = fill(model::ARG, {{"class", klass}, {"mode", mode}});
            else
                arg = fill(own ? model::ARG_HANDLE : model::ARG_OBJECT,
                           {{"class", klass}, {"argname", quoted(param->name)}, {"nonil", param->mayBeNil ? "0" : "1"}});
        } else if (v.base == "ORB_Sequence" && v.args.size() == 1) {
            TypeRef const &e = v.args[0];
            ClassDesc const *elem = e.args.empty() ? index_.find(e.base) : nullptr;
            // The canonical name lets an alias of String or int find the ready-made sequence
            // argument as well.
            std::string ecanon = scope.canonical(bare(e));
            // Only a class with an argument file has a SeqArg of its own; sequences of other
            // classes end in the ORB_Arg template below.
            if (elem != nullptr && RunIndex::isModelClass(*elem) && !elem->argFile.empty()) {
                sourceIncludes_.insert(layout_.argHeaderOf(*elem));
                arg = "ORB_" + elem->name + "SeqArg";
            } else if (ecanon == "String") {
                arg = "ORB_StringSeqArg";
            } else if (ecanon == "int") {
                arg = "ORB_IntSeqArg";
            } else {
                arg = "ORB_Arg<" + spell(v) + ">";
            }
        } else if (index_.isEnum(v.base)) {
            arg = "ORB_Arg<" + spell(v) + ">";
        } else if (canon == "int") {
            arg = "ORB_IntArg";
        } else if (canon == "String") {
            arg = "ORB_StringArg";
        } else {
            arg = "ORB_Arg<" + spell(v) + ">";
        }
        // The class branch has filled in its mode already. The others left only a class name,
        // which gets its mode here; this condition must stay the opposite of the one that opened
        // that branch.
        if (cls == nullptr || v.isPointer)
            arg = fill(model::ARG, {{"class", arg}, {"mode", mode}});
        return fill(model::OVER, {{"arg", arg}, {"value", value}});
    }

    // Whether the slot a declaration republishes is virtual in the base
    // that declares it (every member is).
    bool baseSlotVirtual(std::string const &owner, std::string const &name) const {
        // The answer decides whether a declaration may say override. An unknown owner gives false,
        // so the declaration then stands without it.
        ClassDesc const *b = index_.find(owner);
        if (b == nullptr)
            return false;
        // The members of a class written by hand or of the service pattern are not looked at: its
        // slots count as virtual.
        if (!b->header.empty() || b->pattern == Pattern::SERVICE)
            return true;
        // A member made plain is passed over, and the search goes on among the methods, where a
        // method that itself replaces another also counts.
        for (Member const &m : b->members)
            if (m.name == name && !m.plain)
                return true;
        for (Method const &m : b->methods)
            if (m.cppName == name && (m.isVirtual || m.replaces))
                return true;
        return false;
    }

    // Collects the pieces in local strings and appends them at the end, because the order of the
    // output is not the order in which they become known. For Config, one attribute alone yields a
    // field, an accessor with its body, a read and a clearing, and each goes to a different place.
    void walk(ClassDesc const &c) {
        TypeScope const &scope = index_.scopeOf(c);
        // The headers of the types the declarations use: the types the
        // checks judged (checkModelPattern), asked the same way.
        for (Attr const &a : c.attrs)
            use(c, a.line, a.type, scope);
        eachSignatureType(c, true, [&](int line, TypeRef const &type) { use(c, line, type, scope); });
        // The descriptor and its table are file-local; "the" keeps them apart from
        // accessors, which are lowerCamel too (an attribute fileClass).
        std::string var = "the" + c.name;
        // These four run in step, one entry per base: a base left out of one would be inherited
        // but not cast to, unpacked or cleared.
        std::vector<std::string> castParts;
        std::string bases;
        std::string unpack;
        std::string clearBases;
        // ORB_proxy comes in directly for a class without bases or one that names it; other
        // classes reach it through their bases. It goes first, so its part is unpacked ahead of
        // the other bases.
        if (c.bases.empty() || c.directOrbProxy) {
            bases = c.bases.empty() ? model::ROOT_BASES : model::ORB_BASE;
            castParts.push_back(fill(model::CAST_BASE, {{"proxy", "ORB_proxy"}}));
            unpack += model::UNPACK_ROOT;
            clearBases += fill(model::CLEAR_BASE, {{"proxy", "ORB_proxy"}});
        }
        for (Base const &b : c.bases) {
            ClassDesc const *base = index_.find(b.name);
            if (base == nullptr)
                continue;  // the checks said so
            Slots const proxy = {{"proxy", b.name + "_proxy"}};
            // The comma depends on what is already there, so it is right with or without ORB_proxy
            // in front. A plain base Shape and a virtual base Named give "public Shape_proxy,
            // public virtual Named_proxy".
            bases += std::string(bases.empty() ? "" : ", ") +
                     fill(b.isVirtual ? model::VIRTUAL_BASE : model::BASE, proxy);
            headerIncludes_.insert(layout_.headerOf(*base));
            castParts.push_back(fill(model::CAST_BASE, proxy));
            unpack += fill(b.isVirtual ? model::UNPACK_VIRTUAL_BASE : model::UNPACK_BASE, proxy);
            clearBases += fill(model::CLEAR_BASE, proxy);
        }
        std::string cast;
        if (castParts.size() == 1) {
            cast = castParts[0];
        } else {  // at most four, as the checks hold it
            // Each part gets a comma in front, as the template already holds the first argument.
            // Two bases give RTTI::_selectCast(t, A_proxy::_castTo(t), B_proxy::_castTo(t)).
            for (std::string const &p : castParts)
                cast += ", " + p;
            cast = fill(model::SELECT_CAST, {{"parts", cast}});
        }

        // Cached attributes: fields, accessors, unpacking, clearing.
        std::string fields;
        std::string accessors;
        std::string attrs;
        std::string clear;
        std::string accessorBodies;
        // Reads are written in the order of the description, so moving an attribute there changes
        // the order in which values are taken off the stream.
        for (Attr const &a : c.attrs) {
            std::string name = accessorName(a);
            std::string type = valueType(a.type);
            // The members below that answer a cached attribute build the field's name in the same
            // way, from the answers entry and an underscore. Change both together.
            std::string field = name + "_";
            Kind kind = Kind::VALUE;
            std::string unknown;
            scope.lookup(a.type, kind, unknown);
            // Numbers are returned by value, everything else by reference into the cache. A caller
            // that keeps such a reference sees the value reset when _clearCache runs.
            bool scalar = kind == Kind::INT || kind == Kind::SCALAR;
            std::string result = scalar ? type : type + " const &";
            std::string gap = scalar ? " " : "";
            Slots const slots = {{"name", c.name}, {"type", type},    {"result", result + gap},
                                 {"accessor", name}, {"field", field}};
            fields += fill(model::FIELD, slots);
            accessors += fill(model::ACCESSOR_DECL, slots);
            accessorBodies += fill(model::ACCESSOR, slots);
            attrs += fill(index_.isEnum(a.type.base) ? model::READ_ENUM : model::READ, slots);
            clear += fill(model::CLEAR, slots);
        }
        // Without attributes the heading comment of the group is left out too.
        if (!accessors.empty())
            accessors = fill(model::ACCESSORS, {{"accessors", accessors}});

        // Stubs and members in the order of the description.
        std::map<int, std::string> operations;
        std::string stubs;
        // Methods and members come from two lists, and the map weaves their declarations together
        // by order number. Two entries with one number would leave only the later one declared.
        for (Method const &m : c.methods) {
            // Skipping a method does not shift the others, since each stub passes its own index
            // and not its place in this loop.
            if (m.index == 0 || m.hand)
                continue;
            // A result written as void counts as none, so that no local of type void is declared.
            bool hasResult = m.hasResult && m.result.base != "void";
            std::string local = hasResult ? valueType(m.result) : "void";
            std::string decl = local + " " + m.cppName + "(" + paramList(m.params) + ")";
            Slots const op = {{"decl", decl}, {"from", m.replacedFrom}};
            // A replaced method whose base slot is not virtual falls to the other branch and is
            // declared as a new function, without override.
            if (m.replaces && baseSlotVirtual(m.replacedFrom, m.cppName))
                operations[m.order] = fill(model::REPUBLISHED, op);
            else
                operations[m.order] = fill(m.isVirtual ? model::VIRTUAL : model::PLAIN, op);
            std::vector<std::string> makers;
            // The result's object comes first and the parameters follow in their order; this is
            // the order in which ORB_stub receives them.
            if (hasResult)
                makers.push_back(maker(m.result, true, nullptr, scope));
            for (Param const &p : m.params)
                makers.push_back(maker(p.type, false, &p, scope));
            Slots slots = {{"name", c.name},
                           {"cpp", m.cppName},
                           {"params", paramList(m.params)},
                           {"var", var},
                           {"index", std::to_string(m.index)},
                           {"flags", m.oneway ? "ORB_ONE_WAY" : "0"}};
            std::string list;
            if (!hasResult) {
                // Each object has a separator in front, the first included, because the template
                // puts none after the flags.
                for (std::string const &k : makers)
                    list += model::VOID_MAKER_SEPARATOR + k;
                slots["makers"] = list;
                stubs += fill(model::STUB_VOID, slots);
                continue;
            }
            // Here separators stand only between objects: the template has already written the
            // comma before the first.
            for (std::size_t i = 0; i < makers.size(); ++i)
                list += (i ? model::MAKER_SEPARATOR : "") + makers[i];
            slots["makers"] = list;
            slots["local"] = local;
            slots["fail"] = m.failValue;
            stubs += fill(model::STUB_RESULT, slots);
        }
        std::string clientOps;
        std::string members;
        int byHand = 0;
        for (Member const &m : c.members) {
            std::string result = spell(m.result);
            std::string params = paramList(m.params);
            std::string konst = m.isConst ? " const" : "";
            // A result that ends in & or * sits against the name, others get a space, as in "int
            // count()". The spelled type must not be empty, or back() has nothing to read.
            std::string decl = result + (result.back() == '&' || result.back() == '*' ? "" : " ") + m.name + "(" +
                               params + ")" + konst;
            bool const slot = m.replaces && baseSlotVirtual(m.replacedFrom, m.name);
            Slots const op = {{"decl", decl}, {"attr", m.answers}};
            // Such a member is answered from the cache by the accessor's body. It needs no client
            // and is not counted in byHand.
            if (!m.answers.empty()) {
                operations[m.order] = fill(slot ? model::ANSWER_OVERRIDE : model::ANSWER, op);
                members += fill(model::ACCESSOR, {{"name", c.name}, {"result", result + " "}, {"accessor", m.name},
                                                  {"field", m.answers + "_"}});
                continue;
            }
            ++byHand;
            // Overriding a virtual slot wins over plain, since a function that overrides one is
            // virtual in any case.
            operations[m.order] =
                fill(slot ? model::BY_HAND_OVERRIDE : m.plain ? model::BY_HAND_PLAIN : model::BY_HAND, op);
            // The names follow *this in the call, hence a comma before each: parameters a and b
            // give "*this, a, b".
            std::string args;
            for (Param const &p : m.params)
                args += ", " + p.name;
            std::string gap = result.back() == '&' || result.back() == '*' ? "" : " ";
            // The proxy becomes the first parameter, so a const member count with one parameter
            // turns into "count(Config_proxy const &self, int level)".
            clientOps += fill(model::CLIENT_OPERATION, {{"name", c.name},
                                                        {"result", result + gap},
                                                        {"member", m.name},
                                                        {"const", m.isConst ? " const" : ""},
                                                        {"params", params.empty() ? "" : ", " + params}});
            Slots slots = {{"name", c.name}, {"member", m.name}, {"params", params}, {"const", konst},
                           {"var", var},     {"args", args},     {"result", result + gap}};
            // A pointer to void is a result like any other and must not land here.
            if (m.result.base == "void" && !m.result.isPointer) {
                members += fill(model::MEMBER_VOID, slots);
                continue;
            }
            // No failure value could be returned by reference without dangling, so a reference
            // answers with a static empty object and failValue is not used.
            if (m.result.isRef)
                slots["fail"] = fill(model::ANSWER_NONE,
                                     {{"type", spell(bare(m.result)) + (m.result.isConst ? " const" : "")}});
            else
                slots["fail"] = fill(model::ANSWER_FAIL, {{"fail", m.failValue}});
            members += fill(model::MEMBER_RESULT, slots);
        }
        std::string ops;
        // The map hands the declarations out by rising order number, whichever list they came
        // from.
        for (auto const &o : operations)
            ops += o.second;
        std::string client;
        // Only members that need a client bring in its class, its installer and, below, its
        // pointer. The class is written ahead of the proxy, whose installer names it; the proxy it
        // refers to in turn is forward declared in handles.h.
        if (byHand != 0) {
            headerBody_ += fill(model::CLIENT, {{"name", c.name}, {"operations", clientOps}});
            client = fill(model::INSTALL_CLIENT, {{"name", c.name}});
        }
        headerBody_ += fill(model::PROXY, {{"name", c.name},
                                           {"bases", bases},
                                           {"accessors", accessors},
                                           {"operations", ops},
                                           {"client", client},
                                           {"fields", fields}});

        // The descriptor opens the class's part of the source because all that follows uses it.
        // Registration must also stay below it: within one source, initialisation runs from top to
        // bottom, and _initClass hands the descriptor to the registry.
        sourceBody_ += fill(model::DESCRIPTOR, descriptorSlots(c, var));
        sourceBody_ += fill(model::HANDLE_BODY, {{"name", c.name}, {"var", var}});
        sourceBody_ += fill(model::REGISTRATION, {{"name", c.name}});
        sourceBody_ += fill(model::PROXY_BODY, {{"name", c.name},
                                                {"var", var},
                                                {"cast", cast},
                                                {"unpack", unpack},
                                                {"attrs", attrs},
                                                {"clear", clear},
                                                {"clearbases", clearBases}});
        sourceBody_ += accessorBodies;
        sourceBody_ += stubs;
        // Written before the members, whose bodies test this pointer.
        if (byHand != 0)
            sourceBody_ += fill(model::CLIENT_BODY, {{"name", c.name}, {"var", var}});
        sourceBody_ += members;
    }

    Description const &d_;
    Layout const &layout_;
    RunIndex const &index_;
    std::set<std::string> headerIncludes_;
    std::set<std::string> sourceIncludes_;
    std::string headerBody_;
    std::string sourceBody_;
};

}  // namespace

// Each call makes a fresh walk, so nothing gathered for one description leaks into the files of
// the next.
void walkModel(Description const &description, RunIndex const &index, std::string const &prefix, Files &files) {
    Layout const layout(index, prefix);
    ModelWalk(description, layout).generate(files);
}

void walkModelRun(RunIndex const &index, std::string const &prefix, Files &files) {
    Layout const layout(index, prefix);
    // What the handle classes need in any case; the value types found below add to it.
    std::set<std::string> includes = {"orb/stub.h", "orb/obid.h", "base/string.h"};
    std::string forward;
    std::string handles;
    std::map<std::string, std::string> typedefs;  // name: its line, as the first file declares it
    std::set<std::string> all;
    bool any = false;
    for (Description const &d : index.run()) {
        // A description that is not primary, or has no model class, gives neither handles nor
        // typedefs.
        if (!d.primary || !RunIndex::isModel(d))
            continue;
        for (TypeDecl const &t : d.types) {
            if (!inHandlesHeader(t))
                continue;
            if (t.kind == TypeDecl::VALUE) {
                TypeRef wire;
                std::string why;
                // A wire type that does not parse, or has no entry among the value headers, adds
                // no include; the reason in why is dropped.
                if (parseType(t.wire, wire, why))
                    if (ValueHeader const *v = modelValueHeader(wire.base))
                        addHeaders(includes, v->headers);
            }
            typedefs.insert({t.name, handlesLine(t)});
        }
        for (ClassDesc const &c : d.classes) {
            if (!RunIndex::isModelClass(c))
                continue;
            any = true;
            forward += fill(model::FORWARD, {{"name", c.name}});
            std::string nested;
            // Cuts the class name and the two characters after it: for Config::Mode, 6 + 2 = 8
            // leaves Mode, the name to declare inside the handle class.
            for (TypeDecl const &t : nestedTypes(d, c))
                nested += "    " + declarationLine(t, t.name.substr(c.name.size() + 2));
            if (!nested.empty())
                nested = fill(model::NESTED, {{"types", nested}});
            handles += fill(model::HANDLE, {{"name", c.name}, {"nested", nested}});
            // Classes of one description share a header, and the set lists it once.
            all.insert(layout.headerOf(c));
            if (!c.argFile.empty())
                all.insert(layout.argHeaderOf(c));
        }
    }
    // Types alone do not bring the files about: without a generated model class both are left out.
    if (!any)
        return;
    std::string text;
    for (auto const &t : typedefs)
        text += t.second;
    // The handle classes come after all forward declarations and typedefs, so each may name any of
    // them. The file names carry no folder, which matches the path that Layout::handles gives to
    // the includes.
    files["handles.h"] = fill(model::HANDLES_TOP, {{"includes", includeLines(includes)},
                                                   {"forward", forward},
                                                   {"typedefs", text.empty() ? "" : "\n" + text}}) +
                         handles;
    files["model.h"] = fill(model::MODEL_TOP, {{"includes", includeLines(all)}});
}

}  // namespace stubgen
