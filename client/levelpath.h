#pragma once

#include "base/rtti.h"
#include "base/string.h"

// A position in the repository's level hierarchy: up to six names, one per
// level from the corporate down to a file version. The client context keeps
// its position as a path of names and one of identity texts, and hands both
// to child processes in their text form, "/" before each name (depth 0 is
// the empty text). The names are opaque here; this class only knows the
// numbering of the levels.
//
// Failures raise an ERROR of module 115 on the current handler and leave
// the path as it was: -1 from the int operations, "" from nameAt, an empty
// or unchanged copy from parent.
class LevelPath : public virtual RTTI {
public:
    enum Level {
        CORPORATE = 1,
        PROJECT = 2,
        CONFIG_VERSION = 3,
        PHASE_VERSION = 4,
        SYSTEM_VERSION = 5,
        FILE_VERSION = 6,
    };
    enum { MAX_DEPTH = 6 };

    LevelPath();
    // Parsed from its text form; a text that does not parse leaves depth 0
    // and the parse's message.
    explicit LevelPath(String const &text);
    LevelPath(LevelPath const &other) = default;
    LevelPath &operator=(LevelPath const &other) = default;
    // Parses the text into this path and answers a copy of it.
    LevelPath operator=(String const &text);
    ~LevelPath() override;

    typeinfo const &_type() const override;
    void *_castTo(typeinfo const &type) override;

    int depth() const { return depth_; }
    String text() const;
    operator String() const { return text(); }
    // The name of the level, 1 to depth; else 115009 with the level's name
    // and "".
    String nameAt(int level) const;
    // "Corporate" to "FileVersion" for 1 to 6, "Invalid" for any other.
    static String levelName(int level);

    // A copy without the last name; 115004 and an empty copy on an empty path.
    LevelPath parent() const;
    // A copy cut to depth n when n is below the depth (0 for any n below 1),
    // else an unchanged copy.
    LevelPath prefix(int n) const;
    // The two texts compared byte by byte: 0 when equal, negative when this
    // path's sorts first.
    int compare(LevelPath const &other) const;
    bool operator==(LevelPath const &other) const { return compare(other) == 0; }
    bool operator!=(LevelPath const &other) const { return compare(other) != 0; }

    // Appends a name; 115005 with the name and -1 at depth 6.
    int push(String const &name);
    LevelPath &operator+=(String const &name);
    // Drops the last name; 115004 and -1 on an empty path.
    int pop();
    // Replaces the deepest name; 115009 ("Invalid") on an empty path.
    LevelPath &setLast(String const &name);
    // Replaces the name of the level, 1 to depth; else 115009 and -1.
    int setNameAt(int level, String const &name);
    void clear() { depth_ = 0; }

    // Reads a text form: what stands before the first "/" is ignored, empty
    // names are names, and the sixth name runs to the end of the text,
    // further "/" included. A non-empty text without "/" is 115002 with the
    // text and -1. 0 otherwise.
    int parse(String const &text);

    // Splits a level's name at the last sep (a configuration version at
    // ":", the deeper levels at "."): 0 with the parts, or -1 when the text
    // holds no sep, with nothing raised and the parts untouched, since each
    // level has its own message for it.
    static int splitLast(String const &text, char sep, String &head, String &tail);

private:
    int depth_;
    String names_[MAX_DEPTH + 1];  // slot 0 unused; slots above the depth are not part of the path
};
