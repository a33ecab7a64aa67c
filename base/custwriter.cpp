/*
 * Turns each value given to << into one escaped, padded field and sends it byte by byte to the
 * stream buffer. writeField formats the value into a fresh scratch stream between beginField and
 * endField; endField then adds separator, padding and escapes, and putChar passes on each byte and
 * keeps the position. A record end stays pending in endOfRecord_ until the next field, a close or
 * the file writer's destructor puts out the line feed.
 */
#include "base/custwriter.h"

#include "base/pathname.h"
#include "base/string.h"

namespace {

// The scratch stream's fill: padding is never taken from the scratch text
// (it is added apart), but a placeholder keeps a stray pad recognisable.
const char FILL_PLACEHOLDER = '\x1f';

// Expects a byte as 0 to 255; the callers cast through unsigned char so that bytes from 0x80 up do
// not arrive negative.
bool needsEscape(int c) {
    switch (customCharClass(c)) {
    case CUSTOM_BLANK:
    case CUSTOM_END_OF_LINE:
    case CUSTOM_COMMENT:
    case CUSTOM_SEPARATOR:
    case CUSTOM_ESCAPE:
        return true;
    default:
        return false;
    }
}

template <typename T>
CustomOutput &writeField(CustomOutput &out, T const &value, CustomOutput::FieldKind kind) {
    std::ostringstream &scratch = out.beginField();
    if (!out.good())
        return out;
    scratch << value;
    out.endField(kind);
    return out;
}

template <typename T>
CustomOutput &writeNumber(CustomOutput &out, T value) {
    return writeField(out, value, CustomOutput::NUMBER_FIELD);
}

}  // namespace

CustomOutput::CustomOutput() {
    position_ = CustomPosition(0, 0, 1);
}

CustomOutput::CustomOutput(std::streambuf *sink) {
    rdbuf(sink);
    position_ = CustomPosition(0, 0, 1);
}

CustomOutput::~CustomOutput() = default;

void CustomOutput::endRecord() {
    if (good())
        CustomBase::endRecord();
}

void CustomOutput::nextRecord() {
    // The field number and the base's record state move on only if the line feed was accepted.
    if (putChar('\n') == 0) {
        position_.field = 1;
        CustomBase::nextRecord();
    }
}

std::ostringstream &CustomOutput::beginField() {
    scratch_ = std::make_unique<std::ostringstream>();
    scratch_->flags(flags());
    scratch_->precision(precision());
    scratch_->fill(FILL_PLACEHOLDER);
    scratch_->width(0);  // the writer pads, see endField
    return *scratch_;
}

// Returns 1 when the whole field went out, else 0 with the field number not advanced. With width
// 0, the values 5 and 7 give 5, tab, bar, blank, 7, tab; with width 4 they give three fill
// characters, 5, bar, three fill characters, 7.
int CustomOutput::endField(FieldKind kind) {
    // The pending line feed goes first, because it sets the field number back to 1 and so keeps a
    // bar from opening the new record.
    if (endOfRecord_)
        nextRecord();
    if (!good())
        return 0;
    // The width is read but not reset, so unlike on a standard stream it stays in force for the
    // fields that follow.
    std::streamsize fieldWidth = width();
    if (position_.field > 1) {
        if (putChar('|') < 0)
            return 0;
        if (fieldWidth == 0 && putChar(' ') < 0)
            return 0;
    }
    std::string text = scratch_->str();
    setstate(scratch_->rdstate() & (std::ios::failbit | std::ios::badbit));
    if (!good())
        return 0;

    // Counts bytes before escaping, and a longer text is not cut. The value a, blank, b at width 5
    // gets 2 fill characters and takes 6 bytes with its backslash.
    std::streamsize pad = fieldWidth > static_cast<std::streamsize>(text.size())
                              ? fieldWidth - static_cast<std::streamsize>(text.size())
                              : 0;
    // The padding goes in at this offset of the text. With internal adjustment, -42 at width 6
    // with fill * splits at 1 and becomes -***42; 0x1f at width 8 with fill 0 splits at 2 and
    // becomes 0x00001f. Text fields stay at 0 there.
    size_t padAt = 0;  // right adjustment, the default
    std::ios::fmtflags adjust = flags() & std::ios::adjustfield;
    if (adjust == std::ios::left) {
        padAt = text.size();
    } else if (adjust == std::ios::internal && kind == NUMBER_FIELD) {
        if (!text.empty() && (text[0] == '+' || text[0] == '-'))
            padAt = 1;
        else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
            padAt = 2;
    }
    if (putEscaped(text.data(), padAt) == 0 && putPadding(pad) == 0)
        putEscaped(text.data() + padAt, text.size() - padAt);

    if (!good())
        return 0;
    if (fieldWidth == 0 && putChar('\t') < 0)
        return 0;
    ++position_.field;
    return 1;
}

// Blanks pad as they are (the reader drops them around a field); a fill
// character that would end a field or a record is escaped so that it
// stays padding.
int CustomOutput::putPadding(std::streamsize count) {
    int fillChar = static_cast<unsigned char>(fill());
    bool escape = needsEscape(fillChar) && customCharClass(fillChar) != CUSTOM_BLANK;
    for (std::streamsize i = 0; i < count; ++i) {
        if (escape && putChar('\\') < 0)
            return -1;
        if (putChar(fillChar) < 0)
            return -1;
    }
    return 0;
}

int CustomOutput::putEscaped(char const *text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        int c = static_cast<unsigned char>(text[i]);
        if (needsEscape(c) && putChar('\\') < 0)
            return -1;
        if (putChar(c) < 0)
            return -1;
    }
    return 0;
}

int CustomOutput::putEscaped(char const *text) {
    return putEscaped(text, strlen(text));
}

int CustomOutput::putChar(int c) {
    std::streambuf *sink = rdbuf();
    // sputc returns an accepted byte as an unsigned value, so 0xFF is not taken for eof. The
    // position below moves only for accepted bytes.
    if (sink == nullptr ||
        std::char_traits<char>::eq_int_type(sink->sputc(static_cast<char>(c)),
                                            std::char_traits<char>::eof())) {
        setstate(std::ios::eofbit | std::ios::failbit);
        return -1;
    }
    switch (c) {
    case '\t':
        // Goes to the next multiple of 8: column 5 becomes 8, and column 8 becomes 16.
        position_.column = position_.column + 8 - (position_.column % 8);
        break;
    case '\n':
    case '\f':
        ++position_.line;
        position_.column = 0;
        break;
    default:
        ++position_.column;
        break;
    }
    return 0;
}

CustomOutput &endRecord(CustomOutput &out) {
    out.endRecord();
    return out;
}

CustomOutput &operator<<(CustomOutput &out, String const &value) {
    return writeField(out, static_cast<char const *>(value), CustomOutput::TEXT_FIELD);
}
CustomOutput &operator<<(CustomOutput &out, char value) {
    return writeField(out, value, CustomOutput::TEXT_FIELD);
}
CustomOutput &operator<<(CustomOutput &out, unsigned char value) {
    return writeField(out, static_cast<char>(value), CustomOutput::TEXT_FIELD);
}
CustomOutput &operator<<(CustomOutput &out, short value) { return writeNumber(out, value); }
CustomOutput &operator<<(CustomOutput &out, unsigned short value) { return writeNumber(out, value); }
CustomOutput &operator<<(CustomOutput &out, int value) { return writeNumber(out, value); }
CustomOutput &operator<<(CustomOutput &out, unsigned int value) { return writeNumber(out, value); }
CustomOutput &operator<<(CustomOutput &out, long value) { return writeNumber(out, value); }
CustomOutput &operator<<(CustomOutput &out, unsigned long value) { return writeNumber(out, value); }
CustomOutput &operator<<(CustomOutput &out, float value) { return writeNumber(out, value); }
CustomOutput &operator<<(CustomOutput &out, double value) { return writeNumber(out, value); }

// ---------------------------------------------------------- CustomOutputFile

CustomOutputFile::CustomOutputFile() = default;

CustomOutputFile::CustomOutputFile(PathName const &path, int mode, int protection) {
    open(path, mode, protection);
}

CustomOutputFile::CustomOutputFile(int fd) {
    attach(fd);
}

CustomOutputFile::~CustomOutputFile() {
    // The line feed must go out before the buffer closes, and here rather than in the base
    // destructor, which runs after buffer_ is gone.
    if (endOfRecord_ && good())
        nextRecord();
    buffer_.close();
}

void CustomOutputFile::opened(bool ok) {
    if (!ok) {
        setstate(std::ios::badbit);
        return;
    }
    rdbuf(&buffer_);  // clears the state
    // endField writes a bar only when this is above 1; counting from 0 would leave the second
    // field without one.
    position_.field = 1;
}

// New files get the permissions the process's umask leaves; the protection
// argument is kept for callers and not applied.
void CustomOutputFile::open(PathName const &path, int mode, int /*protection*/) {
    position_ = CustomPosition(0, 0, 0);
    // A record end still pending from an earlier file is dropped here, so close must come first if
    // its line feed is wanted.
    endOfRecord_ = 0;
    std::ios::openmode openMode = static_cast<std::ios::openmode>(mode) | std::ios::out;
    opened(buffer_.open(path.fullPath(), openMode));
}

void CustomOutputFile::attach(int fd) {
    position_ = CustomPosition(0, 0, 0);
    endOfRecord_ = 0;
    opened(buffer_.attach(fd, std::ios::out));
}

void CustomOutputFile::close() {
    if (endOfRecord_ && good())
        nextRecord();
    if (!buffer_.close())
        setstate(std::ios::badbit);
}
