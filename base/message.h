#pragma once

#include "base/clist.h"
#include "base/range.h"
#include "base/string.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class MessageFormat;
class PathName;

// Severities of a message; the printed names are "MESSAGE" ... "FATAL".
enum MessageSeverity {
    MESSAGE = 0,
    WARNING = 1,
    ERROR = 2,
    SYSERR = 3,
    INTERNAL = 4,
    FATAL = 5,
};

// The printed name of a severity. A value outside 0 .. 5 comes from a
// faulty caller; it prints as "ERROR", the way the messenger treats it.
char const *severityName(int severity);

// One placeholder of a template: where it stands in the text and which
// argument fills it.
class MessageField : public Range {
public:
    MessageField(int start, int length, int index) : Range(start, length), index_(index) {}

    int index() const { return index_; }
    // Keeps the field on its characters after the text before it changed
    // length by delta at position.
    void shift(int position, int delta) {
        if (start() > position)
            setStart(start() + delta);
    }

private:
    int32_t index_;
};

// A message text with the placeholders still to be filled. "%" alone takes
// the next argument in turn, "%" and a number the argument of that number
// (the number is read as strtol reads it in base 0), "%%" is a plain "%".
// A placeholder that no argument fills stays in the text as written.
//
// Filling is linear in the text and the arguments however many
// placeholders there are: addArg only notes its argument, and the text and
// the positions of the fields left are brought up to date in one pass when
// they are next looked at.
class MessageTemplate {
public:
    MessageTemplate(char const *text = "");
    // Shares the text; every field is copied.
    MessageTemplate(MessageTemplate const &other);
    MessageTemplate &operator=(MessageTemplate const &other);
    ~MessageTemplate();

    // Fills every placeholder of the lowest remaining index with arg;
    // nothing when every placeholder is filled.
    void addArg(String const &arg);

    String const &text() const {
        settle();
        return text_;
    }
    // Placeholders left, by falling index: the next one to fill is last.
    CList<MessageField> const &fields() const {
        settle();
        return fields_;
    }

private:
    // A placeholder filled since the text was last written out; start and
    // length are those in that text.
    struct Fill {
        int start;
        int length;
        String arg;
    };

    void copyFields(MessageTemplate const &other);
    // Writes the noted arguments into the text and moves the fields left.
    void settle() const {
        if (!fills_.empty())
            writeFills();
    }
    void writeFills() const;

    mutable String text_;
    mutable CList<MessageField> fields_;  // owned
    mutable std::vector<Fill> fills_;
};

// A numbered message: severity, number (module * 1000 + index, 0 for a
// message made from a literal text) and the text with its arguments.
// Arguments are appended with << in placeholder order:
//     ExceptionHandler::instance()->raise(ERROR, GEN_MSG_VARIABLE_NOT_SET) << name;
class Message {
public:
    // MESSAGE 0, "-- NONE --".
    Message();
    // The text of the number from its message module, or "(Message not
    // available)" when the module cannot supply it.
    Message(int severity, int number);
    // Number 0; the text is parsed as a template.
    Message(int severity, char const *text);
    Message(int severity, int number, MessageTemplate const &text);
    // A copy is held by no handler yet.
    Message(Message const &other);
    // Takes severity, number and text; the share count stays with the object.
    Message &operator=(Message const &other);
    virtual ~Message();

    virtual Message *clone() const;

    Message &operator<<(int value);
    Message &operator<<(unsigned int value);
    Message &operator<<(short value);
    Message &operator<<(unsigned short value);
    Message &operator<<(long value);
    Message &operator<<(unsigned long value);
    Message &operator<<(char value);
    Message &operator<<(char const *text);
    Message &operator<<(String const &text);
    // The full path.
    Message &operator<<(PathName const &path);
    // What was gathered in msgformat; it is then emptied and its format
    // reset for the next use.
    Message &operator<<(MessageFormat &format);
    // The same with a string stream of the caller's.
    Message &operator<<(std::ostringstream &stream);

    // Prints the message at once through the current Messenger.
    void report() const;

    // One shared message, overwritten by each of these four calls: report
    // or add the result before the next call.
    static Message &message(int number);
    static Message &warning(int number);
    static Message &error(int number);
    static Message &fatal(int number);

    // The last system error as SYSERR with the error code as its number:
    // the Win32 error, else the Windows Sockets error, else errno. For
    // errno the runtime library's text; otherwise (and when that is
    // missing) the Sockets table's text, else the system's text, else
    // "Undocumented system error". Returns one shared message, overwritten
    // by the next call.
    static Message &systemError();

    int severity() const { return severity_; }
    int number() const { return number_; }
    String const &text() const { return text_.text(); }
    MessageTemplate const &textTemplate() const { return text_; }
    // How many handlers hold this object.
    int shareCount() const { return shareCount_; }

private:
    friend class ExceptionHandler;

    int32_t severity_;
    int32_t number_;
    MessageTemplate text_;
    int32_t shareCount_;
};

// The stream in which to format an argument with the stream library's
// manipulators before appending it:
//     msgformat << std::hex << code;  // <iomanip> for setw and its kin
//     msg << msgformat;
// The string stream under it is made on first use and not at start-up:
// most runs of a tool never format an argument, and the stream library's
// objects and locale are a cost that every start would pay.
class MessageFormat {
public:
    constexpr MessageFormat() = default;
    ~MessageFormat();
    MessageFormat(MessageFormat const &) = delete;
    MessageFormat &operator=(MessageFormat const &) = delete;

    MessageFormat &operator<<(int value);
    MessageFormat &operator<<(unsigned int value);
    MessageFormat &operator<<(long value);
    MessageFormat &operator<<(unsigned long value);
    MessageFormat &operator<<(double value);
    MessageFormat &operator<<(char value);
    MessageFormat &operator<<(char const *text);
    MessageFormat &operator<<(String const &text);
    MessageFormat &operator<<(std::ios_base &(*manipulator)(std::ios_base &));
    MessageFormat &operator<<(std::ostream &(*manipulator)(std::ostream &));
    // Anything else the stream takes (setw, setfill, ...); the caller
    // includes the header that declares it.
    template <class T>
    MessageFormat &operator<<(T const &value) {
        stream() << value;
        return *this;
    }

    std::ostream &stream();
    // What was gathered since the last reset.
    std::string str() const;
    // Empty again, with the stream's default format.
    void reset();

private:
    std::ostringstream *stream_ = nullptr;  // owned, made on first use
};

extern MessageFormat msgformat;
