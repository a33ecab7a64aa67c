/*
 * Turns a run into lookup tables keyed by name and by address. The constructor fills them in one
 * pass, and the class names it gathered then feed the scope that every per-class scope builds on.
 * Because addresses into the vectors are kept, adding or removing descriptions or classes
 * afterwards would leave them dangling.
 */
#include "stubgen/index.h"

namespace stubgen {

RunIndex::RunIndex(std::vector<Description> &run) : run_(run) {
    for (Description &d : run) {
        for (ClassDesc &c : d.classes) {
            fileOf_[&c] = &d;
            // Such a class still has its fileOf_ entry, but find cannot reach it.
            if (c.name == "?")
                continue;  // a name the reader refused
            if (!classes_.insert({c.name, &c}).second)
                duplicates_.push_back(&c);
        }
        for (TypeDecl const &t : d.types)
            if (t.kind == TypeDecl::ENUM)
                enums_.insert(t.name);
    }
    for (auto const &entry : classes_)
        runScope_.addClass(entry.first);
}

ClassDesc *RunIndex::find(std::string const &name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second;
}

bool RunIndex::isModel(Description const &d) {
    for (ClassDesc const &c : d.classes)
        if (c.pattern == Pattern::MODEL)
            return true;
    return false;
}

std::vector<ClassDesc *> RunIndex::ancestors(ClassDesc const &c) const {
    return ancestorsOf(c, [this](std::string const &name) { return find(name); });
}

TypeScope const &RunIndex::scopeOf(ClassDesc const &c) const {
    std::unique_ptr<TypeScope> &scope = scopes_[&c];
    // Keyed by address, so two classes of one name get separate scopes.
    if (!scope) {
        scope.reset(new TypeScope(&runScope_));
        std::vector<Description const *> files;
        for (ClassDesc const *a : ancestors(c))
            files.push_back(&fileOf(*a));
        declareClassTypes(fileOf(c), files, run_, *scope);
    }
    return *scope;
}

}  // namespace stubgen
