#pragma once

// What the ORB benchmarks share: an environment of their own, untouched by
// the user's suite variables, and a way to set a variable's variants.

#include "bench/benchfiles.h"
#include "environ/environ.h"
#include "environ/ubenv.h"
#include "environ/vyvar.h"
#include "base/pathname.h"

#include <string>
#include <vector>

// The user's suite variables would steer where the requests go: none of
// them (nor a user file) reaches the environment a run makes.
inline void clearSuiteVariables() {
    std::vector<std::string> names;
    for (char const *const *e = Environ::copy(); *e != nullptr; ++e) {
        std::string name(*e);
        name = name.substr(0, name.find('='));
        if (bench::isSuiteVariable(name)) names.push_back(name);
    }
    for (std::string const &name : names)
        Environ::unset(name.c_str());
}

// Texts of messages from the checkout's installation folder, so that a
// failed call says why wherever the benchmark runs.
inline PathName shippedMessageFile(int module) {
    std::string path = std::string(VY_BENCH_MESSAGES) + "/message." + std::to_string(module);
    return PathName(path.c_str());
}

// A variable, or with a context its variant for that context, PW.
inline void set(char const *name, char const *context, char const *value) {
    if (context == nullptr)
        VyUBEnvironment::instance()->set(name, value, VyVar::PW);
    else
        VyUBEnvironment::instance()->set(name, context, value, VyVar::PW);
}
