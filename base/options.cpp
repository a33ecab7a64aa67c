/*
 * Turns a tool's command line into typed values written straight into the tool's own variables.
 * The tool first declares options and arguments, most with a pointer to a target, and then calls
 * parse(), which walks the words in fixed stages. Option values are stored as they are met; the
 * remaining words gather in rest_ and reach the arguments only after the counts and the mandatory
 * options have been checked. Errors are raised in the current ExceptionHandler behind a line with
 * the program name. The same declarations feed usage(), and restToArgv() can hand the remaining
 * words back as an argv.
 */
#include "base/options.h"

#include "base/exchandler.h"
#include "base/message.h"
#include "base/msgids.h"
#include "platform/chartype.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The text of a numbered message of the usage vocabulary.
std::string messageText(int number) {
    // The text is copied because the Message ends with this function.
    Message message(MESSAGE, number);
    return std::string(static_cast<char const *>(message.text()));
}

// The word shown after an option in the usage. A list shares the word of a string because each
// occurrence takes one string. 0 means the kind has no word; synopsis() does not ask for one when
// the option is a switch.
int typeWordNumber(int kind) {
    switch (kind) {
    case TOOL_SHORT: return OPT_MSG_TYPE_SHORT;
    case TOOL_INT: return OPT_MSG_TYPE_INT;
    case TOOL_LONG: return OPT_MSG_TYPE_LONG;
    case TOOL_STRING:
    case TOOL_LIST: return OPT_MSG_TYPE_STRING;
    case TOOL_LOCATION: return OPT_MSG_TYPE_LOCATION;
    case TOOL_PATHNAME: return OPT_MSG_TYPE_PATHNAME;
    default: return 0;
    }
}

// The usage is raised as a message template; doubling "%" keeps every
// character of descriptions and headers as the tool wrote it.
std::string escapePercent(std::string const &text) {
    // "50% full" becomes "50%% full".
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

// The vectors restToArgv gave to tools. The tool may keep its argv (and
// copies of it) after the parser is gone, so they are never freed; the list
// keeps them reachable to the end of the process.
std::vector<char **> &handedOutArgv() {
    static std::vector<char **> *vectors = new std::vector<char **>;
    return *vectors;
}

}  // namespace

// A value outside long's range is not a number the tool asked for: strtol
// would clamp it without a word.
int parseInteger(char const *text, long *value) {
    if (text == nullptr || *text == '\0')
        return -1;
    char *end = nullptr;
    errno = 0;
    // Base 0 goes by the prefix: "0x10" is 16 and "010" is 8. The end must be the NUL, so "12k"
    // fails. errno is cleared first because strtol sets it on overflow but does not reset it on
    // success. On failure *value is left untouched.
    long v = strtol(text, &end, 0);
    if (*end != '\0' || end == text || errno == ERANGE)
        return -1;
    *value = v;
    return 0;
}

// ------------------------------------------------------------------ ToolOption

ToolOption::ToolOption(int kind, char const *name, int flags, char const *description)
    : kind_(kind), name_(name), flags_(flags), description_(description) {}

// Has to run before seen_ is set for the current word, so that the first occurrence passes and the
// second warns. A list is exempt because repeating it is how it gets more entries. The warning
// does not stop the parse: the later value replaces the earlier one.
void ToolOption::checkDuplicate(char const *text) {
    if (!seen_ || kind_ == TOOL_LIST)
        return;
    // The warning goes out at once and alone: whatever the current handler
    // holds already stays there for the tool to print in its turn.
    ExceptionHandler own;
    // While own is current, anything raised through instance() on the way, such as a failed
    // message look-up, lands there too. The previous handler must be back before own goes out of
    // scope.
    ExceptionHandler *previous = ExceptionHandler::setInstance(&own);
    own.raise(WARNING, OPT_MSG_DUPLICATE) << text;
    own.print();
    own.clear();
    ExceptionHandler::setInstance(previous);
}

// ----------------------------------------------------------------- ToolOptions

ToolOptions::ToolOptions(int *argc, char ***argv) : argc_(argc), argv_(argv) {}

ToolOptions::~ToolOptions() {
    options_.destroyAll();
    args_.destroyAll();
    rest_.destroyAll();
}

// The caller sets the target member that belongs to the kind; store() picks the member to write by
// the kind alone, so the two must agree. The object stays in options_ until the destructor, and a
// null description becomes an empty one.
ToolOption *ToolOptions::declareOption(int kind, char const *name, int flags,
                                       char const *description) {
    ToolOption *option = new ToolOption(kind, name, flags, description ? description : "");
    options_.append(option);
    return option;
}

void ToolOptions::addOption(char const *name, short *target, int flags, char const *description) {
    declareOption(TOOL_SHORT, name, flags, description)->targets.shortTarget = target;
}
void ToolOptions::addOption(char const *name, int *target, int flags, char const *description) {
    declareOption(TOOL_INT, name, flags, description)->targets.intTarget = target;
}
void ToolOptions::addOption(char const *name, long *target, int flags, char const *description) {
    declareOption(TOOL_LONG, name, flags, description)->targets.longTarget = target;
}
void ToolOptions::addOption(char const *name, String *target, int flags, char const *description) {
    declareOption(TOOL_STRING, name, flags, description)->targets.stringTarget = target;
}
void ToolOptions::addOption(char const *name, CList<String> *target, int flags,
                            char const *description) {
    declareOption(TOOL_LIST, name, flags, description)->targets.listTarget = target;
}
void ToolOptions::addOption(char const *name, Location *target, int flags,
                            char const *description) {
    declareOption(TOOL_LOCATION, name, flags, description)->targets.locationTarget = target;
}
void ToolOptions::addOption(char const *name, PathName *target, int flags,
                            char const *description) {
    declareOption(TOOL_PATHNAME, name, flags, description)->targets.pathTarget = target;
}

// parse() and usage() take the first mandatoryArgs_ entries as the mandatory ones, so these have
// to be declared before the optional ones. With A mandatory and B and C optional, argCount_ is 3,
// mandatoryArgs_ is 1, and positions 1 and 2 are optional.
ToolArg *ToolOptions::declareArg(int kind, char const *name, bool mandatory) {
    ToolArg *arg = new ToolArg(kind, name);
    args_.append(arg);
    ++argCount_;
    if (mandatory)
        ++mandatoryArgs_;
    return arg;
}

// Without a target the argument still counts and shows in the usage, but its word is left for
// restArg() or restToArgv().
void ToolOptions::addArg(char const *name) { declareArg(TOOL_NONE, name, true); }
void ToolOptions::addArg(char const *name, short *target) {
    declareArg(TOOL_SHORT, name, true)->targets.shortTarget = target;
}
void ToolOptions::addArg(char const *name, int *target) {
    declareArg(TOOL_INT, name, true)->targets.intTarget = target;
}
void ToolOptions::addArg(char const *name, long *target) {
    declareArg(TOOL_LONG, name, true)->targets.longTarget = target;
}
void ToolOptions::addArg(char const *name, String *target) {
    declareArg(TOOL_STRING, name, true)->targets.stringTarget = target;
}
void ToolOptions::addArg(char const *name, Location *target) {
    declareArg(TOOL_LOCATION, name, true)->targets.locationTarget = target;
}
void ToolOptions::addArg(char const *name, PathName *target) {
    declareArg(TOOL_PATHNAME, name, true)->targets.pathTarget = target;
}

void ToolOptions::addOptionalArg(char const *name) { declareArg(TOOL_NONE, name, false); }
void ToolOptions::addOptionalArg(char const *name, short *target) {
    declareArg(TOOL_SHORT, name, false)->targets.shortTarget = target;
}
void ToolOptions::addOptionalArg(char const *name, int *target) {
    declareArg(TOOL_INT, name, false)->targets.intTarget = target;
}
void ToolOptions::addOptionalArg(char const *name, long *target) {
    declareArg(TOOL_LONG, name, false)->targets.longTarget = target;
}
void ToolOptions::addOptionalArg(char const *name, String *target) {
    declareArg(TOOL_STRING, name, false)->targets.stringTarget = target;
}
void ToolOptions::addOptionalArg(char const *name, CList<String> *target) {
    declareArg(TOOL_LIST, name, false)->targets.listTarget = target;
}
void ToolOptions::addOptionalArg(char const *name, Location *target) {
    declareArg(TOOL_LOCATION, name, false)->targets.locationTarget = target;
}
void ToolOptions::addOptionalArg(char const *name, PathName *target) {
    declareArg(TOOL_PATHNAME, name, false)->targets.pathTarget = target;
}

void ToolOptions::addHeader(String const &text) {
    if (!header_.isEmpty())
        header_ += '\n';
    header_ += text;
}

void ToolOptions::addTrailer(String const &text) {
    if (!trailer_.isEmpty())
        trailer_ += '\n';
    trailer_ += text;
}

// The name comes without its dash and must match whole, case included. Of two options with the
// same name the first declared is found.
ToolOption *ToolOptions::findOption(char const *name) const {
    for (unsigned int i = 0; i < options_.count(); ++i) {
        ToolOption *option = options_.at(static_cast<int>(i));
        if (strcmp(option->name_, name) == 0)
            return option;
    }
    return nullptr;
}

// Without a usable argv the name is empty rather than an error, since the error lead-in and the
// usage both ask for it.
String ToolOptions::programName() const {
    if (argc_ == nullptr || argv_ == nullptr || *argv_ == nullptr || *argc_ < 1 ||
        (*argv_)[0] == nullptr)
        return String();
    PathName path((*argv_)[0]);
    return String(path.fileName());
}

// An index outside the remaining words gives the empty string, so a tool can ask for an optional
// word without checking the count.
String const &ToolOptions::restArg(int index) const {
    if (index < 0 || index >= restCount())
        return emptyString;
    return *rest_.at(index);
}

void ToolOptions::restToArgv() {
    if (argc_ == nullptr || argv_ == nullptr)
        return;  // nothing of the tool's to replace
    // Room for the program name, the words and a closing null: three words take five slots, and
    // *argc_ becomes 4.
    char **fresh = static_cast<char **>(
        checkedMalloc(static_cast<unsigned int>((rest_.count() + 2) * sizeof(char *))));
    fresh[0] = (*argv_ != nullptr && *argc_ > 0) ? (*argv_)[0] : nullptr;
    for (unsigned int i = 0; i < rest_.count(); ++i) {
        String const &word = *rest_.at(static_cast<int>(i));
        // Copied because the strings in rest_ go with the parser, while the tool may keep this
        // argv. Slot 0 reuses the old pointer instead.
        char *copy = static_cast<char *>(checkedMalloc(word.length() + 1));
        memcpy(copy, static_cast<char const *>(word), word.length() + 1);
        fresh[i + 1] = copy;
    }
    fresh[rest_.count() + 1] = nullptr;
    handedOutArgv().push_back(fresh);
    *argc_ = static_cast<int>(rest_.count()) + 1;
    *argv_ = fresh;
}

// Must be called before the error it introduces, so that the program name comes first.
void ToolOptions::raiseLeadIn() {
    ExceptionHandler::instance()->raise(ERROR, OPT_MSG_PROGRAM) << programName();
}

// Converts one word and writes it through the target of its kind. With a null target a number is
// still checked, then dropped. A refused number writes nothing, so the variable keeps the value it
// had. typeWord and shownName serve only the error text.
int ToolOptions::store(char const *value, int kind, ToolTargets const &targets, int typeWord,
                       String const &shownName) {
    if (kind == TOOL_SHORT || kind == TOOL_INT || kind == TOOL_LONG) {
        // Every integer kind is read as a long first and then held against its own range: "40000"
        // is a good long but above SHRT_MAX, 32767, so a short refuses it.
        long v = 0;
        bool ok = parseInteger(value, &v) == 0;
        // A number the target cannot hold is as bad as one that is no
        // number: the tool would otherwise go on with another value.
        if (ok && kind == TOOL_SHORT && (v < SHRT_MIN || v > SHRT_MAX))
            ok = false;
        // Where long is no wider than int, as on Windows, this cannot fail and the range check in
        // parseInteger does the work.
        if (ok && kind == TOOL_INT && (v < INT_MIN || v > INT_MAX))
            ok = false;
        if (!ok) {
            raiseLeadIn();
            ExceptionHandler::instance()->raise(ERROR, OPT_MSG_BAD_NUMBER)
                << value << String(messageText(typeWord).c_str()) << shownName;
            return -1;
        }
        if (kind == TOOL_SHORT && targets.shortTarget)
            *targets.shortTarget = static_cast<short>(v);
        if (kind == TOOL_INT && targets.intTarget)
            *targets.intTarget = static_cast<int>(v);
        if (kind == TOOL_LONG && targets.longTarget)
            *targets.longTarget = v;
        return 0;
    }
    switch (kind) {
    case TOOL_STRING:
        if (targets.stringTarget)
            *targets.stringTarget = value;
        break;
    case TOOL_LIST:
        // Each occurrence adds a new String, so "-I a -I b" leaves two entries.
        if (targets.listTarget)
            targets.listTarget->append(new String(value));
        break;
    case TOOL_LOCATION:
        if (targets.locationTarget)
            *targets.locationTarget = Location(value);
        break;
    case TOOL_PATHNAME:
        if (targets.pathTarget)
            *targets.pathTarget = PathName(value);
        break;
    default:
        break;
    }
    return 0;
}

int ToolOptions::setOption(char const *value, ToolOption *option) {
    if (store(value, option->kind_, option->targets, OPT_MSG_WORD_OPTION,
              String("-") + option->name_) < 0)
        return -1;
    option->seen_ = 1;
    return 0;
}

int ToolOptions::setArg(char const *value, ToolArg *arg) {
    return store(value, arg->kind(), arg->targets, OPT_MSG_WORD_ARGUMENT, arg->name());
}

// Answers 0 when the tool can go on, and -1 after an error but also after a help request, which is
// raised as a MESSAGE. Options stored before a later failure keep their new values in the tool's
// variables.
int ToolOptions::parse() {
    int argc = argc_ ? *argc_ : 0;
    char **argv = argv_ ? *argv_ : nullptr;
    if (argv == nullptr)
        argc = 0;
    ExceptionHandler *handler = ExceptionHandler::instance();

    // 1. help
    if (argc == 2 && argv[1] != nullptr) {
        char const *word = argv[1];
        // Help counts only as the sole word; in "-help x" it is looked up like any option. Here -1
        // means no help was asked for, 0 the plain usage and 1 the one that includes Extended
        // options.
        int extended = -1;
        if (strcmp(word, "?") == 0 || strcmp(word, "-help") == 0)
            extended = 0;
        else if (strcmp(word, "??") == 0 || strcmp(word, "-exthelp") == 0)
            extended = 1;
        if (extended >= 0) {
            String text = usage(extended);
            handler->raise(MESSAGE, escapePercent(std::string(text.chars())).c_str());
            return -1;
        }
    }

    // 2. declarations
    bool hasList = false;
    // A list takes every word behind the mandatory ones, so another optional argument beside it
    // has no word of its own. Such a declaration is reported on the error stream and parsing goes
    // on.
    for (int i = mandatoryArgs_; i < argCount_; ++i) {
        if (args_.at(i)->kind() != TOOL_LIST)
            continue;
        if (argCount_ - mandatoryArgs_ != 1) {
            std::fputs("ToolOptions: only one optional argument allowed if CList\n", stderr);
            std::fflush(stderr);
        }
        hasList = true;
    }

    // 3. options
    int i = 1;
    bool dashDash = false;
    // Options end at "--" or at the first word without a dash. In "-v file -x", with v a switch,
    // both file and -x therefore end up among the remaining words.
    while (i < argc && argv[i] != nullptr) {
        char const *word = argv[i];
        if (strcmp(word, "--") == 0) {
            dashDash = true;
            break;
        }
        if (word[0] != '-')
            break;
        char const *text = word + 1;
        // The whole word is tried before it is taken as a cluster, so an option named "ab" wins
        // over the switches a and b.
        ToolOption *option = findOption(text);
        if (option != nullptr) {
            option->checkDuplicate(word);
            if (option->isSwitch()) {
                if (option->targets.intTarget)
                    *option->targets.intTarget = 1;
                option->seen_ = 1;
                ++i;
                continue;
            }
            // The next word is the value whatever it looks like, which lets "-n -5" store -5.
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                raiseLeadIn();
                handler->raise(ERROR, OPT_MSG_NO_VALUE) << word;
                return -1;
            }
            if (setOption(argv[i + 1], option) < 0)
                return -1;
            i += 2;
            continue;
        }
        // A cluster of one-letter switches, every letter checked first.
        std::vector<ToolOption *> cluster;
        // Nothing is written until every letter has passed: in "-vq" with q unknown or needing a
        // value, v is not set either.
        for (char const *p = text; *p != '\0'; ++p) {
            char name[2] = {*p, '\0'};
            ToolOption *letter = findOption(name);
            if (letter == nullptr || !letter->isSwitch()) {
                raiseLeadIn();
                handler->raise(ERROR, OPT_MSG_UNKNOWN) << text;
                return -1;
            }
            cluster.push_back(letter);
        }
        for (ToolOption *letter : cluster) {
            char shown[3] = {'-', letter->name_[0u], '\0'};
            // seen_ is set letter by letter, so "-vv" warns about its second v.
            letter->checkDuplicate(shown);
            if (letter->targets.intTarget)
                *letter->targets.intTarget = 1;
            letter->seen_ = 1;
        }
        ++i;
    }

    // 4. rest
    firstRest_ = dashDash ? i + 1 : i;
    // In "tool -v -- -x" the scan stops at position 2, firstRest_ is 3 and -x is kept as a plain
    // word. A "--" at the very end leaves no words.
    for (int k = firstRest_; k < argc && argv[k] != nullptr; ++k)
        rest_.append(new String(argv[k]));
    int n = restCount();

    // 5. too few
    if (n < mandatoryArgs_) {
        String names;
        // The error lists all the mandatory names, including those that did get a word.
        for (int k = 0; k < mandatoryArgs_; ++k) {
            if (k > 0)
                names += ", ";
            names += args_.at(k)->name();
        }
        raiseLeadIn();
        handler->raise(ERROR, OPT_MSG_TOO_FEW) << names;
        return -1;
    }

    // 6. too many
    if (extraArgs_ != -1) {
        // A list has no place of its own, since its words are the extra ones. One mandatory
        // argument, a list and an extraArgs_ of 2 give 2 + 2 - 1 = 3 words; an extraArgs_ of -1
        // lifts the limit.
        int limit = argCount_ + extraArgs_ - (hasList ? 1 : 0);
        if (n > limit) {
            raiseLeadIn();
            handler->raise(ERROR, OPT_MSG_TOO_MANY) << limit;
            return -1;
        }
    }

    // 7. mandatory options
    int missing = 0;
    // The loop does not stop at the first missing option, so the user learns of all of them in one
    // run.
    for (unsigned int k = 0; k < options_.count(); ++k) {
        ToolOption *option = options_.at(static_cast<int>(k));
        if ((option->flags_ & ToolOption::Mandatory) && !option->seen_) {
            raiseLeadIn();
            handler->raise(ERROR, OPT_MSG_MISSING) << option->name_;
            ++missing;
        }
    }
    if (missing > 0)
        return -1;

    // 8. arguments
    for (int k = 0; k < argCount_; ++k) {
        ToolArg *arg = args_.at(k);
        if (arg->kind() == TOOL_NONE)
            continue;
        if (k >= mandatoryArgs_ && arg->kind() == TOOL_LIST) {
            // With one mandatory argument and the words a, b and c, the list gets b and c. That
            // uses up the words, so the outer loop ends here.
            for (int w = mandatoryArgs_; w < n; ++w)
                if (arg->targets.listTarget)
                    arg->targets.listTarget->append(new String(*rest_.at(w)));
            break;
        }
        // An optional argument without a word is passed over, and its target keeps the default the
        // tool gave it.
        if (k < n && setArg(*rest_.at(k), arg) < 0)
            return -1;
    }
    return 0;
}

String ToolOptions::synopsis(ToolOption const &option) const {
    std::string text = "-" + std::string(option.name_.chars());
    if (!option.isSwitch())
        text += " " + messageText(typeWordNumber(option.kind_));
    // The right side is built from the text so far: -I with the type word T becomes "-I T [-I T
    // ...]".
    if (option.kind_ == TOOL_LIST)
        text += " [" + text + " ...]";
    return String(text.c_str());
}

// Text that fits on the line is returned unchanged. Otherwise it is filled word by word, and each
// run of white space, line breaks included, shrinks to one space or a new line. The first line
// gets no indent because the caller has already written up to that column.
String ToolOptions::wrapDescription(ToolOption const &option, int indent, int lastColumn) const {
    std::string text(option.description_.chars());
    if (option.flags_ & ToolOption::Mandatory)
        text += " (" + messageText(OPT_MSG_WORD_MANDATORY) + ")";
    if (indent + static_cast<int>(text.size()) < lastColumn)
        return String(text.c_str());

    std::string out;
    int column = indent;
    bool lineStart = true;
    size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && localeIsSpace(static_cast<unsigned char>(text[p])))
            ++p;
        size_t q = p;
        while (q < text.size() && !localeIsSpace(static_cast<unsigned char>(text[q])))
            ++q;
        // Only white space was left at the end of the text.
        if (q == p)
            break;
        // With indent 20 and lastColumn 30, "alpha beta gamma" puts alpha up to column 25 and beta
        // up to 30, which still fits; gamma would reach 36 and starts the next line.
        int length = static_cast<int>(q - p);
        // A word that does not fit starts a new line, unless it is the
        // first of its line already (it would never fit then).
        if (!lineStart && column + 1 + length > lastColumn) {
            out += '\n';
            out.append(static_cast<size_t>(indent), ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out.append(text, p, q - p);
        column += length;
        lineStart = false;
        p = q;
    }
    return String(out.c_str());
}

// Builds the help in the order header, synopsis line, option list, trailer, leaving out the parts
// that are empty. Extended options are listed only when extended is not 0.
String ToolOptions::usage(int extended) const {
    std::string os;
    if (!header_.isEmpty()) {
        os += header_.chars();
        os += "\n\n";
    }
    os += messageText(OPT_MSG_WORD_USAGE);
    os += ' ';
    os += programName().chars();
    os += ' ';

    std::vector<ToolOption *> listed;
    for (unsigned int k = 0; k < options_.count(); ++k) {
        ToolOption *option = options_.at(static_cast<int>(k));
        if (extended || !(option->flags_ & ToolOption::Extended))
            listed.push_back(option);
    }
    if (!listed.empty()) {
        os += '[';
        os += messageText(OPT_MSG_WORD_OPTIONS);
        os += "] ";
    }

    // Each optional argument opens a bracket that closes only after the last one, as a later word
    // cannot be given without the earlier. A mandatory with B and C optional gives "A [B [C]]", or
    // "A [B [C ...]]" when extra words are allowed.
    int opened = 0;
    for (int k = 0; k < argCount_; ++k) {
        if (k > 0)
            os += ' ';
        if (k >= mandatoryArgs_) {
            os += '[';
            ++opened;
        }
        os += args_.at(k)->name().chars();
    }
    if (extraArgs_ != 0) {
        if (argCount_ > 0)
            os += ' ';
        os += "...";
    }
    os.append(static_cast<size_t>(opened), ']');

    if (!listed.empty()) {
        os += "\n\n";
        os += messageText(OPT_MSG_WORD_OPTION_LIST);
        os += '\n';
        std::vector<std::string> synopses;
        // All synopses are built first because the column width depends on the longest.
        size_t width = 0;
        for (ToolOption *option : listed) {
            synopses.push_back(synopsis(*option).chars());
            width = std::max(width, synopses.back().size());
        }
        for (size_t k = 0; k < listed.size(); ++k) {
            if (k > 0)
                os += '\n';
            os += "  ";
            os += synopses[k];  // left in a column of the widest synopsis
            os.append(width - synopses[k].size(), ' ');
            os += " : ";
            // The 5 covers the two leading spaces and " : ". With a widest synopsis of 10,
            // descriptions start at column 15 and their continuation lines are indented to the
            // same place.
            os += wrapDescription(*listed[k], static_cast<int>(width) + 5).chars();
        }
    }
    if (!trailer_.isEmpty()) {
        os += "\n\n";
        os += trailer_.chars();
    }
    return String(os.c_str());
}
