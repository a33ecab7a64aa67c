#pragma once

#include "orb/memrec.h"
#include "orb/sequence.h"
#include "orb/stream.h"

#include <type_traits>
#include <utility>


// One parameter or the result of a remote call. The value is the caller's
// object (set through `value` after construction) and is not owned, unless
// an owning list releases it.
class ORB_AbstractArgument {
public:
    enum { SENT = 1, RETURNED = 2 };

    explicit ORB_AbstractArgument(int direction) : direction_(direction) {}
    virtual ~ORB_AbstractArgument();

    virtual void write(ORB_ostream &out) = 0;
    virtual void read(ORB_istream &in) = 0;
    // Deletes the value and forgets it.
    virtual void release() = 0;

    int direction() const { return direction_; }

private:
    int direction_;  // bit set of SENT and RETURNED
};

// The arguments of one call in wire order: by convention the result first,
// then the parameters as declared. The array (ended by a null pointer) and
// the argument objects belong to the caller.
class ORB_Args {
public:
    enum { OWNS_VALUES = 4 };

    ORB_Args(ORB_AbstractArgument **arguments, int flags) : flags_(flags), arguments_(arguments) {}
    // With OWNS_VALUES, releases every argument's value.
    ~ORB_Args();

    // Each argument whose direction shares a bit with the mask, in array
    // order, until the stream fails. 1 for a request, 2 for a reply.
    ORB_ostream &marshal(ORB_ostream &out, int mask);
    ORB_istream &unmarshal(ORB_istream &in, int mask);
    void releaseAll();

    int flags() const { return flags_; }
    ORB_AbstractArgument **arguments() const { return arguments_; }

private:
    ORB_Args(ORB_Args const &) = delete;
    ORB_Args &operator=(ORB_Args const &) = delete;

    int flags_;
    ORB_AbstractArgument **arguments_;  // borrowed
};

// Whether an enumeration has a fixed underlying type (enum Kind : int):
// only such a type takes every number of that type as a value of its own.
template <class T, class = void>
struct ORB_FixedEnum : std::false_type {};
template <class T>
struct ORB_FixedEnum<T, std::void_t<decltype(T{std::declval<std::underlying_type_t<T>>()})>> : std::true_type {};

// Any value type with stream operators. An enumeration travels as a 4-byte
// signed number, read into a temporary and stored only when the stream is
// still good. The peer may send any number, so an enumeration that travels
// must be declared with a fixed underlying type: without one, a number
// outside its enumerators is no value of it at all.
template <class T>
class ORB_Arg : public ORB_AbstractArgument {
    static_assert(!std::is_enum<T>::value || ORB_FixedEnum<T>::value,
                  "an enumeration that travels needs a fixed underlying type");

public:
    explicit ORB_Arg(int direction) : ORB_AbstractArgument(direction), value(nullptr) {}
    ~ORB_Arg() override {}

    void write(ORB_ostream &out) override {
        if constexpr (std::is_enum<T>::value)
            out << static_cast<long>(*value);
        else
            out << *value;
    }
    void read(ORB_istream &in) override {
        if constexpr (std::is_enum<T>::value) {
            long wire = 0;
            in >> wire;
            if (in.good())
                *value = static_cast<T>(wire);
        } else {
            in >> *value;
        }
    }
    void release() override {
        delete value;
        value = nullptr;
    }

    T *value;
};

class ORB_IntArg : public ORB_Arg<int> {
public:
    explicit ORB_IntArg(int direction) : ORB_Arg<int>(direction) {}
    ~ORB_IntArg() override;
};

class ORB_StringArg : public ORB_Arg<String> {
public:
    explicit ORB_StringArg(int direction) : ORB_Arg<String>(direction) {}
    ~ORB_StringArg() override;
};

class ORB_IntSeqArg : public ORB_Arg<ORB_Sequence<int>> {
public:
    explicit ORB_IntSeqArg(int direction) : ORB_Arg<ORB_Sequence<int>>(direction) {}
    ~ORB_IntSeqArg() override;
};

class ORB_StringSeqArg : public ORB_Arg<ORB_Sequence<String>> {
public:
    explicit ORB_StringSeqArg(int direction) : ORB_Arg<ORB_Sequence<String>>(direction) {}
    ~ORB_StringSeqArg() override;
};
