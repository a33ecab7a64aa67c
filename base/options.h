#pragma once

#include "base/clist.h"
#include "base/pathname.h"
#include "base/string.h"

// Command-line parsing for the suite's tools. A tool declares its options
// (each with a target, flags and a description) and its positional
// arguments (mandatory ones first), then calls parse(), which fills the
// targets, raises every error as ERROR 11042 (program name) followed by the
// message naming the problem, and answers "?", "-help", "??" and
// "-exthelp" with the usage text as a MESSAGE. Printing is the tool's.
//
//     int verbose = 0, count = 1;
//     String file;
//     ToolOptions opts(&argc, &argv);
//     opts.addOption("v", &verbose, ToolOption::Switch, "talk more");
//     opts.addOption("n", &count, 0, "how many");
//     opts.addArg("file", &file);
//     if (opts.parse() < 0) { handler->print(); return 1; }

// The value kinds of options and arguments.
enum ToolValueKind {
    TOOL_NONE = 0,      // an argument that only holds a place
    TOOL_SHORT = 1,
    TOOL_INT = 2,
    TOOL_LONG = 3,
    TOOL_STRING = 4,
    TOOL_LIST = 5,      // CList<String>: every value appended
    TOOL_LOCATION = 6,
    TOOL_PATHNAME = 7,
};

// Where a value goes; only the pointer of the declared kind is set. The
// targets belong to the tool.
struct ToolTargets {
    short *shortTarget = nullptr;
    int *intTarget = nullptr;
    long *longTarget = nullptr;
    String *stringTarget = nullptr;
    CList<String> *listTarget = nullptr;  // the list owns what is appended
    Location *locationTarget = nullptr;
    PathName *pathTarget = nullptr;
};

// One declared option, owned by the ToolOptions that declared it.
class ToolOption {
public:
    enum Flags {
        Switch = 1,     // takes no value; its int target becomes 1
        Mandatory = 2,  // must be given
        Extended = 4,   // listed only in the extended usage
    };

    ToolOption(int kind, char const *name, int flags, char const *description);

    // A second occurrence of an option that is not a list: prints WARNING
    // 11036 at once (only that message) and goes on; the later value wins.
    void checkDuplicate(char const *text);

    int kind() const { return kind_; }
    String const &name() const { return name_; }
    int flags() const { return flags_; }
    String const &description() const { return description_; }
    int seen() const { return seen_; }
    int isSwitch() const { return (flags_ & Switch) != 0; }

    ToolTargets targets;

private:
    friend class ToolOptions;

    int kind_;
    String name_;          // without the leading "-"; matched exactly
    int flags_;
    String description_;
    int seen_ = 0;
};

// One declared positional argument, owned by the ToolOptions.
class ToolArg {
public:
    ToolArg(int kind, char const *name) : kind_(kind), name_(name) {}

    int kind() const { return kind_; }
    String const &name() const { return name_; }

    ToolTargets targets;

private:
    int kind_;
    String name_;          // shown in the usage
};

class ToolOptions {
public:
    // Pointers to the tool's argc and argv, read by parse() and replaced by
    // restToArgv().
    ToolOptions(int *argc, char ***argv);
    virtual ~ToolOptions();
    ToolOptions(ToolOptions const &) = delete;
    ToolOptions &operator=(ToolOptions const &) = delete;

    void addOption(char const *name, short *target, int flags, char const *description);
    void addOption(char const *name, int *target, int flags, char const *description);
    void addOption(char const *name, long *target, int flags, char const *description);
    void addOption(char const *name, String *target, int flags, char const *description);
    void addOption(char const *name, CList<String> *target, int flags, char const *description);
    void addOption(char const *name, Location *target, int flags, char const *description);
    void addOption(char const *name, PathName *target, int flags, char const *description);

    // Mandatory arguments; declare them before the optional ones.
    void addArg(char const *name);
    void addArg(char const *name, short *target);
    void addArg(char const *name, int *target);
    void addArg(char const *name, long *target);
    void addArg(char const *name, String *target);
    void addArg(char const *name, Location *target);
    void addArg(char const *name, PathName *target);

    // Optional arguments; a list takes every word left and must be the
    // only optional argument.
    void addOptionalArg(char const *name);
    void addOptionalArg(char const *name, short *target);
    void addOptionalArg(char const *name, int *target);
    void addOptionalArg(char const *name, long *target);
    void addOptionalArg(char const *name, String *target);
    void addOptionalArg(char const *name, CList<String> *target);
    void addOptionalArg(char const *name, Location *target);
    void addOptionalArg(char const *name, PathName *target);

    // How many words beyond the declared arguments are accepted; -1 any.
    void setExtraArgs(int extra) { extraArgs_ = extra; }
    void addHeader(String const &text);
    void addTrailer(String const &text);

    // 0, or -1 when the tool is to stop: help was asked for (the usage is
    // raised as a MESSAGE) or an error was raised.
    virtual int parse();

    // The usage text: 0 short, 1 extended (every option).
    String usage(int extended) const;

    // The words after the options.
    int restCount() const { return static_cast<int>(rest_.count()); }
    String const &restArg(int index) const;
    // The index in argv of the first rest word; -1 before parsing.
    int firstRestIndex() const { return firstRest_; }
    // argc and argv become argv[0], the rest words and a null pointer. The
    // tool goes on using its argv after the parser is gone, so the new
    // vector lives to the end of the process; the old one is left as it was.
    void restToArgv();

    ToolOption *findOption(char const *name) const;
    // The file name (base and extension) of argv[0].
    String programName() const;

    String synopsis(ToolOption const &option) const;
    String wrapDescription(ToolOption const &option, int indent, int lastColumn = 79) const;
    // Store a value by kind; -1 (with 11042 and 11035) for a bad number.
    int setOption(char const *value, ToolOption *option);
    int setArg(char const *value, ToolArg *arg);

private:
    ToolOption *declareOption(int kind, char const *name, int flags, char const *description);
    ToolArg *declareArg(int kind, char const *name, bool mandatory);
    int store(char const *value, int kind, ToolTargets const &targets, int typeWord,
              String const &shownName);
    void raiseLeadIn();  // 11042 with the program name

    int *argc_;
    char ***argv_;
    int mandatoryArgs_ = 0;
    int argCount_ = 0;
    int extraArgs_ = 0;
    String header_;
    String trailer_;
    CList<ToolOption> options_;  // owned, in declaration order
    CList<ToolArg> args_;        // owned, mandatory ones first
    CList<String> rest_;         // owned
    int firstRest_ = -1;
};

// strtol in base 0 (0x hexadecimal, leading 0 octal, optional sign): 0 and
// the value when the text is a whole number that fits a long, else -1.
int parseInteger(char const *text, long *value);
