#include "orb/typestream.h"

#include "orb/orbmsgs.h"
#include "base/date.h"
#include "base/exchandler.h"
#include "base/message.h"
#include "base/pathname.h"
#include "base/versionnum.h"

#include <string>

namespace {

// A text that came filled in: every "%" doubled, so the template keeps it
// as it stands instead of taking it for a placeholder.
MessageTemplate literalText(String const &text) {
    char const *p = text;
    std::string escaped;
    for (unsigned int i = 0; i < text.length(); ++i) {
        escaped += p[i];
        if (p[i] == '%')
            escaped += '%';
    }
    return MessageTemplate(escaped.c_str());
}

}  // namespace

ORB_ostream &operator<<(ORB_ostream &out, Location const &location) {
    return out << location.text();
}

ORB_istream &operator>>(ORB_istream &in, Location &location) {
    String text;
    in >> text;
    if (in.good())
        location = Location(text.chars());
    return in;
}

ORB_ostream &operator<<(ORB_ostream &out, PathName const &path) {
    return out << path.directory() << path.baseName() << path.extension();
}

ORB_istream &operator>>(ORB_istream &in, PathName &path) {
    Location directory = path.directory();
    String base = path.baseName();
    String extension = path.extension();
    in >> directory >> base >> extension;
    path = PathName(directory, base, extension);
    return in;
}

ORB_ostream &operator<<(ORB_ostream &out, VersionNumber const &version) {
    return out << version.text();
}

// A version number from the wire is kept whole (a server may number
// deeper than a local text allows), and a failed read leaves it as it was.
ORB_istream &operator>>(ORB_istream &in, VersionNumber &version) {
    String text;
    in >> text;
    if (in.good())
        version = VersionNumber::uncut(text.chars());
    return in;
}

ORB_ostream &operator<<(ORB_ostream &out, Date const &date) {
    return out << date.seconds();
}

ORB_istream &operator>>(ORB_istream &in, Date &date) {
    long seconds = 0;
    in >> seconds;
    if (in.good())
        date = seconds;
    return in;
}

// ---------------------------------------------------------------------------
// Message lists

ORB_ostream &operator<<(ORB_ostream &out, ExceptionHandler const &handler) {
    if (!out.writable())
        return out;
    int count = static_cast<int>(handler.count());
    out << count;
    for (int i = 0; i < count && out.good(); ++i) {
        Message const *message = handler.at(i);
        out << static_cast<int>(message->severity()) << static_cast<int>(message->number()) << message->text();
    }
    return out;
}

ORB_istream &operator>>(ORB_istream &in, ExceptionHandler &handler) {
    if (!in.readable())
        return in;
    handler.clear();
    int count = 0;
    in >> count;
    // Nothing is allocated for the count: a message is added only once its
    // three items have arrived, so an inflated count costs nothing. What is
    // kept is held to ORB_LIST_MESSAGES messages and ORB_LIST_TEXT bytes of
    // text: a peer that keeps sending messages cannot fill our memory.
    unsigned int kept = 0;
    for (int i = 0; i < count && in.good(); ++i) {
        int severity = 0;
        int number = 0;
        String text;
        in >> severity >> number >> text;
        if (!in.good())
            break;
        if (i >= static_cast<int>(ORB_LIST_MESSAGES) || text.length() > ORB_LIST_TEXT - kept) {
            // The rest stays unread: a record stream finds the next record
            // by skipping, and a datagram ends anyway.
            handler.raise(WARNING, ORB_MSG_LIST_CUT) << i;
            break;
        }
        kept += text.length();
        // A severity we do not know counts as an error, as it prints.
        if (severity < MESSAGE || severity > FATAL)
            severity = ERROR;
        handler.add(Message(severity, number, literalText(text)));
    }
    return in;
}

int ORB_keepCounted(ORB_istream &in, std::vector<char> &kept, unsigned int max) {
    void *bytes = nullptr;
    unsigned int length = 0;
    in.readCountedBytes(&bytes, &length, max);
    int taken = in.good();
    if (taken) {
        kept.assign(4 + ((length + 3u) & ~3u), 0);
        FixedMemStream copy(kept.data(), static_cast<unsigned int>(kept.size()), FixedMemStream::ENCODE);
        copy.writeCountedBytes(bytes, length);
        taken = copy.good();
    }
    delete[] static_cast<char *>(bytes);
    return taken;
}
