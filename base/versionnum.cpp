/*
 * Normalises version texts and works out their successors. Construction and assignment from text
 * go through normalised(), which cuts at MAX_LENGTH, while uncut() sets the text directly to avoid
 * that limit. nextVersion() builds its result as a plain string, and nextFreeVersion() tries it
 * level by level against the existing versions.
 */
#include "base/versionnum.h"

#include "platform/chartype.h"

#include <cstring>
#include <string>

namespace {

// The text without blanks, at most limit characters of it.
String normalised(char const *text, size_t limit = VersionNumber::MAX_LENGTH) {
    if (!text)
        return String();
    std::string kept;
    // The limit counts characters kept, not read, so blanks use up none of it.
    for (char const *p = text; *p && kept.size() < limit; ++p)
        if (!localeIsSpace(static_cast<unsigned char>(*p)))
            kept += *p;
    return String(kept.c_str());
}

// The decimal digits at the start of a component, plus one, in decimal.
// Done on the digits themselves so that no length of number overflows.
std::string incremented(char const *component) {
    std::string digits;
    for (char const *p = component; *p >= '0' && *p <= '9'; ++p)
        digits += *p;
    size_t firstNonZero = digits.find_first_not_of('0');
    // Leading zeros go, and a component without leading digits counts as 0: "009" gives 10, "3b"
    // gives 4, "beta" gives 1.
    digits = firstNonZero == std::string::npos ? "0" : digits.substr(firstNonZero);
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    // Only nines get here: "99" has become "00" and gives "100".
    return "1" + digits;
}

}  // namespace

VersionNumber::VersionNumber(char const *text) : text_(normalised(text)) {}

VersionNumber::VersionNumber(String const &text) : text_(normalised(text)) {}

VersionNumber &VersionNumber::operator=(char const *text) {
    text_ = normalised(text);
    return *this;
}

VersionNumber &VersionNumber::operator=(String const &text) {
    text_ = normalised(text);
    return *this;
}

VersionNumber::~VersionNumber() {}

VersionNumber VersionNumber::uncut(char const *text) {
    VersionNumber version;
    version.text_ = normalised(text, std::string::npos);
    return version;
}

VersionNumber nextVersion(VersionNumber const &version, int level) {
    std::string text(version.text().chars());
    std::string result;
    if (level == 1) {
        size_t dot = text.rfind('.');
        size_t start = dot == std::string::npos ? 0 : dot + 1;
        result = text.substr(0, start) + incremented(text.c_str() + start);
    } else {
        result = text.empty() ? "0" : text;
        for (int i = 2; i < level; ++i) {
            result += ".0";
            if (result.size() > VersionNumber::MAX_LENGTH)
                return VersionNumber();
        }
        result += ".1";
    }
    // Tested before construction, which would silently cut the text to a different version.
    if (result.size() > VersionNumber::MAX_LENGTH)
        return VersionNumber();
    return VersionNumber(result.c_str());
}

VersionNumber nextFreeVersion(VersionNumber const &version, SList<VersionNumber> const &existing) {
    VersionNumber answer;
    for (int level = 10; level >= 1; --level) {
        VersionNumber next = nextVersion(version, level);
        // Too long at this depth, but a shallower level may fit: for 1.2, level 10 needs 21
        // characters and level 9 needs 19.
        if (next.isEmpty())
            continue;
        SListIter<VersionNumber> iter(existing);
        for (VersionNumber *taken = iter.first(); taken; taken = iter.next())
            if (std::strncmp(taken->text(), next.text(), next.length()) == 0)
                return answer;
        answer = next;
    }
    return answer;
}
