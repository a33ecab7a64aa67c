#include "ipc/tracelog.h"

#include "platform/files.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

char const *logProgram = nullptr;
unsigned logOptions = Trace_Log::PRINT;
int logProcessId = 0;

// Appends to a record's text without ever passing its end.
class TextWriter {
public:
    explicit TextWriter(char *text) : text_(text), used_(0) { text_[0] = '\0'; }

    void append(char const *s) {
        size_t n = std::strlen(s);
        size_t room = Trace_Record::TEXT_SIZE - 1 - used_;
        if (n > room)
            n = room;
        std::memcpy(text_ + used_, s, n);
        used_ += n;
        text_[used_] = '\0';
    }
    void append(char c) {
        char s[2] = {c, '\0'};
        append(s);
    }
    // Formats straight into the rest of the text; snprintf cuts it there.
    template <class T>
    void format(char const *fmt, T value) {
        size_t room = Trace_Record::TEXT_SIZE - used_;
        int n = std::snprintf(text_ + used_, room, fmt, value);
        if (n > 0)
            used_ += static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room - 1;
        text_[used_] = '\0';
    }
    char *end() { return text_ + used_ + 1; }

private:
    char *text_;
    size_t used_;
};

}  // namespace

Trace_Record::Trace_Record(int type, long time, int processId)
    : type_(type), length_(HEADER_SIZE), time_(static_cast<int32_t>(time)), processId_(processId) {
    text_[0] = '\0';
}

void Trace_Record::setLength(char const *end) {
    int used = static_cast<int>(end - text_);
    length_ = (HEADER_SIZE + used + 7) / 8 * 8;
}

void Trace_Record::print(char const *host, int verbose, FILE *stream) const {
    if (!verbose) {
        std::fputs(text_, stream);
        return;
    }
    std::time_t t = time_;
    char when[21] = "";
    if (char const *c = std::ctime(&t))
        if (std::strlen(c) > 4) {
            std::strncpy(when, c + 4, 20);
            when[20] = '\0';
        }
    std::fprintf(stream, "%s@%s@%d@%d@%s", when, host, processId_, type_, text_);
}

int Trace_Log::open(char const *programName, int options) {
    logProgram = programName;
    logProcessId = static_cast<int>(win::GetCurrentProcessId());
    if (options & 2)
        logOptions |= PRINT;
    if (options & 4)
        logOptions |= VERBOSE;
    return 0;
}

int Trace_Log::log(int type, char const *format, ...) {
    int savedErrno = errno;  // for %p: the caller's error, not ours
    if (format == nullptr)
        return -1;
    char *copy = strdup(format);
    if (copy == nullptr)
        return -1;
    Trace_Record record(type, static_cast<long>(std::time(nullptr)), logProcessId);
    TextWriter out(record.text());
    bool verbose = (logOptions & VERBOSE) != 0;
    if (verbose) {
        out.append(logProgram ? logProgram : "<unknown>");
        out.append('|');
    }
    bool exitAfter = false;
    int exitCode = 0;

    va_list args;
    va_start(args, format);
    char const *p = copy;
    while (*p != '\0') {
        if (*p != '%') {
            out.append(*p++);
            continue;
        }
        if (p[1] == '%') {
            out.append("%%");
            p += 2;
            continue;
        }
        // A directive: its text is gathered (stars replaced by their values)
        // and handed to snprintf with exactly one argument of the kind its
        // letter and size letters name. Only flags, width, precision and the
        // size that matches the argument taken reach snprintf: any other
        // character of the directive (a second '%', a letter printf would
        // read as a conversion of its own) could make it read an argument
        // of another type.
        std::string directive = "%";
        int stars = 0;
        char size = 0;  // 'h' short, 'H' char, 'l' long, 'q' long long, 'L' long
                        // double (long long for an integer), 'j' intmax_t, 'z' size_t
        ++p;
        bool done = false;
        while (!done && *p != '\0') {
            char c = *p++;
            switch (c) {
            case '*': {
                int value = va_arg(args, int);
                if (++stars > 2)
                    break;  // no more than width and precision
                bool precision = directive.back() == '.';
                if (precision && value < 0)
                    directive.pop_back();  // a negative precision is none
                else
                    directive += std::to_string(value);
                break;
            }
            case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
                switch (size) {
                case 'l':
                    out.format((directive + 'l' + c).c_str(), va_arg(args, long));
                    break;
                case 'q': case 'L':
                    out.format((directive + "ll" + c).c_str(), va_arg(args, long long));
                    break;
                case 'j':
                    out.format((directive + 'j' + c).c_str(), va_arg(args, intmax_t));
                    break;
                case 'z':
                    out.format((directive + 'z' + c).c_str(), va_arg(args, size_t));
                    break;
                case 'h':
                    out.format((directive + 'h' + c).c_str(), va_arg(args, int));
                    break;
                case 'H':
                    out.format((directive + "hh" + c).c_str(), va_arg(args, int));
                    break;
                default:
                    out.format((directive + c).c_str(), va_arg(args, int));
                    break;
                }
                done = true;
                break;
            case 'c':
                out.format((directive + c).c_str(), va_arg(args, int));
                done = true;
                break;
            case 'e': case 'f': case 'g': case 'E': case 'F': case 'G':
                if (size == 'L')
                    out.format((directive + 'L' + c).c_str(), va_arg(args, long double));
                else
                    out.format((directive + c).c_str(), va_arg(args, double));
                done = true;
                break;
            case 's': {
                // Always a C string, whatever size letter came before.
                char const *s = va_arg(args, char const *);
                out.format((directive + c).c_str(), s ? s : "(null)");
                done = true;
                break;
            }
            case 'P':
                out.format("%d", logProcessId);
                done = true;
                break;
            case 'S':
                out.format("signal %d", va_arg(args, int));
                done = true;
                break;
            case 'a':
                exitCode = va_arg(args, int);
                exitAfter = true;
                done = true;
                break;
            case 'n':
                out.append(logProgram ? logProgram : "<unknown>");
                done = true;
                break;
            case 'p': {
                char const *s = va_arg(args, char const *);
                char const *text = savedErrno >= 0 ? std::strerror(savedErrno) : nullptr;
                if (text != nullptr && std::strncmp(text, "Unknown error", 13) != 0) {
                    out.append(s ? s : "(null)");
                    out.append(": ");
                    out.append(text);
                } else {
                    out.format("<unknown error> %d", savedErrno);
                }
                done = true;
                break;
            }
            case 'r': {
                typedef void (*Routine)();
                Routine routine = va_arg(args, Routine);
                if (routine != nullptr)
                    routine();
                done = true;
                break;
            }
            case 't':
                out.format("%d", 1);  // the one thread of this process
                done = true;
                break;
            case 'l':
                size = size == 'l' ? 'q' : 'l';
                break;
            case 'h':
                size = size == 'h' ? 'H' : 'h';
                break;
            case 'L': case 'j': case 'z': case 'q':
                size = c;
                break;
            case '-': case '+': case ' ': case '#': case '.':
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                directive += c;
                break;
            default:
                break;  // part of the directive, but nothing printf is to see
            }
        }
        // A format that ends inside a directive stops there.
    }
    va_end(args);
    std::free(copy);

    record.setLength(out.end());
    if (logOptions & PRINT)
        record.print("<localhost>", verbose, stderr);
    if (exitAfter)
        std::exit(exitCode);
    return 0;
}

char const *Trace_Log::programName() { return logProgram; }

unsigned Trace_Log::options() { return logOptions; }

int Trace_Log::processId() { return logProcessId; }

void Trace_Log::reset() {
    logProgram = nullptr;
    logOptions = PRINT;
    logProcessId = 0;
}
