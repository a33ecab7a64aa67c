#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "stubgen/description.h"
#include "stubgen/types.h"

namespace stubgen {

// What a run knows of itself, built once after reading and shared by the
// checks and both walks: every class by name with the description that
// holds it, the run's enumerations, and the types each class may use. The
// run outlives the index, which points into it and must not be copied.
class RunIndex {
public:
    explicit RunIndex(std::vector<Description> &run);
    RunIndex(RunIndex const &) = delete;
    RunIndex &operator=(RunIndex const &) = delete;

    std::vector<Description> &run() const { return run_; }

    // The class of that name, or null; the first description of a name
    // holds it, and the later ones are in duplicates().
    ClassDesc *find(std::string const &name) const;
    Description &fileOf(ClassDesc const &c) const { return *fileOf_.at(&c); }
    std::vector<ClassDesc *> const &duplicates() const { return duplicates_; }
    // Every class by name, in the order of their names.
    std::map<std::string, ClassDesc *> const &classes() const { return classes_; }

    bool isEnum(std::string const &name) const { return enums_.count(name) != 0; }
    // A class of the model pattern that the generator writes.
    static bool isModelClass(ClassDesc const &c) { return c.pattern == Pattern::MODEL && c.header.empty(); }
    // Whether the description holds a class of the model pattern, and so
    // goes to the model's walk.
    static bool isModel(Description const &d);

    // The ancestors of a class, nearest first (ancestorsOf).
    std::vector<ClassDesc *> ancestors(ClassDesc const &c) const;

    // The built-in types and every class of the run.
    TypeScope const &runScope() const { return runScope_; }
    // The types the class may use (declareClassTypes), made the first time
    // it is asked and kept for the rest of the run.
    TypeScope const &scopeOf(ClassDesc const &c) const;

private:
    std::vector<Description> &run_;                      // borrowed
    std::map<std::string, ClassDesc *> classes_;         // borrowed
    std::map<ClassDesc const *, Description *> fileOf_;  // borrowed
    std::vector<ClassDesc *> duplicates_;                // borrowed
    std::set<std::string> enums_;
    TypeScope runScope_;
    mutable std::map<ClassDesc const *, std::unique_ptr<TypeScope>> scopes_;
};

}  // namespace stubgen
