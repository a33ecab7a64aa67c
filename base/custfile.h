#pragma once

#include "base/filebuffer.h"

#include <cstdint>
#include <ios>
#include <iosfwd>
#include <memory>
#include <streambuf>

class String;
class PathName;
class CustomInput;

// Customization files: line-oriented records of fields separated by "|"
// or "!", "#" comments, blanks around fields dropped, a backslash taking
// the next byte literally. The reader below and CustomOutput
// (base/custwriter.h) agree on this syntax byte for byte.

// Where a field starts: lines count from 1, columns from 0 (a tab moves to
// the next multiple of 8), fields of a record from 1.
struct CustomPosition {
    uint32_t line = 0;
    uint32_t column = 0;
    uint32_t field = 0;

    CustomPosition() = default;
    CustomPosition(uint32_t l, uint32_t c, uint32_t f) : line(l), column(c), field(f) {}
};

// "line 3, column 0, field 2"
std::ostream &operator<<(std::ostream &os, CustomPosition const &pos);

// Character classes of the format, shared by reader and writer.
enum CustomCharClass {
    CUSTOM_ORDINARY,
    CUSTOM_BLANK,
    CUSTOM_END_OF_LINE,
    CUSTOM_COMMENT,
    CUSTOM_SEPARATOR,
    CUSTOM_ESCAPE,
    CUSTOM_END_OF_INPUT
};

// Class of c, a byte value 0..255 or -1 for the end of input.
CustomCharClass customCharClass(int c);

// Base of the reader and the writer: stream state and flags of an ios, the
// position reached, and the end-of-record flag.
class CustomBase : public virtual std::ios {
public:
    CustomBase();
    ~CustomBase() override;

    virtual void endRecord();
    virtual void nextRecord();

    CustomPosition const &position() const { return position_; }
    int endOfRecord() const { return endOfRecord_; }

protected:
    CustomPosition position_;
    int endOfRecord_ = 0;
};

// Reads bytes from a stream buffer (not owned), keeps the position of the
// current byte and collects one field at a time in a token buffer that
// starts at CHUNK bytes and doubles when full, so that a field of any
// length costs time in proportion to its length.
class Scanner {
public:
    static const int CHUNK = 512;

    Scanner(CustomPosition *position, std::streambuf *source);
    ~Scanner();
    Scanner(Scanner const &) = delete;
    Scanner &operator=(Scanner const &) = delete;

    int current() const { return current_; }
    void advance();

    // Rewinds the source to its start; 0, or -1 when it cannot seek.
    int start(std::streambuf *source);

    void beginToken();            // back to CHUNK bytes, empty
    void append(int c);
    void setMark() { mark_ = write_ - start_; }
    void backToMark() { write_ = start_ + mark_; }
    char *finishToken();          // NUL-terminates and hands out the text
    size_t tokenLength() const { return static_cast<size_t>(write_ - start_); }

private:
    void reserve(size_t extra);

    int current_ = '\n';
    char *start_ = nullptr;
    char *write_ = nullptr;
    char *end_ = nullptr;
    size_t mark_ = 0;
    CustomPosition *position_;    // borrowed from the parser
    std::streambuf *source_;      // borrowed
};

// Turns the character stream into fields of the current record.
class CustomInputParser {
public:
    enum State {
        IDLE,
        FIELD_START,
        WORD,
        BLANKS,
        ESCAPE,
        SEPARATOR,
        RECORD_END,
        AFTER_RECORD_END,
        END_OF_INPUT
    };

    explicit CustomInputParser(CustomInput *owner);
    virtual ~CustomInputParser();
    CustomInputParser(CustomInputParser const &) = delete;
    CustomInputParser &operator=(CustomInputParser const &) = delete;

    // Skips blanks, empty lines and comments up to the next record; at the
    // end of input sets the eof bit of the owner and stays at end of input.
    virtual void startRecord();

    // The next field of the current record: 0 and the NUL-terminated text
    // (valid until the next call), or -1 at end of input.
    virtual int nextField(char **text);

    // Rewinds the source and starts again; a source that cannot seek leaves
    // the owner failed.
    void reset();

    void enterEndOfInput() { state_ = END_OF_INPUT; }
    State state() const { return state_; }
    CustomPosition const &position() const { return position_; }
    size_t fieldLength() const { return scanner_.tokenLength(); }

private:
    CustomInput *owner_;          // borrowed: the reader this parser serves
    CustomPosition position_;
    Scanner scanner_;
    State state_ = IDLE;
};

// The format flag that lets the current record have empty fields; cleared
// by nextRecord.
extern const std::ios::fmtflags emptyFieldsFlag;

// Reads typed values field by field with operator>>; each record is closed
// with the nextRecord manipulator. Errors raise ERROR 11006 (field, line,
// column) and the message naming the problem on the current handler, fail
// the stream and leave every later read at -1 with its target unchanged.
class CustomInput : public CustomBase {
public:
    CustomInput();
    explicit CustomInput(std::streambuf *source);
    // parser: the caller's (not owned); null makes one of our own.
    CustomInput(std::streambuf *source, CustomInputParser *parser);
    ~CustomInput() override;
    CustomInput(CustomInput const &) = delete;
    CustomInput &operator=(CustomInput const &) = delete;

    void endRecord() override;
    void nextRecord() override;

    void setParser(CustomInputParser *parser);
    CustomInputParser *parser() const { return parser_; }

    // Reads the next field: -1 on failure, else its length (0 for an
    // accepted empty field). The text stays valid until the next read.
    int getField();
    char const *fieldText() const { return fieldText_; }

    // Conversions of the last field read; they fail the stream on error.
    long getLong();
    unsigned long getUnsignedLong();
    double getDouble();
    // Fails the stream unless end is the terminating NUL of the field text.
    void checkEnd(char const *end);
    // Reports an error at offset bytes into the field text.
    void fieldError(size_t offset);

private:
    CustomInputParser *parser_ = nullptr;
    char *fieldText_ = nullptr;   // inside the parser's token buffer
    int parserOwnership_ = 0;     // 0 none, 1 owned, 2 the caller's
};

// A reader over a file it opens (or a descriptor it is given), in text
// mode unless the mode says std::ios::binary. A file that cannot be opened
// and one whose reading fails (a directory, a device fault) both leave the
// bad bit and raise nothing here: errno still names the failure, for the
// caller's Message::systemError().
class CustomInputFile : public CustomInput {
public:
    CustomInputFile();
    explicit CustomInputFile(PathName const &path, int mode = 0, int protection = 0);
    explicit CustomInputFile(int fd);
    ~CustomInputFile() override;

    void open(PathName const &path, int mode = 0, int protection = 0);
    void attach(int fd);
    void close();

private:
    void opened(bool ok);

    CustomFileBuffer buffer_;
};

// Manipulators.
CustomInput &nextRecord(CustomInput &in);
CustomInput &allowEmpty(CustomInput &in);
CustomInput &denyEmpty(CustomInput &in);
inline CustomInput &operator>>(CustomInput &in, CustomInput &(*manip)(CustomInput &)) {
    return manip(in);
}

CustomInput &operator>>(CustomInput &in, String &value);
CustomInput &operator>>(CustomInput &in, char &value);
CustomInput &operator>>(CustomInput &in, unsigned char &value);
CustomInput &operator>>(CustomInput &in, short &value);
CustomInput &operator>>(CustomInput &in, unsigned short &value);
CustomInput &operator>>(CustomInput &in, int &value);
CustomInput &operator>>(CustomInput &in, unsigned int &value);
CustomInput &operator>>(CustomInput &in, long &value);
CustomInput &operator>>(CustomInput &in, unsigned long &value);
CustomInput &operator>>(CustomInput &in, float &value);
CustomInput &operator>>(CustomInput &in, double &value);
