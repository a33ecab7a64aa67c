#pragma once

// What the ORB benchmarks share: an environment of their own, untouched by
// the user's suite variables, and a way to set a variable's variants.

#include "environ/environ.h"
#include "environ/ubenv.h"
#include "environ/vyvar.h"

#include <cctype>
#include <string>
#include <vector>

// The user's suite variables would steer where the requests go: none of
// them (nor a user file) reaches the environment a run makes.
inline void clearSuiteVariables() {
    std::vector<std::string> names;
    for (char const *const *e = Environ::copy(); *e != nullptr; ++e) {
        std::string name(*e);
        name = name.substr(0, name.find('='));
        std::string upper = name;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.compare(0, 3, "VY_") == 0 || upper == "VEYRAUSERENV")
            names.push_back(name);
    }
    for (std::string const &name : names)
        Environ::unset(name.c_str());
}

// A variable, or with a context its variant for that context, PW.
inline void set(char const *name, char const *context, char const *value) {
    if (context == nullptr)
        VyUBEnvironment::instance()->set(name, value, VyVar::PW);
    else
        VyUBEnvironment::instance()->set(name, context, value, VyVar::PW);
}
