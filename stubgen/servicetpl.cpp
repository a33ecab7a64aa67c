/*
 * Holds the fixed text of generated service code, with @name@ slots for what differs from class to
 * class. The large templates build two files: a header with a handle, an interface and a proxy for
 * each class, and a source with the descriptor, the bodies, the stubs and the registration. The
 * short ones fill slots of the large ones or carry one declaration. What one template declares
 * another defines, and names such as @var@Class tie the source pieces together, so partners must
 * be changed together.
 */
#include "stubgen/servicetpl.h"

namespace stubgen {
namespace service {

// @forward@ and @typedefs@ share a line because each forward declaration brings its own newline
// and the walk puts one before the typedefs when there are any. Empty slots thus leave no gap.
char const HEADER_TOP[] = R"(// Generated from @file@; edit that file.
#pragma once

@includes@
@forward@@typedefs@)";

// The handle: one counted pointer to the proxy, empty when null.
char const HANDLE[] = R"(
class @name@ : public ORB_Handle<@name@_proxy> {
public:
    using ORB_Handle::ORB_Handle;
    @name@() {}
    explicit @name@(OBID const &id) { assign(_descriptor(), id); }
    @name@ &operator=(OBID const &id) {
        assign(_descriptor(), id);
        return *this;
    }
@nested@    static ORB_ClassDescriptor const &_descriptor();
    // Registers the class (the registry answers 1); _initClass runs it
    // before main.
    static int _register();
    static int _initClass();
    // A new object of the class: a fresh identity, narrowed.
    static @name@ _bind(long implem, long extra) { return _narrow(ORB_bind(_descriptor(), implem, extra)); }
    // Empty when the reference is nil or of an unrelated class.
    static @name@ _narrow(ORB_object const &object) { return @name@(narrowed(object)); }
    friend ORB_ostream &operator<<(ORB_ostream &out, @name@ const &h) { return h.write(out); }
    friend ORB_istream &operator>>(ORB_istream &in, @name@ &h) { return h.read(in, _descriptor()); }
};
)";

// The servant side: a stub whose proxy holds one calls it and sends nothing.
char const INTERFACE[] = R"(
class @name@_interface : public virtual ORB_interface@bases@ {
public:
    typeinfo const &_type() const override { return typeid(@name@_interface); }
    void *_castTo(typeinfo const &t) override {
        return t == typeid(@name@_interface) ? this : @castbase@::_castTo(t);
    }
@operations@    ~@name@_interface() override {}
};
)";

// @bases@ follows the list directly, so a filled piece must begin with its own comma. Each proxy
// class of a chain has a _servant of its own, which is private; heirs and bases reach the attached
// one through the virtual _local().
char const PROXY[] = R"(
class @name@_proxy : public virtual RTTI, public virtual RefCounted, public virtual ORB_proxy@bases@ {
public:
    @name@_proxy();
    explicit @name@_proxy(OBID const &id);
    ~@name@_proxy() override;
    static ORB_proxy *_factory(OBID const &id);
@statics@
    typeinfo const &_type() const override;
    void *_castTo(typeinfo const &t) override;
    // Attaches an in-process servant, which the proxy then owns; the load
    // state then follows the servant's _state().
    void _setLocal(@name@_interface *servant);
    ORB_interface *_local() const override;
    @name@_interface *_localInterface() const;
    void _packObject(ORB_ostream &out) override;
    void _unpackObject(ORB_istream &in) override;
    int _fetch() override;
@state@
    // Each stub answers its failure value when the call fails; the
    // failure itself is on the current handler.
@operations@
private:
    @name@_interface *_servant;  // owned; null unless attached
@fields@};
)";

// The file's own header comes first, so a header that leans on an include it lacks fails to
// compile here.
char const SOURCE_TOP[] = R"(// Generated from @file@; edit that file.
#include "@self@"

@includes@)";

// The table and the class object have internal linkage, so other files reach them through
// _descriptor(). The bodies and stubs name @var@Class directly, which is why this piece must come
// before them in the source.
char const DESCRIPTOR[] = R"(
namespace {

ORB_MethodEntry const @var@Methods[] = {
@entries@};
ORB_ClassDescriptor const @var@Class = {"@display@", "@key@", @count@, @var@Methods};

}  // namespace

ORB_ClassDescriptor const &@name@::_descriptor() { return @var@Class; }
int @name@::_register() { return ORB_registerClass(@var@Class, typeid(@name@_proxy), &@name@_proxy::_factory); }
int @name@::_initClass() { return _register(); }
)";

// _localInterface asks the virtual _local() and not _servant, so a base's stub run on a derived
// proxy finds the servant attached to the derived one. The cast must be dynamic because
// ORB_interface is a virtual base; a null servant stays null. Packing and unpacking both take the
// base's part first and then the section with this class's name, and must keep the same order.
char const PROXY_BODY[] = R"(
@lifetime@ORB_proxy *@name@_proxy::_factory(OBID const &id) { return new @name@_proxy(id); }

typeinfo const &@name@_proxy::_type() const { return typeid(@name@_proxy); }
void *@name@_proxy::_castTo(typeinfo const &t) { return t == typeid(@name@_proxy) ? this : @castbase@::_castTo(t); }
void @name@_proxy::_setLocal(@name@_interface *servant) {
    delete _servant;
    _servant = servant;
    setLoadState(ASK_STATE);
}
ORB_interface *@name@_proxy::_local() const { return _servant; }
@name@_interface *@name@_proxy::_localInterface() const { return dynamic_cast<@name@_interface *>(_local()); }
void @name@_proxy::_packObject(ORB_ostream &out) {
    @pack@;
    ORB_endSection(ORB_beginSection(out, "@name@"));
}
void @name@_proxy::_unpackObject(ORB_istream &in) {
    @unpack@;
    ORB_findSection(in, "@name@");
}
int @name@_proxy::_fetch() { return ORB_fetch(@var@Class, *this); }
)";

// The constructors and the destructor; with the class-wide newest proxy,
// each new proxy becomes it and a proxy that goes clears it when it is the
// one held.
char const LIFETIME[] = R"(@name@_proxy::@name@_proxy() : _servant(nullptr) {}
@name@_proxy::@name@_proxy(OBID const &id) : _servant(nullptr) {
    _init(id, NOT_LOADED);
}
@name@_proxy::~@name@_proxy() {
    delete _servant;
}
)";

// Both constructors record the proxy, so one made by _factory counts too. After A and then B are
// created, deleting A leaves B held, and deleting B leaves null, not A. A derived proxy runs these
// constructors as well and so becomes the newest of its base.
char const LIFETIME_LAST[] = R"(@name@_proxy::@name@_proxy() : _servant(nullptr) {
    lastCreated_ = this;
}
@name@_proxy::@name@_proxy(OBID const &id) : _servant(nullptr) {
    _init(id, NOT_LOADED);
    lastCreated_ = this;
}
@name@_proxy::~@name@_proxy() {
    delete _servant;
    if (lastCreated_ == this)
        lastCreated_ = nullptr;
}
)";

// The class-wide pointer of the newest proxy; a proxy that goes clears it
// when it is the one held, so that it never points at a deleted proxy.
char const LAST_CREATED[] = R"(
@name@_proxy *@name@_proxy::lastCreated_ = nullptr;
@name@_proxy *@name@_proxy::_lastCreated() { return lastCreated_; }
)";

// The qualified call runs the base's version; an unqualified one would be virtual and call this
// function again.
char const STATE_BODY[] = R"(
int @name@_proxy::_state() const {
    if (@name@_interface *local = _localInterface())
        return local->_state();
    return @basestate@::_state();
}
)";

// An attached servant answers directly and ORB_stub is not reached. Otherwise result starts as the
// failure value, and @fail@ is named again so that whatever was read into result is dropped when
// ORB_stub answers other than 0. @makers@ always holds at least the result, so the comma before it
// can stand in the template.
char const STUB_RESULT[] = R"(
@local@ @name@_proxy::@cpp@(@params@) {
    if (@name@_interface *local = _localInterface())
        return local->@cpp@(@args@);
    @local@ result = @fail@;
    return ORB_stub(*this, @var@Class, @index@, @flags@, @makers@) == 0 ? result : @fail@;
}
)";

// No comma stands before @makers@, since a method without parameters leaves it empty; a filled
// list brings its own.
char const STUB_VOID[] = R"(
void @name@_proxy::@cpp@(@params@) {
    if (@name@_interface *local = _localInterface())
        return local->@cpp@(@args@);
    ORB_stub(*this, @var@Class, @index@, @flags@@makers@);
}
)";

// A stub's arguments, sent (in) or read back (out); a handle parameter
// with its name and whether it must not be empty.
char const IN[] = "ORB_in(@value@)";
char const OUT[] = "ORB_out(@value@)";
// A parameter owner that must not be empty gives ORB_inHandle(owner, "owner", 1).
char const IN_HANDLE[] = "ORB_inHandle(@value@, @argname@, @nonil@)";
char const OUT_HANDLE[] = "ORB_outHandle(@value@)";
char const MAKER_SEPARATOR[] = ", ";

// The pieces of the header's declarations.
char const FORWARD[] = "class @text@;\n";
// Virtual, so that a servant which also inherits an implementation of the base's interface shares
// one base object with it.
char const INTERFACE_BASE[] = ", public virtual @base@_interface";
// Not virtual, as a class has at most one base proxy here; the ORB_proxy that all levels share is
// the virtual one.
char const PROXY_BASE[] = ", public @base@_proxy";
char const LAST_CREATED_DECL[] = R"(    // The newest proxy of the class; null once that one is gone.
    static @name@_proxy *_lastCreated();
)";
char const LAST_CREATED_FIELD[] = "    static @name@_proxy *lastCreated_;  // borrowed\n";
// Always an override, because ORB_proxy has a _state() already, which STATE_BODY falls back on.
char const STATE_DECL[] = R"(    // The servant's state when one is attached, else the stored one.
    int _state() const override;
)";
char const STATE_PURE[] = "    virtual int _state() const = 0;\n";
// For a class with an ancestor that declares _state(); the plain form above introduces it.
char const STATE_PURE_OVERRIDE[] = "    int _state() const override = 0;\n";
char const PURE[] = "    virtual @decl@ = 0;\n";
char const PURE_OVERRIDE[] = "    @decl@ override = 0;\n";
char const VIRTUAL[] = "    virtual @decl@;\n";
// A call through the base's proxy type lands in this class's stub, which sends this class's
// descriptor and index.
char const REPUBLISHED[] = R"(    // Republished: @from@'s slot, this class's name and index.
    @decl@ override;
)";
// Declared only: no template gives it a body, so the program must define it by hand or fail to
// link.
char const MEMBER[] = R"(    // Written by hand; no remote method.
    virtual @decl@;
)";
char const MEMBER_OVERRIDE[] = R"(    // Written by hand; no remote method.
    @decl@ override;
)";

// Comes after the descriptor in the same source, so @var@Class is ready when this initialiser
// runs. @var@ in the name keeps the constants of several classes in one file apart.
char const REGISTRATION[] = R"(
namespace {

// Registered before main, so that a program that links the ORB turns
// identities of the class into its proxies without naming it.
int const @var@Registered = @name@::_initClass();

}  // namespace
)";

}  // namespace service
}  // namespace stubgen
