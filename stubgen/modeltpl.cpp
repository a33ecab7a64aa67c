/*
 * Holds the text that the model walk pours its names into, from whole files down to single lines.
 * A piece that may be missing carries its own indentation and line end, so that an empty slot
 * leaves well-formed code around it. The larger templates meet in one generated source, where the
 * descriptor has to come first, as the handle, proxy and stub bodies all name it. A slot added or
 * renamed here must be matched in the walk that fills it.
 */
#include "stubgen/modeltpl.h"

namespace stubgen {
namespace model {

// The last two slots share a line because each filled piece ends its own line; walkModelRun puts
// the blank line before the typedefs only when there are some.
char const HANDLES_TOP[] = R"(// Generated from the model's descriptions; edit those files.
#pragma once

// Every handle class of the model. A handle is one counted pointer and
// touches its proxy only out of line (in its class's source), so any
// proxy may cache handles of any class, cycles included.
@includes@
@forward@@typedefs@)";

// The destructor, copies and operator-> are declared although their bodies only forward to
// ORB_Handle. Left implicit or inline, they would be compiled where the proxy is merely forward
// declared; HANDLE_BODY defines them in a source that has the whole proxy.
char const HANDLE[] = R"(
class @name@ : public ORB_Handle<@name@_proxy> {
public:
    @name@();
    @name@(@name@_proxy *proxy);
    // The proxy of the identity (empty for nil, and when none can be made).
    explicit @name@(OBID const &id);
    @name@(@name@ const &other);
    ~@name@();
    @name@ &operator=(@name@ const &other);
    @name@ &operator=(@name@_proxy *proxy);
    @name@ &operator=(OBID const &id);
    // Null for an empty handle: callers test isNil() first.
    @name@_proxy *operator->() const;
@nested@
    static ORB_ClassDescriptor const &_descriptor();
    // Registers the class (the registry answers 1); _classId keeps what
    // _initClass answered before main.
    static int _register();
    static int _initClass();
    static int _classId;
    // A new object of the class: a fresh identity, narrowed.
    static @name@ _bind(long implem, long extra);
    // Empty when the reference is nil or of an unrelated class.
    static @name@ _narrow(ORB_object const &object);
    friend ORB_ostream &operator<<(ORB_ostream &out, @name@ const &handle);
    friend ORB_istream &operator>>(ORB_istream &in, @name@ &handle);
};
)";

char const FORWARD[] = "class @name@_proxy;\n";

char const NESTED[] = R"(    // The class's own types.
@types@)";

char const MODEL_TOP[] = R"(// Generated from the model's descriptions; edit those files.
#pragma once

// Every class of the model with its argument classes.
@includes@)";

char const HEADER_TOP[] = R"(// Generated from @file@; edit that file.
#pragma once

@includes@)";

// The operations written by hand in the client layer, which installs them:
// the model links and runs without that layer.
char const CLIENT[] = R"(
class @name@_client {
public:
    virtual ~@name@_client() {}
@operations@};
)";

// The operations and the client installer share a line, since the installer is empty for a class
// with no member written by hand.
char const PROXY[] = R"(
class @name@_proxy : @bases@ {
public:
    @name@_proxy();
    // Not loaded (state 3), in the proxy table.
    explicit @name@_proxy(OBID const &id);
    ~@name@_proxy() override;
    static ORB_proxy *_factory(OBID const &id);

    typeinfo const &_type() const override;
    void *_castTo(typeinfo const &t) override;
    void _unpackObject(ORB_istream &in) override;
    int _fetch() override;
    void _clearCache() override;
@accessors@
    // Each stub answers its failure value when the call fails; the
    // failure itself is on the current handler.
@operations@@client@
private:
@fields@};
)";

char const SOURCE_TOP[] = R"(// Generated from @file@; edit that file.
#include "@self@"

@includes@)";

// The table precedes the descriptor that points to it. With @var@ as theConfig the two become
// theConfigMethods and theConfigClass, and the unnamed namespace keeps them out of other sources.
char const DESCRIPTOR[] = R"(
namespace {

ORB_MethodEntry const @var@Methods[] = {
@entries@};
ORB_ClassDescriptor const @var@Class = {"@display@", "@key@", @count@, @var@Methods};

}  // namespace
)";

// _register ties the descriptor, the proxy's typeid and its factory together, and _initClass is
// the step REGISTRATION runs before main. _bind goes through _narrow, so a new object reaches the
// caller by the same conversion as any other reference.
char const HANDLE_BODY[] = R"(
@name@::@name@() {}
@name@::@name@(@name@_proxy *proxy) : ORB_Handle<@name@_proxy>(proxy) {}
@name@::@name@(OBID const &id) { assign(@var@Class, id); }
@name@::@name@(@name@ const &other) : ORB_Handle<@name@_proxy>(other) {}
@name@::~@name@() {}
@name@ &@name@::operator=(@name@ const &other) {
    ORB_Handle<@name@_proxy>::operator=(other);
    return *this;
}
@name@ &@name@::operator=(@name@_proxy *proxy) {
    ORB_Handle<@name@_proxy>::operator=(proxy);
    return *this;
}
@name@ &@name@::operator=(OBID const &id) {
    assign(@var@Class, id);
    return *this;
}
@name@_proxy *@name@::operator->() const { return ORB_Handle<@name@_proxy>::operator->(); }
ORB_ClassDescriptor const &@name@::_descriptor() { return @var@Class; }
int @name@::_register() { return ORB_registerClass(@var@Class, typeid(@name@_proxy), &@name@_proxy::_factory); }
int @name@::_initClass() { return _register(); }
@name@ @name@::_bind(long implem, long extra) { return _narrow(ORB_bind(@var@Class, implem, extra)); }
@name@ @name@::_narrow(ORB_object const &object) { return @name@(narrowed(object)); }
ORB_ostream &operator<<(ORB_ostream &out, @name@ const &handle) { return handle.write(out); }
// Through ORB_readHandle: an image after an identity is taken off the
// stream even when no proxy of the class can hold it.
ORB_istream &operator>>(ORB_istream &in, @name@ &handle) { return handle.read(in, @var@Class); }
)";

// _castTo tries its own type before asking the bases. _unpackObject reads the base parts first and
// then looks for the section of this class; when that is missing it returns early and the class's
// own fields keep their values.
char const PROXY_BODY[] = R"(
@name@_proxy::@name@_proxy() {}
@name@_proxy::@name@_proxy(OBID const &id) { _init(id, NOT_LOADED); }
@name@_proxy::~@name@_proxy() {}
ORB_proxy *@name@_proxy::_factory(OBID const &id) { return new @name@_proxy(id); }

typeinfo const &@name@_proxy::_type() const { return typeid(@name@_proxy); }
void *@name@_proxy::_castTo(typeinfo const &t) {
    if (t == typeid(@name@_proxy))
        return this;
    return @cast@;
}
void @name@_proxy::_unpackObject(ORB_istream &in) {
@unpack@    if (ORB_findSection(in, "@name@") == nullptr)
        return;
@attrs@}
int @name@_proxy::_fetch() { return ORB_fetch(@var@Class, *this); }
void @name@_proxy::_clearCache() {
    // A handle let go here may be the last one on this very proxy.
    ORB_object keep(this);
@clear@@clearbases@}
)";

// No space stands between the result and the class name: the result slot brings its own, so a
// reference can sit tight against the name. The walk also uses this body for a member that answers
// a cached attribute.
char const ACCESSOR[] = R"(
@result@@name@_proxy::@accessor@() {
    if (loadState() != LOADED)
        _ensureLoaded();
    return @field@;
}
)";

// The failure value appears twice on purpose. The result's argument object writes into the local,
// so a call that breaks off after reading part of it must not return what the local then holds.
char const STUB_RESULT[] = R"(
@local@ @name@_proxy::@cpp@(@params@) {
    @local@ result = @fail@;
    return ORB_stub(*this, @var@Class, @index@, @flags@, @makers@) == 0 ? result : @fail@;
}
)";

// Nothing separates the flags from the argument objects, because there may be none: a call without
// parameters ends as "0);". STUB_RESULT can write its comma outright, having at least the result
// to pass.
char const STUB_VOID[] = R"(
void @name@_proxy::@cpp@(@params@) {
    ORB_stub(*this, @var@Class, @index@, @flags@@makers@);
}
)";

// A stub's argument objects, one over each value: the class and its mode
// (1 sent, 2 read back), with a handle parameter's name and whether it
// must not be empty; each after the first on a line of its own.
char const ARG[] = "@class@(@mode@)";
// The mode is fixed at 1 because the walk fills ARG for a handle that is read back. A required
// parameter base of class Config gives ORB_ConfigArg(1, "base", 1).
char const ARG_HANDLE[] = "@class@(1, @argname@, @nonil@)";
// For the ORB_ObjArg template itself, which takes one more argument before the name; the
// constructor in ARG_SOURCE passes the same nullptr for its class.
char const ARG_OBJECT[] = "@class@(1, nullptr, @argname@, @nonil@)";
char const OVER[] = "ORB_over(@arg@, @value@)";
// The indent puts each further argument object under the first argument of "return ORB_stub(", and
// the next one does so without the return.
char const MAKER_SEPARATOR[] = ",\n                    ";
char const VOID_MAKER_SEPARATOR[] = ",\n             ";

// One pointer serves all proxies of the class and is null until a client is installed. It has to
// stand before the member bodies that read it.
char const CLIENT_BODY[] = R"(
namespace {

@name@_client *@var@Client = nullptr;  // borrowed: the installer keeps it

}  // namespace

void @name@_proxy::_installClient(@name@_client *client) { @var@Client = client; }
)";

// The proxy goes first, as the client's self, and each further argument brings its own comma.
// Without a client the call is reported and then answered by the text in @fail@, which ends its
// own line.
char const MEMBER_RESULT[] = R"(
@result@@name@_proxy::@member@(@params@)@const@ {
    if (@var@Client != nullptr)
        return @var@Client->@member@(*this@args@);
    ORB_notAvailable("@name@_proxy::@member@");
@fail@}
)";

// The early return keeps a call that the client has served from being reported as not available.
char const MEMBER_VOID[] = R"(
void @name@_proxy::@member@(@params@)@const@ {
    if (@var@Client != nullptr) {
        @var@Client->@member@(*this@args@);
        return;
    }
    ORB_notAvailable("@name@_proxy::@member@");
}
)";

// The pieces of a proxy: its bases and how it asks, unpacks and clears
// them; each cached attribute's field, accessor, read and clearing; each
// operation's declaration.
char const ROOT_BASES[] = "public virtual RTTI, public virtual RefCounted, public virtual ORB_proxy";
// For a class that has bases and also names ORB_proxy directly; the walk puts it ahead of the
// other bases.
char const ORB_BASE[] = "public virtual ORB_proxy";
char const BASE[] = "public @proxy@";
char const VIRTUAL_BASE[] = "public virtual @proxy@";
// The qualified name makes this a direct call of the base's version. Unqualified, it would be a
// virtual call back into the same function, without end; the unpacking and clearing pieces below
// depend on the same thing.
char const CAST_BASE[] = "@proxy@::_castTo(t)";
// Used when there is more than one part; a single base's cast is returned as it is.
char const SELECT_CAST[] = "RTTI::_selectCast(t@parts@)";
char const UNPACK_ROOT[] = "    ORB_unpackBase(*this, in);\n";
char const UNPACK_BASE[] = "    @proxy@::_unpackObject(in);\n";
// A virtual base is one object reached along several paths, and its part must not be taken off the
// stream once per path. The cast gives the base's own address, which is the same from whichever
// derived class the visit comes.
char const UNPACK_VIRTUAL_BASE[] = R"(    if (ORB_firstVisit(in, static_cast<@proxy@ *>(this)))
        @proxy@::_unpackObject(in);
)";
// Needs no first-visit test: a shared base cleared twice ends with the same default values.
char const CLEAR_BASE[] = "    @proxy@::_clearCache();\n";

// The braces give a number zero and a class its default, so the field has a value before the first
// load.
char const FIELD[] = "    @type@ @field@{};\n";
char const ACCESSOR_DECL[] = "    @result@@accessor@();\n";
char const ACCESSORS[] = R"(
    // The cached attributes, loaded first when the proxy is not.
@accessors@)";
char const READ[] = "    in >> @field@;\n";
// The block around wire lets several enumeration attributes follow each other in one function
// without declaring the name twice.
char const READ_ENUM[] = R"(    {
        long wire = 0;  // stored only when it was read whole
        in >> wire;
        if (in.good())
            @field@ = static_cast<@type@>(wire);
    }
)";
// Assigning a fresh value zeroes a number and empties a handle, which lets go of the proxy it
// held; decltype spares a slot for the type.
char const CLEAR[] = "    @field@ = decltype(@field@)();\n";

// Chosen only when the base's slot is virtual, as override would not compile otherwise.
char const REPUBLISHED[] = R"(    // Republished: @from@'s slot, this class's name and index.
    @decl@ override;
)";
char const VIRTUAL[] = "    virtual @decl@;\n";
char const PLAIN[] = "    @decl@;\n";
char const ANSWER[] = R"(    // The cached @attr@, loaded first when the proxy is not.
    @decl@;
)";
char const ANSWER_OVERRIDE[] = R"(    // The cached @attr@, loaded first when the proxy is not.
    @decl@ override;
)";
char const BY_HAND[] = R"(    // Written by hand in the client layer, which installs it.
    virtual @decl@;
)";
char const BY_HAND_PLAIN[] = R"(    // Written by hand in the client layer, which installs it.
    @decl@;
)";
char const BY_HAND_OVERRIDE[] = R"(    // Written by hand in the client layer, which installs it.
    @decl@ override;
)";
// The const follows the member's own: a const member passes a const *this, which a plain reference
// could not take.
char const CLIENT_OPERATION[] = "    virtual @result@@member@(@name@_proxy@const@ &self@params@) = 0;\n";
char const INSTALL_CLIENT[] = R"(
    // The client layer's operations; null uninstalls them.
    static void _installClient(@name@_client *client);
)";
char const ANSWER_FAIL[] = "    return @fail@;\n";
// A reference needs an object that outlives the call, hence the static; repeated calls through one
// member return the same object.
char const ANSWER_NONE[] = R"(    static @type@ none{};  // a missing operation's answer
    return none;
)";

// Registered before main, so that a program that links the model turns
// identities of the class into its proxies without naming it.
char const REGISTRATION[] = R"(
int @name@::_classId = @name@::_initClass();
)";

// The extern template lines stop each includer from instantiating the sequence itself. They rely
// on the matching instantiations in ARG_SOURCE, so the two lists must change together or linking
// fails.
char const ARG_HEADER[] = R"(// Generated from @file@; edit that file.
#pragma once

#include "@handles@"

// A handle of the class as an argument: a result (mode 2) with the plain
// constructor, a parameter (mode 1) with its name and whether it must not
// be empty.
class ORB_@name@Arg : public ORB_ObjArg<@name@> {
public:
    explicit ORB_@name@Arg(int mode);
    ORB_@name@Arg(int mode, char const *argName, int mustNotBeNil);
    ~ORB_@name@Arg() override;
};

class ORB_@name@SeqArg : public ORB_Arg<ORB_Sequence<@name@>> {
public:
    explicit ORB_@name@SeqArg(int mode);
    ~ORB_@name@SeqArg() override;
};

extern template class ORB_Sequence<@name@>;
extern template ORB_ostream &operator<<(ORB_ostream &, ORB_Sequence<@name@> const &);
extern template ORB_istream &operator>>(ORB_istream &, ORB_Sequence<@name@> &);
)";

// The class header is included ahead of the explicit instantiations because they compile the
// sequence's members here, where the proxy must be complete.
char const ARG_SOURCE[] = R"(// Generated from @file@; edit that file.
#include "@self@"

// The proxy, which a handle's identity needs when it is checked.
#include "@classheader@"

ORB_@name@Arg::ORB_@name@Arg(int mode) : ORB_ObjArg<@name@>(mode) {}
ORB_@name@Arg::ORB_@name@Arg(int mode, char const *argName, int mustNotBeNil)
    : ORB_ObjArg<@name@>(mode, nullptr, argName, mustNotBeNil) {}
ORB_@name@Arg::~ORB_@name@Arg() {}

ORB_@name@SeqArg::ORB_@name@SeqArg(int mode) : ORB_Arg<ORB_Sequence<@name@>>(mode) {}
ORB_@name@SeqArg::~ORB_@name@SeqArg() {}

template class ORB_Sequence<@name@>;
template ORB_ostream &operator<<(ORB_ostream &, ORB_Sequence<@name@> const &);
template ORB_istream &operator>>(ORB_istream &, ORB_Sequence<@name@> &);
)";

}  // namespace model
}  // namespace stubgen
