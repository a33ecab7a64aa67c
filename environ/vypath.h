#pragma once

#include <cstdint>

#include "base/pathname.h"
#include "base/string.h"

// Which further subfolders a product file's folder depends on.
class Vy_LocDepSet {
public:
    enum { TARGET = 1, LANGUAGE = 2 };

    Vy_LocDepSet() : bits_(0) {}
    Vy_LocDepSet(int bits) : bits_(static_cast<uint16_t>(bits & 3)) {}
    Vy_LocDepSet(Vy_LocDepSet const &other) = default;
    Vy_LocDepSet &operator=(Vy_LocDepSet const &other) = default;

    int bits() const { return bits_; }
    int dependsOnTarget() const { return bits_ & TARGET; }
    int dependsOnLanguage() const { return bits_ & LANGUAGE; }

private:
    uint16_t bits_;
};

// The folder in which a product file is looked for: the installation
// folder, a subfolder, then the target subfolder and the language subfolder
// as the flags ask.
class Vy_Location : public Location {
public:
    // Sets the target subfolder up first when that has not happened yet
    // (FATAL 10011 when no edition is known; the target folder then adds
    // nothing).
    Vy_Location(Location const &home, Location const &sub, Vy_LocDepSet deps);
    Vy_Location(Vy_Location const &other) = default;
    Vy_Location &operator=(Vy_Location const &other) = default;
    ~Vy_Location() = default;

    Vy_LocDepSet deps() const { return deps_; }

    // The value of Vy_home, taken once; without it FATAL 10100 "Vy_home" and
    // the default installation folder.
    static Location const &home();
    // "l_" and Vy_target_lang when that is not empty, else ".".
    static Location languageDir();
    // "." until set up, then the current edition's target folder.
    static Location const &targetDir();

    // Forgets the installation folder and the target subfolder, so that the
    // next use finds them again. For tests.
    static void forgetLayout();

private:
    Vy_LocDepSet deps_;
};

// A product file below the installation folder: found directly in its
// subfolder, or else below the target, the language, or the target and then
// the language subfolder, in this order. Existence is asked of the process's
// directory cache, so each folder is read once and names match ignoring
// case; a file found is named as the directory spells it.
class Vy_PathName : public PathName {
public:
    Vy_PathName(Location const &home, Location const &sub, String const &base, String const &extension);
    Vy_PathName(Location const &sub, String const &base, String const &extension);
    // The file in that folder, with the folder's flags when it is there.
    Vy_PathName(Vy_Location const &folder, String const &base, String const &extension);
    Vy_PathName(Vy_PathName const &other) = default;
    Vy_PathName &operator=(Vy_PathName const &other) = default;

    // 1 when the file exists; when not, the path is the plain one below
    // the subfolder.
    int found() const { return found_; }
    // The flags of the folder it was found in; 0 when found directly or not
    // found.
    Vy_LocDepSet deps() const { return deps_; }

private:
    void search(Location const &home, Location const &sub);

    int32_t found_;
    Vy_LocDepSet deps_;
};

// The subfolders of the installation.
Location const &vyBitmapsDir();   // "bitmaps"
Location const &vyBinDir();       // "bin"
Location const &vyEtcDir();       // "etc"
Location const &vyReportsDir();   // "reports"
Location const &vyTemplatesDir(); // "templates"
Location const &vyTclDir();       // "tcl"
Location const &vyMessageDir();   // "message", below etc
String const &vyMessageBaseName(); // "message"

class Vy_BmName : public Vy_PathName {
public:
    Vy_BmName(String const &base, String const &extension);
    Vy_BmName(Location const &home, String const &base, String const &extension);
};

class Vy_BinName : public Vy_PathName {
public:
    Vy_BinName(String const &base, String const &extension);
    Vy_BinName(Location const &home, String const &base, String const &extension);
};

class Vy_EtcName : public Vy_PathName {
public:
    Vy_EtcName(String const &base, String const &extension);
    Vy_EtcName(Location const &home, String const &base, String const &extension);
};

class Vy_RepName : public Vy_PathName {
public:
    Vy_RepName(String const &base, String const &extension);
    Vy_RepName(Location const &home, String const &base, String const &extension);
};

class Vy_TplName : public Vy_PathName {
public:
    Vy_TplName(String const &base, String const &extension);
    Vy_TplName(Location const &home, String const &base, String const &extension);
};

class Vy_TclName : public Vy_PathName {
public:
    Vy_TclName(String const &base, String const &extension);
    Vy_TclName(Location const &home, String const &base, String const &extension);
};

// The message file of a module: etc\message\message.<module>.
class Vy_MsgName : public Vy_PathName {
public:
    explicit Vy_MsgName(int module);
    Vy_MsgName(Location const &home, int module);
};
