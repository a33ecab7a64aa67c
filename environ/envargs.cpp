/*
 * Takes the variable switches out of a command line and sets them in the environment singleton,
 * checking each name with isShellName() first and closing the gaps in argv as it goes.
 */
#include "environ/envargs.h"

#include <cstring>

#include "base/exchandler.h"
#include "base/msgids.h"
#include "base/string.h"
#include "environ/ubenv.h"

namespace {

bool startsWith(char const *text, char const *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The name checked before anything is set; a bad one is reported by the
// whole switch as given.
bool acceptable(String const &name, char const *argument) {
    if (isShellName(name)) return true;
    ExceptionHandler::instance()->raise(ERROR, OPT_MSG_PROGRAM) << argument;
    return false;
}

}  // namespace

int isShellName(char const *name) {
    if (!name || !*name || (*name >= '0' && *name <= '9')) return 0;
    for (char const *c = name; *c; ++c)
        if (!isNameChar(*c)) return 0;
    return 1;
}

int applyEnvironmentArguments(int &argc, char **argv) {
    int n = argc;
    // From here argc counts the arguments kept, starting with the program name; it never passes i,
    // so compacting in place overwrites nothing still unread.
    argc = 1;
    int i = 1;
    for (; i < n; ++i) {
        char const *arg = argv[i];
        if (std::strcmp(arg, "--") == 0) break;
        if (startsWith(arg, "+Vy_")) {
            // Everything after the "+" is the name here, so "+Vy_a=1" is refused for its "=".
            String name(arg + 1);
            if (acceptable(name, arg)) VyUBEnvironment::instance()->set(name, 1, VyVar::PW);
        } else if (startsWith(arg, "-Vy_")) {
            char const *equals = std::strchr(arg, '=');
            if (equals) {
                // The first "=" splits the switch: "-Vy_a=b=c" sets Vy_a to "b=c", and "-Vy_a="
                // sets it to an empty text.
                String name(String(arg)(1, static_cast<int>(equals - arg) - 1));
                if (acceptable(name, arg)) VyUBEnvironment::instance()->set(name, String(equals + 1), VyVar::PW);
            } else {
                String name(arg + 1);
                if (acceptable(name, arg)) VyUBEnvironment::instance()->set(name, 0, VyVar::PW);
            }
        } else {
            argv[argc++] = argv[i];
        }
    }
    // Keeps "--" and everything after it, even words that look like switches.
    for (; i < n; ++i) argv[argc++] = argv[i];
    return 0;
}
