/*
 * Builds numbered or literal messages, fills their placeholders and hands them to the Messenger. A
 * template parses its text into fields sorted by falling index; a value streamed into a message
 * becomes a String that addArg pairs with the lowest fields, and the text is rewritten only when
 * it is next read. The static makers fetch text from a message module or the system and assign it
 * to one of two shared messages. Arguments that need stream formatting are gathered in msgformat
 * first.
 */
#include "base/message.h"

#include "base/messenger.h"
#include "base/msgmodule.h"
#include "base/pathname.h"
#include "base/sockerr.h"
#include "platform/winerr.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

MessageFormat msgformat;

namespace {

// Indexed by severity, so the order must match MessageSeverity.
char const *const SEVERITY_NAMES[] = {"MESSAGE", "WARNING", "ERROR", "SYSERR", "INTERNAL", "FATAL"};

char const NOT_AVAILABLE[] = "(Message not available)";
char const UNDOCUMENTED[] = "Undocumented system error";

// The shared objects below are made on first use and never destroyed, so
// that a message raised from a static destructor still finds them.
MessageTemplate const &notAvailable() {
    static MessageTemplate const *text = new MessageTemplate(NOT_AVAILABLE);
    return *text;
}

Message &sharedMessage() {
    static Message *message = new Message;
    return *message;
}

// Separate from sharedMessage(), so fetching the system error leaves a numbered message that is
// still being filled intact.
Message &sharedSystemError() {
    static Message *message = new Message;
    return *message;
}

// Building a message must not change the error it may be about to report:
// strtol sets errno on overflow, and the first use of a module reads its
// message file, which sets (or clears) all three error values. A caller
// that raises its numbered message before adding Message::systemError()
// would otherwise report the message file's error instead of its own.
class ErrorsKept {
public:
    ErrorsKept() : win32_(win::GetLastError()), sockets_(win::WSAGetLastError()), errno_(errno) {}
    ErrorsKept(ErrorsKept const &) = delete;
    ErrorsKept &operator=(ErrorsKept const &) = delete;
    ~ErrorsKept() {
        win::SetLastError(win32_);
        win::WSASetLastError(sockets_);
        errno = errno_;
    }

private:
    win::DWORD win32_;
    int sockets_;
    int errno_;
};

// Puts the lowest index at the end of the list, where addArg takes fields off. Fields of equal
// index may come in any order, since writeFills sorts by position.
int compareByFallingIndex(MessageField const *a, MessageField const *b) {
    if (a->index() > b->index())
        return -1;
    return a->index() < b->index() ? 1 : 0;
}

}  // namespace

char const *severityName(int severity) {
    if (severity < MESSAGE || severity > FATAL)
        return SEVERITY_NAMES[ERROR];
    return SEVERITY_NAMES[severity];
}

// One pass over the text: "%%" collapses as it is copied, so that a text
// of many placeholders is not shifted once for each.
MessageTemplate::MessageTemplate(char const *text) {
    ErrorsKept errorsKept;
    if (text == nullptr || std::strchr(text, '%') == nullptr) {
        text_ = text != nullptr ? text : "";
        return;
    }
    std::string out;
    out.reserve(std::strlen(text));
    int nextIndex = 1;
    char const *p = text;
    while (char const *percent = std::strchr(p, '%')) {
        out.append(p, size_t(percent - p));
        char const *after = percent + 1;
        if (*after == '%') {
            out += '%';
            p = after + 1;
            continue;
        }
        char *end = nullptr;
        // Base 0 reads "%010" as index 8 and "%0x10" as 16. strtol also skips leading white space,
        // so "% 2" is one placeholder of three characters with index 2.
        long number = std::strtol(after, &end, 0);
        int length = 1;
        int index;
        if (end == after) {
            // Numbered placeholders do not advance this counter: in "%1 % %" the indexes are 1, 1
            // and 2, and the first argument fills two places.
            index = nextIndex++;
        } else {
            length += int(end - after);
            index = int(number);
        }
        // The start is a position in out, which falls behind the source after a "%%": in "50%% of
        // %" the field starts at 7, not 8.
        fields_.append(new MessageField(int(out.size()), length, index));
        out.append(percent, size_t(length));
        p = percent + length;
    }
    out += p;
    text_ = out.c_str();
    fields_.sort(compareByFallingIndex);
}

// text() settles the other template first, so the fields copied below have positions that match
// this text.
MessageTemplate::MessageTemplate(MessageTemplate const &other) : text_(other.text()) {
    copyFields(other);
}

MessageTemplate &MessageTemplate::operator=(MessageTemplate const &other) {
    if (this != &other) {
        text_ = other.text();
        fields_.destroyAll();
        // Fills still waiting refer to positions in the old text and would otherwise be spliced
        // into the new one.
        fills_.clear();
        copyFields(other);
    }
    return *this;
}

MessageTemplate::~MessageTemplate() { fields_.destroyAll(); }

void MessageTemplate::copyFields(MessageTemplate const &other) {
    CList<MessageField> const &fields = other.fields();
    for (unsigned int i = 0; i < fields.count(); ++i)
        fields_.append(new MessageField(*fields.at(int(i))));
}

void MessageTemplate::addArg(String const &arg) {
    if (fields_.count() == 0)
        return;
    // Uses fields_ directly, because fields() would write the text out after each argument. Until
    // that happens, the noted starts and those of the fields left all refer to the same unchanged
    // text_.
    int k = fields_.last()->index();
    while (fields_.count() > 0 && fields_.last()->index() == k) {
        MessageField *field = fields_.last();
        fills_.push_back(Fill{field->start(), field->length(), arg});
        fields_.destroyLast();
    }
}

// Copies the stretches between placeholders and the arguments alternately into a new string. With
// "% of %" and the arguments 3 and 10, the starts are 0 and 5 and the length goes from 6 to 7: "3
// of 10". Const readers get here, so the members it changes are mutable.
void MessageTemplate::writeFills() const {
    std::sort(fills_.begin(), fills_.end(),
              [](Fill const &a, Fill const &b) { return a.start < b.start; });
    unsigned int length = text_.length();
    for (Fill const &fill : fills_)
        length = length - unsigned(fill.length) + fill.arg.length();
    String out(' ', length);
    char *w = out.uniqueChars();
    char const *chars = text_.chars();
    int copied = 0;
    for (Fill const &fill : fills_) {
        std::memcpy(w, chars + copied, size_t(fill.start - copied));
        w += fill.start - copied;
        std::memcpy(w, fill.arg.chars(), fill.arg.length());
        w += fill.arg.length();
        copied = fill.start + fill.length;
    }
    std::memcpy(w, chars + copied, text_.length() - unsigned(copied));

    // Each field left moves by what the fills before it added or took away.
    std::vector<MessageField *> left;
    left.reserve(fields_.count());
    for (unsigned int i = 0; i < fields_.count(); ++i)
        left.push_back(fields_.at(int(i)));
    // Sorted in a separate list of pointers, so that fields_ itself keeps its falling index order.
    std::sort(left.begin(), left.end(),
              [](MessageField const *a, MessageField const *b) { return a->start() < b->start(); });
    size_t next = 0;
    int delta = 0;
    // Fields and fills are both in text order, so one walk over the two is enough and delta
    // carries over. In "% and %" with "alpha" filled in, the second field moves from 6 by 5 - 1 to
    // 10.
    for (MessageField *field : left) {
        while (next < fills_.size() && fills_[next].start < field->start()) {
            delta += int(fills_[next].arg.length()) - fills_[next].length;
            ++next;
        }
        field->setStart(field->start() + delta);
    }
    text_ = out;
    fills_.clear();
}

Message::Message() : severity_(MESSAGE), number_(0), text_("-- NONE --"), shareCount_(0) {}

Message::Message(int severity, int number)
    : severity_(severity), number_(number), text_(notAvailable()), shareCount_(0) {
    // Declared before the lookup, so that its destructor restores the error values after it.
    // Number 12034 is looked up as text 34 of module 12; when either step finds nothing, text_
    // keeps its initial value.
    ErrorsKept errorsKept;
    MessageModule *module = MessageModule::find(number / 1000);
    MessageTemplate const *text = module ? module->lookup(number % 1000) : nullptr;
    if (text)
        text_ = *text;
}

Message::Message(int severity, char const *text)
    : severity_(severity), number_(0), text_(text), shareCount_(0) {}

Message::Message(int severity, int number, MessageTemplate const &text)
    : severity_(severity), number_(number), text_(text), shareCount_(0) {}

Message::Message(Message const &other)
    : severity_(other.severity_), number_(other.number_), text_(other.text_), shareCount_(0) {}

Message &Message::operator=(Message const &other) {
    severity_ = other.severity_;
    number_ = other.number_;
    text_ = other.text_;
    return *this;
}

Message::~Message() = default;

Message *Message::clone() const { return new Message(*this); }

namespace {
template <class T>
String formatted(char const *format, T value) {
    // A 64-bit long takes at most 20 characters with its sign, so 32 bytes hold any value passed
    // here.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return String(buffer);
}
}  // namespace

Message &Message::operator<<(int value) {
    text_.addArg(formatted("%d", value));
    return *this;
}

Message &Message::operator<<(unsigned int value) {
    text_.addArg(formatted("%u", value));
    return *this;
}

Message &Message::operator<<(short value) { return *this << int(value); }

Message &Message::operator<<(unsigned short value) { return *this << unsigned(value); }

Message &Message::operator<<(long value) {
    text_.addArg(formatted("%ld", value));
    return *this;
}

Message &Message::operator<<(unsigned long value) {
    text_.addArg(formatted("%lu", value));
    return *this;
}

Message &Message::operator<<(char value) {
    char text[2] = {value, '\0'};
    text_.addArg(String(text));
    return *this;
}

Message &Message::operator<<(char const *text) {
    text_.addArg(String(text));
    return *this;
}

Message &Message::operator<<(String const &text) {
    text_.addArg(text);
    return *this;
}

Message &Message::operator<<(PathName const &path) {
    text_.addArg(String(path.fullPath()));
    return *this;
}

Message &Message::operator<<(MessageFormat &format) {
    text_.addArg(String(format.str().c_str()));
    format.reset();
    return *this;
}

Message &Message::operator<<(std::ostringstream &stream) {
    text_.addArg(String(stream.str().c_str()));
    // The text, the error state and the format are reset separately: copyfmt takes over flags,
    // precision, fill and locale from a new stream, but leaves the buffer and the error state
    // alone.
    stream.str("");
    stream.clear();
    std::ostringstream fresh;
    stream.copyfmt(fresh);
    return *this;
}

void Message::report() const { Messenger::dispatch(*this); }

Message &Message::message(int number) { return sharedMessage() = Message(MESSAGE, number); }

Message &Message::warning(int number) { return sharedMessage() = Message(WARNING, number); }

Message &Message::error(int number) { return sharedMessage() = Message(ERROR, number); }

Message &Message::fatal(int number) { return sharedMessage() = Message(FATAL, number); }

Message &Message::systemError() {
    // Sources are tried in turn: the Sockets value counts only when the Win32 value is 0, and
    // errno only when both are 0.
    int code = int(win::GetLastError());
    char const *text = nullptr;
    if (code == 0)
        code = win::WSAGetLastError();
    if (code == 0 && errno != 0) {
        code = errno;
        text = std::strerror(code);
        if (text && !*text)
            text = nullptr;
    }
    if (code == 0) {
        text = UNDOCUMENTED;
    } else if (!text) {
        text = socketErrorText(code);
        if (!text)
            text = win::systemMessageText(win::DWORD(code));
        if (!text)
            text = UNDOCUMENTED;
    }
    // The text is parsed as a template, so a system text containing "%1" has a placeholder that
    // the next << fills.
    return sharedSystemError() = Message(SYSERR, code, MessageTemplate(text));
}

// ------------------------------------------------------------- MessageFormat

MessageFormat::~MessageFormat() {
    delete stream_;
    stream_ = nullptr;  // a message built at exit makes a fresh one
}

std::ostream &MessageFormat::stream() {
    if (stream_ == nullptr)
        stream_ = new std::ostringstream;
    return *stream_;
}

MessageFormat &MessageFormat::operator<<(int value) {
    stream() << value;
    return *this;
}

MessageFormat &MessageFormat::operator<<(unsigned int value) {
    stream() << value;
    return *this;
}

MessageFormat &MessageFormat::operator<<(long value) {
    stream() << value;
    return *this;
}

MessageFormat &MessageFormat::operator<<(unsigned long value) {
    stream() << value;
    return *this;
}

MessageFormat &MessageFormat::operator<<(double value) {
    stream() << value;
    return *this;
}

MessageFormat &MessageFormat::operator<<(char value) {
    stream() << value;
    return *this;
}

MessageFormat &MessageFormat::operator<<(char const *text) {
    // Streaming a null character pointer is undefined, so null adds nothing.
    stream() << (text != nullptr ? text : "");
    return *this;
}

MessageFormat &MessageFormat::operator<<(String const &text) {
    stream() << text.chars();
    return *this;
}

MessageFormat &MessageFormat::operator<<(std::ios_base &(*manipulator)(std::ios_base &)) {
    stream() << manipulator;
    return *this;
}

// std::endl is a function template, from which the general overload in the header cannot deduce T;
// this signature selects the right instance.
MessageFormat &MessageFormat::operator<<(std::ostream &(*manipulator)(std::ostream &)) {
    stream() << manipulator;
    return *this;
}

std::string MessageFormat::str() const {
    // Looks at stream_ rather than calling stream(), so asking an unused formatter for its text
    // creates no stream.
    return stream_ != nullptr ? stream_->str() : std::string();
}

void MessageFormat::reset() {
    // Deleting the stream drops the text and the format settings together; stream() makes a new
    // one with defaults on the next use.
    delete stream_;
    stream_ = nullptr;
}
