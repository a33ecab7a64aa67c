/*
 * Supplies the root's own type answer and cast, where the recursion through a class's bases ends,
 * and merges the answers that several bases give to one cast.
 */
#include "base/rtti.h"

typeinfo const &RTTI::_type() const {
    return typeid(RTTI);
}

void *RTTI::_castTo(typeinfo const &type) {
    return type == typeid(RTTI) ? static_cast<void *>(this) : nullptr;
}

namespace {

void *select(void *const *answers, int n) {
    void *chosen = nullptr;
    for (int i = 0; i < n; ++i) {
        if (!answers[i])
            continue;
        // Two different addresses make the cast ambiguous: {p, null, p} gives p, {p, q} gives
        // null.
        if (chosen && chosen != answers[i])
            return nullptr;
        chosen = answers[i];
    }
    return chosen;
}

}  // namespace

void *RTTI::_selectCast(typeinfo const &, void *a, void *b) {
    void *answers[] = {a, b};
    return select(answers, 2);
}

void *RTTI::_selectCast(typeinfo const &, void *a, void *b, void *c) {
    void *answers[] = {a, b, c};
    return select(answers, 3);
}

void *RTTI::_selectCast(typeinfo const &, void *a, void *b, void *c, void *d) {
    void *answers[] = {a, b, c, d};
    return select(answers, 4);
}
