#pragma once

#include "base/string.h"

// One edition of the product: its modelling method and its target database,
// from which the installation's target subfolder follows.
class Package {
public:
    enum Method { NO_METHOD = 0, YRN = 1, WM = 2, SSADM = 3, OMT = 4 };

    // The default package: no method, no target, "<unknown>".
    Package();
    Package(char const *name, int target, int method);
    // A copy of the edition of that name (ignoring case), else of the
    // default package.
    explicit Package(char const *name);
    Package(Package const &other) = default;
    Package &operator=(Package const &other) = default;

    int method() const { return method_; }
    int target() const { return target_; }
    String const &name() const { return name_; }

    // The six editions, in table order.
    static Package const *editions();
    static int editionCount();
    // The first edition whose name equals the text ignoring case; null for
    // none and for a null text.
    static Package const *find(char const *name);

    // The edition named by Vy_package, found once; else the default package.
    static Package const &current();
    // Sets Vy_package to the edition's own name with mode PW and takes the
    // current package from it again; -1 when the text names no edition or
    // the environment refuses.
    static int setCurrent(char const *name);
    // The default package again at the next current(). For tests.
    static void forgetCurrent();

    // "YRN", "WM", "SSADM", "OMT", else "<unknown>"; the same in lower case;
    // the target subfolders "t_gen" ... "t_syb", else "<unknown>".
    static char const *methodName(int method);
    static char const *methodDirName(int method);
    static char const *targetName(int target);

private:
    int method_;
    int target_;
    String name_;
};

// A copy of the text before the first c (to be released with delete[]),
// with rest set to the text after it; null and rest null when c does not
// occur.
char *splitAt(char const *text, char c, char const *&rest);
