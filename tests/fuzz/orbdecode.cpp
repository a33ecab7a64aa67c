/*
 * Decodes single values, or the results of a call, from an incoming ORB stream and aborts the
 * process when the outcome breaks a rule of the codec. decodeValue() picks a type by number, reads
 * it, and for types with a comparison here passes it through again(), which encodes it and decodes
 * that into a second object. A stream that goes bad is an ordinary outcome, answered with false; a
 * failed check is fatal. ResultsCall holds a request together with the objects it borrows, and
 * decode() reads results into it.
 */
#include "tests/fuzz/orbdecode.h"

#include "base/date.h"
#include "base/pathname.h"
#include "base/string.h"
#include "base/versionnum.h"
#include "orb/adminreq.h"
#include "orb/args.h"
#include "orb/brokerimplem.h"
#include "orb/memrec.h"
#include "orb/obid.h"
#include "orb/request.h"
#include "orb/sequence.h"
#include "orb/stream.h"
#include "orb/typestream.h"
#include "tests/support/wire.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace fuzz {

namespace {

[[noreturn]] void differs(char const *what) {
    std::fprintf(stderr, "orb decode: %s does not survive encoding and decoding again\n", what);
    std::abort();
}

// Encodes the value into a buffer of room enough and decodes it into a
// fresh one; answers false when the encoder refused it (that is its right,
// for values a peer could send but we would not).
template <class T>
bool again(T const &value, T &back, unsigned int room) {
    EncodeStream out(room);
    out << value;
    if (!out.good())
        return false;
    DecodeStream in(out.bytes());
    in >> back;
    // Refusing to encode is allowed, but bytes our own encoder produced must decode, so a failure
    // here is fatal.
    if (!in.good())
        differs("an encoded value");
    return true;
}

// The 64 bytes beyond the text leave space for what is encoded along with it. An encoder that
// failed for want of room would make again() answer false, and the comparison would be skipped
// without a word.
unsigned int roomFor(String const &text) { return text.length() + 64; }

bool sameText(String const &a, String const &b) {
    // The length test comes first because memcmp() reads a.length() bytes from both; it also
    // compares bytes after an embedded NUL.
    return a.length() == b.length() && std::memcmp(a.chars(), b.chars(), a.length()) == 0;
}

template <class T>
bool sameSequence(ORB_Sequence<T> const &a, ORB_Sequence<T> const &b) {
    // b is indexed by a's length below, so unequal lengths must leave here.
    if (a.length() != b.length())
        return false;
    for (int i = 0; i < a.length(); ++i)
        if (!(a.at(i) == b.at(i)))
            return false;
    return true;
}

bool sameIdentity(OBID const &a, OBID const &b) {
    return a.serial() == b.serial() && a.host() == b.host() && a.time() == b.time() &&
           sameText(a.className(), b.className()) && a.implem() == b.implem() && a.extra() == b.extra();
}

template <class T>
bool number(ORB_istream &in) {
    T value = T();
    in >> value;
    if (in.good()) {
        T back = T();
        // Comparing bytes tells 0.0 from -0.0, which == would not. The closing value == value is
        // false only for a NaN, whose bits are thus not held to the round trip.
        if (again(value, back, 64) && std::memcmp(&value, &back, sizeof value) != 0 && value == value)
            differs("a number");
    }
    return in.good();
}

// The text form of an identity comes from outside too: files and the
// standard streams carry it.
void identityText(String const &text) {
    // Distinct values in each field let a refused text that changed just part of the identity show
    // up against the copy.
    OBID id(1, 2, 3, "Before", 4, 5);
    OBID before(id);
    if (id.fromString(text) != 0) {
        if (!sameIdentity(id, before))
            differs("an identity after a refused text");
        return;
    }
    OBID back;
    if (back.fromString(id.asString()) != 0 || !sameIdentity(id, back))
        differs("an identity's text");
    // The stream form gets the text up to its first NUL, ended by a newline. Its result is not
    // compared; the read only has to come through.
    std::istringstream stream(std::string(text.chars()) + "\n");
    OBID read;
    stream >> read;
}

}  // namespace

bool decodeValue(ORB_istream &in, int kind) {
    // The second remainder brings negative kinds into range: -1 % DECODE_KINDS is -1, adding
    // DECODE_KINDS and reducing again gives DECODE_KINDS - 1.
    switch (((kind % DECODE_KINDS) + DECODE_KINDS) % DECODE_KINDS) {
    case 0: {
        String value;
        in >> value;
        if (in.good()) {
            String back;
            if (again(value, back, roomFor(value)) && !sameText(value, back))
                differs("a text");
            identityText(value);
        }
        return in.good();
    }
    case 1: return number<char>(in);
    case 2: return number<short>(in);
    case 3: return number<int>(in);
    case 4: return number<long>(in);
    case 5: return number<unsigned char>(in);
    case 6: return number<unsigned short>(in);
    case 7: return number<unsigned int>(in);
    case 8: return number<unsigned long>(in);
    case 9: return number<float>(in);
    case 10: return number<double>(in);
    case 11: {
        OBID id;
        in >> id;
        if (in.good()) {
            OBID back;
            if (again(id, back, roomFor(id.className())) && !sameIdentity(id, back))
                differs("an identity");
            (void)id.asString();
            (void)hashOBID(id);
            (void)id.uniqueKey();
        }
        return in.good();
    }
    case 12: {
        ObjectDelta delta;
        in >> delta;
        // A delta is not encoded again; the check is that a good stream never yields a kind at or
        // above KIND_LIMIT.
        if (in.good() && delta.kind() >= ObjectDelta::KIND_LIMIT)
            differs("a delta of a kind out of range");
        return in.good();
    }
    case 13: {
        ORB_Sequence<int> value;
        in >> value;
        if (in.good()) {
            ORB_Sequence<int> back;
            // Four bytes for each number plus 64, so ten numbers get 104.
            if (again(value, back, static_cast<unsigned int>(value.length()) * 4 + 64) &&
                !sameSequence(value, back))
                differs("a sequence of numbers");
        }
        return in.good();
    }
    case 14: {
        ORB_Sequence<String> value;
        in >> value;
        if (in.good()) {
            unsigned int room = 64;
            // Each text adds its length and 8 bytes: texts of 3 and 5 bytes make 64 + 11 + 13 =
            // 88.
            for (int i = 0; i < value.length(); ++i)
                room += value.at(i).length() + 8;
            ORB_Sequence<String> back;
            if (again(value, back, room) && !sameSequence(value, back))
                differs("a sequence of texts");
        }
        return in.good();
    }
    case 15: {
        ORB_Sequence<OBID> value;
        in >> value;
        return in.good();
    }
    case 16: {
        Location value;
        in >> value;
        if (in.good())
            (void)value.text().length();
        return in.good();
    }
    case 17: {
        PathName value;
        in >> value;
        if (in.good())
            (void)value.fullPath();
        return in.good();
    }
    case 18: {
        VersionNumber value;
        in >> value;
        if (in.good()) {
            VersionNumber back;
            if (again(value, back, 128) && !(value == back))
                differs("a version");
        }
        return in.good();
    }
    case 19: {
        Date value;
        in >> value;
        if (in.good()) {
            Date back;
            if (again(value, back, 64) && !(value == back))
                differs("a date");
        }
        return in.good();
    }
    case 20: {
        void *block = nullptr;
        unsigned int length = 0;
        in.readCountedBytes(&block, &length, 4096);
        // Runs before the stream is tested, so a block handed over by a read that then failed is
        // freed too; deleting a null pointer does nothing.
        delete[] static_cast<char *>(block);
        return in.good();
    }
    case 21: {
        char buffer[64];
        unsigned int length = 0;
        // Unlike the null block of the case above, this one points at storage of the caller: the
        // reader must fill it in place, leave the pointer alone and report at most 64 bytes.
        void *block = buffer;
        in.readCountedBytes(&block, &length, sizeof buffer);
        if (in.good() && (length > sizeof buffer || block != buffer))
            differs("counted bytes into a caller's buffer");
        return in.good();
    }
    case 22: {
        char buffer[12];
        in.readBytes(buffer, sizeof buffer);
        return in.good();
    }
    default: {
        PackedObject image(MemRecStream::DECODE);
        in >> image;
        if (in.good()) {
            // Whether the record or the name is found does not matter; the answer depends on the
            // outer stream alone.
            image.findRecord("Config");
            String name;
            image >> name;
        }
        return in.good();
    }
    }
}

// Members are built in the order declared, so target, image and the arguments exist before the
// list, and the list before the call that refers to them.
struct ResultsCall::Parts {
    explicit Parts(int withImage)
        : target(1, 2, 3, "BrokerImplem", 4, 5), image(MemRecStream::DECODE),
          number(ORB_AbstractArgument::RETURNED), handles(ORB_AbstractArgument::RETURNED) {
        // The values are the holder's, as a stub's are; release() frees them.
        number.value = new int(-1);
        handles.value = new ORB_Sequence<BrokerImplem>;
        list[0] = &number;
        list[1] = &handles;
        list[2] = nullptr;
        // Passing 0 instead of ORB_Args::OWNS_VALUES leaves freeing the values to the destructor.
        args.reset(new ORB_Args(list, 0));
        if (withImage)
            call.reset(new ImageRequest(target, BrokerImplem::_descriptor(), &image));
        else
            call.reset(new ORB_Request(target, BrokerImplem::_descriptor(), 2, *args));
    }
    ~Parts() {
        // The borrowers go first. Left to the members' own destruction, call and args would still
        // be alive while release() frees the values they refer to.
        call.reset();
        args.reset();
        number.release();
        handles.release();
    }

    OBID target;
    PackedObject image;
    ORB_Arg<int> number;
    ORB_Arg<ORB_Sequence<BrokerImplem>> handles;
    ORB_AbstractArgument *list[3];
    std::unique_ptr<ORB_Args> args;  // borrows list
    std::unique_ptr<AbstractRequest> call;  // borrows target, image and args
};

ResultsCall::ResultsCall(int withImage) : parts_(new Parts(withImage)) {}
ResultsCall::~ResultsCall() {}

AbstractRequest &ResultsCall::request() { return *parts_->call; }

void ResultsCall::decode(ORB_istream &in) {
    in >> *parts_->call;
    // Checked both ways: a good stream needs an answered request, and a failed one must leave the
    // request unanswered.
    if (in.good() != parts_->call->answered()) {
        std::fprintf(stderr, "orb decode: a request answered results that did not decode, or refused ones that did\n");
        std::abort();
    }
}

}  // namespace fuzz
