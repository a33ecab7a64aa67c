/*
 * Reads records of separated fields from a stream buffer and converts them to typed values. A
 * typed operator>> calls getField, which has the parser's nextField collect one field byte by byte
 * through the Scanner; the conversions then work on that text inside the Scanner's token buffer,
 * and storeField assigns the target if the stream is still good. Failures are kept in two places,
 * the stream's state bits and the parser's END_OF_INPUT state, so that later reads fail too. A
 * record has to be read to its last field before nextRecord moves on to the next one.
 */
#include "base/custfile.h"

#include "base/checkedalloc.h"
#include "base/exchandler.h"
#include "base/msgids.h"
#include "base/pathname.h"
#include "base/string.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>

namespace {

// Filled in at compile time, one entry for each 7-bit character. Characters not named in the
// constructor, '\r' and '\f' among them, stay ordinary and become field text.
struct ClassTable {
    CustomCharClass entry[128];
    constexpr ClassTable() : entry() {
        for (int c = 0; c < 128; ++c)
            entry[c] = CUSTOM_ORDINARY;
        entry[int(' ')] = CUSTOM_BLANK;
        entry[int('\t')] = CUSTOM_BLANK;
        entry[int('\n')] = CUSTOM_END_OF_LINE;
        entry[int('\v')] = CUSTOM_END_OF_LINE;
        entry[int('#')] = CUSTOM_COMMENT;
        entry[int('!')] = CUSTOM_SEPARATOR;
        entry[int('|')] = CUSTOM_SEPARATOR;
        entry[int('\\')] = CUSTOM_ESCAPE;
    }
};

constexpr ClassTable CLASS_TABLE;

// The lowest format bit the stream library leaves unused.
constexpr std::ios::fmtflags freeFormatFlag() {
    using F = std::ios;
    unsigned long used = static_cast<unsigned long>(
        F::boolalpha | F::dec | F::fixed | F::hex | F::internal | F::left | F::oct |
        F::right | F::scientific | F::showbase | F::showpoint | F::showpos | F::skipws |
        F::unitbuf | F::uppercase | F::adjustfield | F::basefield | F::floatfield);
    // Finds the first power of two above the whole mask, which is the bit after the highest one in
    // use; a gap lower down is passed over. If the highest used bit is 0x4000, the result is
    // 0x8000.
    for (int bit = 0; bit < 31; ++bit) {
        unsigned long v = 1ul << bit;
        if (v > used)
            return static_cast<std::ios::fmtflags>(v);
    }
    return static_cast<std::ios::fmtflags>(0x10000);
}

// Goes out before the message that names the problem, so the handler receives the place first and
// the reason second.
void raisePosition(CustomPosition const &pos) {
    ExceptionHandler::instance()->raise(ERROR, CUST_MSG_POSITION)
        << pos.field << pos.line << pos.column;
}

void raise(int number) {
    ExceptionHandler::instance()->raise(ERROR, number);
}

}  // namespace

const std::ios::fmtflags emptyFieldsFlag = freeFormatFlag();

// Takes a byte as an unsigned value: a plain signed char above 127 would arrive negative and be
// taken for the end of input. Bytes from 128 up are ordinary, so UTF-8 text passes through
// unchanged.
CustomCharClass customCharClass(int c) {
    if (c < 0)
        return CUSTOM_END_OF_INPUT;
    if (c >= 128)
        return CUSTOM_ORDINARY;
    return CLASS_TABLE.entry[c];
}

namespace {

// Collects the run of bytes of class `run` that starts with a byte of class
// `cls`, and answers the class of the byte after it.
CustomCharClass takeRun(Scanner &scanner, CustomCharClass cls, CustomCharClass run) {
    // The loop ends at the end of input because that has a class of its own, different from the
    // two runs asked for here, ordinary bytes and blanks.
    while (cls == run) {
        scanner.append(scanner.current());
        scanner.advance();
        cls = customCharClass(scanner.current());
    }
    return cls;
}

}  // namespace

std::ostream &operator<<(std::ostream &os, CustomPosition const &pos) {
    return os << "line " << pos.line << ", column " << pos.column << ", field " << pos.field;
}

// ---------------------------------------------------------------- CustomBase

// No base flag at first: numbers are read as strtol's base 0 reads them
// (0x hexadecimal, leading 0 octal), and written in decimal.
CustomBase::CustomBase() {
    // A std::ios built by its default constructor must not be used before init. With a null buffer
    // init sets the bad bit, which stays until rdbuf installs a source, and it sets the dec flag,
    // which the next line removes.
    init(nullptr);
    unsetf(std::ios::basefield);
}

CustomBase::~CustomBase() = default;

void CustomBase::endRecord() {
    endOfRecord_ = 1;
}

void CustomBase::nextRecord() {
    endOfRecord_ = 0;
}

// ------------------------------------------------------------------- Scanner

Scanner::Scanner(CustomPosition *position, std::streambuf *source)
    : position_(position), source_(source) {
    start_ = static_cast<char *>(checkedMalloc(CHUNK));
    write_ = start_;
    end_ = start_ + CHUNK;
}

Scanner::~Scanner() {
    free(start_);
}

void Scanner::advance() {
    switch (current_) {
    case '\t':
        // From column 3 this gives 3 + 8 - 3 = 8; from column 8 it gives 16, so a tab moves at
        // least one column.
        position_->column = position_->column + 8 - (position_->column % 8);
        break;
    case '\n':
    case '\f':
        ++position_->line;
        position_->column = 0;
        break;
    default:
        ++position_->column;
        break;
    }
    int c = source_ != nullptr ? source_->sbumpc() : std::char_traits<char>::eof();
    // Through unsigned char, so that the byte 0xFF becomes 255 and stays distinct from the -1 that
    // marks the end.
    current_ = c == std::char_traits<char>::eof() ? -1 : static_cast<unsigned char>(c);
}

int Scanner::start(std::streambuf *source) {
    source_ = source;
    // The same made-up line end as in a new Scanner. Its class makes startRecord skip it, and
    // skipping it fetches the first byte; the caller must have set the position back to zero
    // beforehand.
    current_ = '\n';
    if (source_ == nullptr)
        return -1;
    if (source_->pubseekpos(0, std::ios::in) == std::streampos(std::streamoff(-1)))
        return -1;
    return 0;
}

void Scanner::beginToken() {
    // Gives back the storage of a long field. The previous field's text is lost here, by
    // reallocation or by being overwritten.
    if (end_ - start_ != CHUNK) {
        start_ = static_cast<char *>(checkedRealloc(start_, CHUNK));
        end_ = start_ + CHUNK;
    }
    write_ = start_;
    mark_ = 0;
}

// Doubling keeps the copies of a long field to about its length in all.
void Scanner::reserve(size_t extra) {
    if (static_cast<size_t>(end_ - write_) >= extra)
        return;
    // Kept as a length, since reallocation may move the buffer and leave write_ pointing into the
    // old one.
    size_t used = tokenLength();
    size_t needed = used + extra;
    if (needed > UINT_MAX) {  // a field of 4 GB is not a field
        outOfMemory();
        abort();
    }
    // A full buffer of 512 that needs one more byte goes to 1024. The cap below keeps the size
    // within the unsigned int that checkedRealloc takes, and needed has already been tested
    // against the same limit.
    size_t size = static_cast<size_t>(end_ - start_) * 2;
    if (size < needed)
        size = needed;
    if (size > UINT_MAX)
        size = UINT_MAX;
    start_ = static_cast<char *>(checkedRealloc(start_, static_cast<unsigned int>(size)));
    write_ = start_ + used;
    end_ = start_ + size;
}

void Scanner::append(int c) {
    reserve(1);
    *write_++ = static_cast<char>(c);
}

char *Scanner::finishToken() {
    // Room for the NUL may move the buffer, so start_ is read afterwards. write_ stays on the NUL,
    // which keeps it out of tokenLength.
    reserve(1);
    *write_ = '\0';
    return start_;
}

// --------------------------------------------------------- CustomInputParser

CustomInputParser::CustomInputParser(CustomInput *owner)
    : owner_(owner), scanner_(&position_, owner != nullptr ? owner->rdbuf() : nullptr) {}

CustomInputParser::~CustomInputParser() = default;

void CustomInputParser::startRecord() {
    // Repeats because a comment may be followed by more empty lines and comments. Within a
    // comment, separators and backslashes have no meaning; the line end that stops it is skipped
    // on the next pass.
    for (;;) {
        CustomCharClass cls = customCharClass(scanner_.current());
        while (cls == CUSTOM_BLANK || cls == CUSTOM_END_OF_LINE) {
            scanner_.advance();
            cls = customCharClass(scanner_.current());
        }
        if (cls != CUSTOM_COMMENT)
            break;
        do {
            scanner_.advance();
            cls = customCharClass(scanner_.current());
        } while (cls != CUSTOM_END_OF_LINE && cls != CUSTOM_END_OF_INPUT);
    }
    // The eof bit is set here, when no further record is found, and not while a field is read. The
    // last field of a file without a final newline therefore still leaves the stream good.
    if (scanner_.current() < 0) {
        if (owner_ != nullptr)
            owner_->setstate(std::ios::eofbit);
        state_ = END_OF_INPUT;
        position_.field = 0;
    } else {
        state_ = FIELD_START;
        position_.field = 1;
    }
}

// Each pass handles one state and returns once a separator or the record's end has been dealt
// with. For "ab cd |x", WORD takes "ab", BLANKS adds the blank, WORD adds "cd"; the second BLANKS
// takes a blank and drops it again on seeing the separator, SEPARATOR steps over it, and "ab cd"
// is returned with x as the current byte.
int CustomInputParser::nextField(char **text) {
    scanner_.beginToken();
    for (;;) {
        CustomCharClass cls = customCharClass(scanner_.current());
        switch (state_) {
        // Reading beyond the last field gives empty text without moving on. getField reports that
        // as an empty field, or accepts it when empty fields are allowed, so missing trailing
        // fields then read as empty.
        case IDLE:
        case AFTER_RECORD_END:
            *text = scanner_.finishToken();
            return 0;

        case END_OF_INPUT:
            if (owner_ != nullptr)
                owner_->setstate(std::ios::failbit);
            return -1;

        case FIELD_START:
        case WORD:
            // FIELD_START looks at the byte without taking it and lets the switch choose the
            // state; WORD first collects the run, so the class tested is that of the byte after
            // it.
            if (state_ == WORD)
                cls = takeRun(scanner_, cls, CUSTOM_ORDINARY);
            switch (cls) {
            case CUSTOM_END_OF_INPUT:
            case CUSTOM_END_OF_LINE:
            case CUSTOM_COMMENT: state_ = RECORD_END; break;
            case CUSTOM_SEPARATOR: state_ = SEPARATOR; break;
            case CUSTOM_ESCAPE: state_ = ESCAPE; break;
            case CUSTOM_BLANK: state_ = BLANKS; break;
            case CUSTOM_ORDINARY: state_ = WORD; break;
            }
            break;

        case BLANKS:
            // Whether these blanks belong to the field depends on what follows. They are collected
            // after a mark and cut off again if the field ends here, but kept before more text or
            // an escape.
            scanner_.setMark();
            cls = takeRun(scanner_, cls, CUSTOM_BLANK);
            switch (cls) {
            case CUSTOM_END_OF_INPUT:
            case CUSTOM_END_OF_LINE:
            case CUSTOM_COMMENT:
                scanner_.backToMark();
                state_ = RECORD_END;
                break;
            case CUSTOM_SEPARATOR:
                scanner_.backToMark();
                state_ = SEPARATOR;
                break;
            case CUSTOM_ESCAPE: state_ = ESCAPE; break;
            case CUSTOM_BLANK:
            case CUSTOM_ORDINARY: state_ = WORD; break;
            }
            break;

        case ESCAPE:
            scanner_.advance();
            if (scanner_.current() < 0) {
                // A backslash as the last byte escapes nothing: it is
                // dropped and the field ends with the input.
                state_ = RECORD_END;
                break;
            }
            // Taken whatever its class, so an escaped newline becomes part of the text and the
            // field continues on the next line. An escaped blank at the end of a field survives
            // too, since a later mark lies behind it.
            scanner_.append(scanner_.current());
            scanner_.advance();
            state_ = WORD;
            break;

        case SEPARATOR:
            scanner_.advance();
            ++position_.field;
            // Blanks before the next field are dropped now, so that position() already names that
            // field's first byte when getField copies it.
            while (customCharClass(scanner_.current()) == CUSTOM_BLANK)
                scanner_.advance();
            state_ = FIELD_START;
            *text = scanner_.finishToken();
            return 0;

        case RECORD_END:
            // nextRecord insists on this flag. The line end or comment sign itself is left as the
            // current byte for startRecord to skip.
            if (owner_ != nullptr && !owner_->endOfRecord())
                owner_->endRecord();
            ++position_.field;
            state_ = AFTER_RECORD_END;
            *text = scanner_.finishToken();
            return 0;
        }
    }
}

void CustomInputParser::reset() {
    position_ = CustomPosition();
    if (scanner_.start(owner_ != nullptr ? owner_->rdbuf() : nullptr) < 0) {
        if (owner_ != nullptr)
            owner_->setstate(std::ios::failbit);
        state_ = END_OF_INPUT;
        return;
    }
    startRecord();
}

// --------------------------------------------------------------- CustomInput

CustomInput::CustomInput() = default;

CustomInput::CustomInput(std::streambuf *source) {
    // The source has to be in place before setParser, which builds the parser on rdbuf() and at
    // once reads up to the first record. An empty source thus sets the eof bit during
    // construction. Installing the buffer also clears the bad bit left by CustomBase.
    rdbuf(source);
    setParser(nullptr);
}

CustomInput::CustomInput(std::streambuf *source, CustomInputParser *parser) {
    rdbuf(source);
    setParser(parser);
}

CustomInput::~CustomInput() {
    if (parserOwnership_ == 1)
        delete parser_;
}

void CustomInput::endRecord() {
    CustomBase::endRecord();
}

void CustomInput::setParser(CustomInputParser *parser) {
    // Null keeps a parser that is already there and makes one only when there is none. Either way
    // startRecord runs at the end and reads on to the next record.
    if (parser == nullptr) {
        if (parser_ == nullptr) {
            parser_ = new CustomInputParser(this);
            parserOwnership_ = 1;
        }
    } else {
        // The comparison keeps a parser that is passed back in from being deleted just before its
        // use; from then on it counts as the caller's.
        if (parserOwnership_ == 1 && parser_ != parser)
            delete parser_;
        parser_ = parser;
        parserOwnership_ = 2;
    }
    parser_->startRecord();
}

int CustomInput::getField() {
    if (!good() || parser_ == nullptr) {
        if (parser_ != nullptr)
            parser_->enterEndOfInput();
        setstate(std::ios::failbit);
        return -1;
    }
    // Copied before the field is read, because nextField moves the parser's position on to the
    // following field while errors must name the start of this one.
    position_ = parser_->position();
    char *text = nullptr;
    // A source that failed while the field was being collected has cut it
    // short: no part of it is handed out.
    if (parser_->nextField(&text) < 0 || bad()) {
        parser_->enterEndOfInput();
        setstate(std::ios::failbit);
        return -1;
    }
    fieldText_ = text;
    size_t length = parser_->fieldLength();
    // Separate from a failed read: the field exists but has no text. With the flag set, 0 is
    // returned and the typed readers leave their target unchanged.
    if (length == 0 && !(flags() & emptyFieldsFlag)) {
        raisePosition(position_);
        raise(CUST_MSG_EMPTY_FIELD);
        parser_->enterEndOfInput();
        setstate(std::ios::failbit);
        return -1;
    }
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

void CustomInput::nextRecord() {
    if (!good() || parser_ == nullptr)
        return;
    position_ = parser_->position();
    // A record "a|b" needs two reads before this call; after one, the flag is still clear and the
    // stream fails instead of silently dropping b.
    if (!endOfRecord_) {
        raisePosition(position_);
        raise(CUST_MSG_UNREAD_FIELDS);
        parser_->enterEndOfInput();
        setstate(std::ios::failbit);
        return;
    }
    CustomBase::nextRecord();
    // Permission for empty fields lasts one record and has to be given again for the next.
    unsetf(emptyFieldsFlag);
    parser_->startRecord();
}

void CustomInput::fieldError(size_t offset) {
    // For "12x" starting at column 4, the conversion stops at offset 2 and the error is placed at
    // column 6. This changes the reader's copy of the position, not the parser's.
    position_.column += static_cast<uint32_t>(offset);
    raisePosition(position_);
    if (parser_ != nullptr)
        parser_->enterEndOfInput();
    setstate(std::ios::failbit);
}

void CustomInput::checkEnd(char const *end) {
    if (*end != '\0')
        fieldError(static_cast<size_t>(end - fieldText_));
}

namespace {

// The end of every number conversion: a field without digits, one with
// characters after the number, and one out of range are all field errors.
void finishNumber(CustomInput &in, char const *end, bool overflow) {
    // The strto functions set end to the start of the text when they find no number. Without this
    // case an empty text would pass checkEnd, as its first byte is the NUL.
    if (end == in.fieldText())
        in.fieldError(0);
    else
        in.checkEnd(end);
    if (in.good() && overflow)
        in.fieldError(0);
}

int numberBase(std::ios::fmtflags flags) {
    // No base flag, or more than one at once, falls to 0 and lets the prefix decide: "0x1F" is 31,
    // "010" is 8.
    switch (flags & std::ios::basefield) {
    case std::ios::oct: return 8;
    case std::ios::dec: return 10;
    case std::ios::hex: return 16;
    default: return 0;
    }
}

}  // namespace

// strtol clamps a value outside long's range without a word; here that is a
// field error like any other bad number, not a silently different value.
long CustomInput::getLong() {
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would be
    // taken for this field's. The result is saved before finishNumber, whose error reporting could
    // change errno.
    errno = 0;
    long value = strtol(fieldText_, &end, numberBase(flags()));
    bool overflow = errno == ERANGE;
    finishNumber(*this, end, overflow);
    return value;
}

// strtoul would take "-5" for a huge positive value; a minus sign (after
// any white space strtoul would skip) is an error at its own column. The
// full unsigned range is read, not only the part that fits a long.
unsigned long CustomInput::getUnsignedLong() {
    char const *p = fieldText_;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p == '-') {
        fieldError(static_cast<size_t>(p - fieldText_));
        return 0;
    }
    char *end = nullptr;
    errno = 0;
    unsigned long value = strtoul(fieldText_, &end, numberBase(flags()));
    bool overflow = errno == ERANGE;
    finishNumber(*this, end, overflow);
    return value;
}

double CustomInput::getDouble() {
    char *end = nullptr;
    errno = 0;
    double value = strtod(fieldText_, &end);
    // ERANGE may also mean a value too close to zero; that one is accepted as strtod returns it.
    // Only overflow, which gives plus or minus HUGE_VAL, is an error.
    bool overflow = errno == ERANGE && std::fabs(value) == HUGE_VAL;
    finishNumber(*this, end, overflow);
    return value;
}

// ---------------------------------------------------------- typed readers

namespace {

// The end of every typed read: a field that failed is reported with the
// message of its kind and leaves the value as it was.
template <typename T, typename V>
CustomInput &storeField(CustomInput &in, T &value, V const &read, int message) {
    if (!in.good()) {
        raise(message);
        return in;
    }
    value = static_cast<T>(read);
    return in;
}

template <typename T>
CustomInput &readSigned(CustomInput &in, T &value) {
    if (in.getField() <= 0)
        return in;
    long v = in.getLong();
    // The value is compared as a long, before it is narrowed: 40000 read into a short exceeds
    // 32767, so the field is reported and the short keeps its old value. For T = long the test
    // cannot succeed, and getLong's own overflow check does the work.
    if (in.good() && (v < static_cast<long>(std::numeric_limits<T>::min()) ||
                      v > static_cast<long>(std::numeric_limits<T>::max())))
        in.fieldError(0);
    return storeField(in, value, v, CUST_MSG_BAD_NUMBER);
}

template <typename T>
CustomInput &readUnsigned(CustomInput &in, T &value) {
    if (in.getField() <= 0)
        return in;
    unsigned long v = in.getUnsignedLong();
    // 70000 read into an unsigned short exceeds 65535 and fails here instead of wrapping to 4464.
    if (in.good() && v > static_cast<unsigned long>(std::numeric_limits<T>::max()))
        in.fieldError(0);
    return storeField(in, value, v, CUST_MSG_BAD_UNSIGNED);
}

template <typename T>
CustomInput &readChar(CustomInput &in, T &value) {
    int length = in.getField();
    if (length <= 0)
        return in;
    // Length counts bytes, so a character that takes two bytes in UTF-8 is refused. A digit is
    // stored as its character: "7" gives '7', not the number 7.
    if (length > 1)
        in.fieldError(1);
    return storeField(in, value, in.fieldText()[0], CUST_MSG_BAD_CHAR);
}

}  // namespace

// A non-zero stream width is the longest text the field may hold; the
// first character beyond it is reported. The width holds for one field.
CustomInput &operator>>(CustomInput &in, String &value) {
    int length = in.getField();
    std::streamsize width = in.width();
    // Cleared before the length is looked at, so that a failed or empty field does not pass its
    // limit on to the next read.
    in.width(0);
    if (length <= 0)
        return in;
    if (width > 0 && length > width)
        in.fieldError(static_cast<size_t>(width));
    return storeField(in, value, in.fieldText(), CUST_MSG_BAD_STRING);
}

CustomInput &operator>>(CustomInput &in, char &value) { return readChar(in, value); }
CustomInput &operator>>(CustomInput &in, unsigned char &value) { return readChar(in, value); }
CustomInput &operator>>(CustomInput &in, short &value) { return readSigned(in, value); }
CustomInput &operator>>(CustomInput &in, int &value) { return readSigned(in, value); }
CustomInput &operator>>(CustomInput &in, long &value) { return readSigned(in, value); }
CustomInput &operator>>(CustomInput &in, unsigned short &value) { return readUnsigned(in, value); }
CustomInput &operator>>(CustomInput &in, unsigned int &value) { return readUnsigned(in, value); }
CustomInput &operator>>(CustomInput &in, unsigned long &value) { return readUnsigned(in, value); }

CustomInput &operator>>(CustomInput &in, double &value) {
    if (in.getField() <= 0)
        return in;
    double v = in.getDouble();
    return storeField(in, value, v, CUST_MSG_BAD_NUMBER);
}

CustomInput &operator>>(CustomInput &in, float &value) {
    if (in.getField() <= 0)
        return in;
    double v = in.getDouble();
    // 1e39 fits a double but not a float, and is refused before the cast. An infinity written out
    // in the file is not finite and is let through.
    if (in.good() && std::isfinite(v) && std::fabs(v) > FLT_MAX)
        in.fieldError(0);
    return storeField(in, value, v, CUST_MSG_BAD_NUMBER);
}

CustomInput &nextRecord(CustomInput &in) {
    in.nextRecord();
    return in;
}

// Comes before the fields it is meant for, since getField looks at the flag as each field is read.
CustomInput &allowEmpty(CustomInput &in) {
    in.setf(emptyFieldsFlag);
    return in;
}

CustomInput &denyEmpty(CustomInput &in) {
    in.unsetf(emptyFieldsFlag);
    return in;
}

// ----------------------------------------------------------- CustomInputFile

CustomInputFile::CustomInputFile() {
    buffer_.watchedBy(this);
}

CustomInputFile::CustomInputFile(PathName const &path, int mode, int protection) {
    buffer_.watchedBy(this);
    // The CustomInput base is built without a source, because buffer_ does not exist until the
    // base is complete; open connects the two through opened.
    open(path, mode, protection);
}

CustomInputFile::CustomInputFile(int fd) {
    buffer_.watchedBy(this);
    attach(fd);
}

// buffer_ is destroyed before the CustomInput base deletes its parser, so a parser's destructor
// must not touch the source.
CustomInputFile::~CustomInputFile() = default;

void CustomInputFile::opened(bool ok) {
    if (!ok) {
        setstate(std::ios::badbit);
        return;
    }
    // Must come before the parser is made or reset, as both take their source from rdbuf(). The
    // cleared state lets a reader that failed on one file be used for another.
    rdbuf(&buffer_);  // clears the state
    endOfRecord_ = 0;  // a record of the previous file is not this one's
    // The first file gets a new parser, which reads from where the source stands. For later ones
    // the existing parser is reset, which rewinds and so needs a source that can seek.
    if (parser() == nullptr)
        setParser(nullptr);
    else
        parser()->reset();
}

// The protection applies to files the stream creates; a reader creates
// none, so it is accepted and not used.
void CustomInputFile::open(PathName const &path, int mode, int /*protection*/) {
    // Reading is added whatever the caller passes, so the default mode of 0 opens the file for
    // input.
    std::ios::openmode openMode = static_cast<std::ios::openmode>(mode) | std::ios::in;
    opened(buffer_.open(path.fullPath(), openMode));
}

void CustomInputFile::attach(int fd) {
    opened(buffer_.attach(fd, std::ios::in));
}

void CustomInputFile::close() {
    if (!buffer_.close())
        setstate(std::ios::badbit);
}
