#pragma once

#include <typeinfo>

// The type information object of a class, as the proxies name it.
using typeinfo = std::type_info;

// The root of type identity and casting of every proxy (a virtual base).
// A derived class overrides both: _type() gives its own typeid, and
// _castTo() answers itself for its own typeid, else the selected answer of
// its bases:
//     void *Config::_castTo(typeinfo const &t) {
//         if (t == typeid(Config)) return this;
//         return _selectCast(t, ControlledObject::_castTo(t), Named::_castTo(t));
//     }
class RTTI {
public:
    virtual ~RTTI() {}

    virtual typeinfo const &_type() const;
    // The object seen as the class of type, or null.
    virtual void *_castTo(typeinfo const &type);

    // The answers of two to four bases: the one non-null pointer when all
    // non-null answers agree (a shared virtual base reached by several
    // paths counts once), else null (no such base, or an ambiguous cast).
    static void *_selectCast(typeinfo const &type, void *a, void *b);
    static void *_selectCast(typeinfo const &type, void *a, void *b, void *c);
    static void *_selectCast(typeinfo const &type, void *a, void *b, void *c, void *d);
};
