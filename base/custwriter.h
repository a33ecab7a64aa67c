#pragma once

#include "base/custfile.h"
#include "base/filebuffer.h"

#include <memory>
#include <sstream>
#include <string>

class String;
class PathName;

// Writes values as fields of a customization file, one field per <<, so
// that CustomInput reads the same values back field by field. Each value
// is formatted with the writer's own flags, width and precision, special
// bytes are escaped, fields are joined with "|", and a record ends with the
// endRecord manipulator, whose line feed is written only when the next
// field comes or the file is closed. Failures set the stream state only;
// no messages are raised.
//
// With width 0 every field is followed by a tab and every field but the
// first is preceded by "| "; with a non-zero width the field is padded to
// it with the fill character instead. Padding is added apart from the
// value, so every byte of the value (0x1F included) reads back as written.
class CustomOutput : public CustomBase {
public:
    CustomOutput();
    explicit CustomOutput(std::streambuf *sink);
    ~CustomOutput() override;
    CustomOutput(CustomOutput const &) = delete;
    CustomOutput &operator=(CustomOutput const &) = delete;

    // Requests the end of the record (when the stream is good).
    void endRecord() override;
    // Writes the line feed; on success the next field is 1 again.
    void nextRecord() override;

    // The steps of one field: a fresh scratch stream with the writer's
    // settings, then the formatted value written out. kind tells where
    // internal adjustment pads.
    enum FieldKind { TEXT_FIELD, NUMBER_FIELD };
    std::ostringstream &beginField();
    int endField(FieldKind kind);

    // Writes text with a backslash before every blank, end of line, "#",
    // separator and backslash; stops at the first refused byte.
    int putEscaped(char const *text, size_t length);
    int putEscaped(char const *text);
    // One raw byte; keeps the position as the reader counts it. A refused
    // byte adds the eof and fail bits.
    int putChar(int c);

private:
    int putPadding(std::streamsize count);

    std::unique_ptr<std::ostringstream> scratch_;  // owned, one per field
};

// A writer over a file it opens (or a descriptor it is given). The
// pending end of record is written when the file is closed.
class CustomOutputFile : public CustomOutput {
public:
    CustomOutputFile();
    explicit CustomOutputFile(PathName const &path, int mode = 0, int protection = 0);
    explicit CustomOutputFile(int fd);
    ~CustomOutputFile() override;

    void open(PathName const &path, int mode = 0, int protection = 0);
    void attach(int fd);
    void close();

private:
    void opened(bool ok);

    CustomFileBuffer buffer_;
};

CustomOutput &endRecord(CustomOutput &out);
inline CustomOutput &operator<<(CustomOutput &out, CustomOutput &(*manip)(CustomOutput &)) {
    return manip(out);
}

CustomOutput &operator<<(CustomOutput &out, String const &value);
CustomOutput &operator<<(CustomOutput &out, char value);
CustomOutput &operator<<(CustomOutput &out, unsigned char value);
CustomOutput &operator<<(CustomOutput &out, short value);
CustomOutput &operator<<(CustomOutput &out, unsigned short value);
CustomOutput &operator<<(CustomOutput &out, int value);
CustomOutput &operator<<(CustomOutput &out, unsigned int value);
CustomOutput &operator<<(CustomOutput &out, long value);
CustomOutput &operator<<(CustomOutput &out, unsigned long value);
CustomOutput &operator<<(CustomOutput &out, float value);
CustomOutput &operator<<(CustomOutput &out, double value);
