/*
 * Creates, compares, stores and transfers object identities. generate combines a serial, a time
 * stamp and the host address, drawing on process-wide state: the counter, its stamp and the cached
 * host. compare decides equality, while hashOBID and uniqueKey use a subset of the fields it
 * checks. The text and wire forms order the words differently, so each writer must stay matched
 * with its own reader.
 */
#include "orb/obid.h"

#include "orb/orbmsgs.h"
#include "orb/stream.h"
#include "orb/streamimpl.h"
#include "base/exchandler.h"
#include "base/idcodec.h"
#include "environ/host.h"
#include "platform/files.h"

#include <cstring>
#include <ctime>
#include <istream>
#include <new>
#include <ostream>

namespace {

// Process-wide state of the generator.
uint32_t counter = 0;
uint32_t cachedHost = 0;

// Only its time word is used: the stamp of the current run of serials.
OBID &processIdentity() {
    static OBID identity(0, static_cast<unsigned long>(std::time(nullptr)));
    return identity;
}

// Byte order of the text form: network order, whatever the host's.
void putWord(unsigned char *out, uint32_t word) {
    out[0] = static_cast<unsigned char>(word >> 24);
    out[1] = static_cast<unsigned char>(word >> 16);
    out[2] = static_cast<unsigned char>(word >> 8);
    out[3] = static_cast<unsigned char>(word);
}

uint32_t getWord(unsigned char const *in) {
    // The casts come before the shifts because a plain unsigned char promotes to int, where a top
    // byte of 0x80 or more shifted by 24 would overflow.
    return (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | in[3];
}

const int TEXT_BYTES = 20;

// Free list of single identities. Blocks stay for the life of the process.
struct FreeSlot {
    FreeSlot *next;
};
FreeSlot *freeSlots = nullptr;
const int SLOTS_PER_BLOCK = 1024;

// A free slot keeps its list link in the bytes an OBID would occupy; the union makes size and
// alignment fit both uses.
union Slot {
    FreeSlot free;
    alignas(OBID) unsigned char bytes[sizeof(OBID)];
};

}  // namespace

// ---------------------------------------------------------------------------
// UniqueKey

UniqueKey::UniqueKey(void const *bytes, unsigned int length)
    : bytes_(static_cast<unsigned char const *>(bytes), static_cast<unsigned char const *>(bytes) + length) {}

// ---------------------------------------------------------------------------
// OBID

OBID::OBID() : serial_(0), host_(0), time_(0), implem_(0), extra_(0) {}

OBID::OBID(unsigned long host, unsigned long time)
    : serial_(0), host_(static_cast<uint32_t>(host)), time_(static_cast<uint32_t>(time)),
      implem_(0), extra_(0) {}

OBID::OBID(uint32_t serial, uint32_t host, uint32_t time, String const &className,
           uint32_t implem, uint32_t extra)
    : serial_(serial), host_(host), time_(time), className_(className), implem_(implem),
      extra_(extra) {}

OBID const &OBID::nil() {
    static OBID const nilIdentity;
    return nilIdentity;
}

OBID OBID::generate(String className, unsigned long implem, unsigned long extra) {
    // True on the first call and again after 65,536 serials. Process id 0x12345 starts the counter
    // at 0x23450000; serial 0x2345FFFF leaves it at 0x23460000, so the next call takes a new stamp
    // and restarts at 0x23450000 instead of entering another process id's range.
    if ((counter & 0xFFFF) == 0) {
        processIdentity().time_ = static_cast<uint32_t>(std::time(nullptr));
        counter = static_cast<uint32_t>(win::GetCurrentProcessId()) << 16;
    }
    OBID id;
    id.serial_ = counter++;
    id.host_ = static_cast<uint32_t>(hostId());
    id.time_ = processIdentity().time_;
    id.className_ = className;
    id.implem_ = static_cast<uint32_t>(implem);
    id.extra_ = static_cast<uint32_t>(extra);
    return id;
}

unsigned long OBID::hostId() {
    // 0 means not found yet, so a lookup that yields 0 is repeated on the next call.
    if (cachedHost == 0) {
        Vy_Host host;
        cachedHost = static_cast<uint32_t>(host.address());
    }
    return cachedHost;
}

// A serial of 1 against 0xFFFFFFFF gives a difference of 2, so 1 counts as the greater one. extra_
// is not looked at.
int OBID::compare(OBID const &other) const {
    if (this == &other)
        return 0;
    // Differences wrap at 32 bits and read as signed, so the order is the
    // one every peer computes.
    int32_t diff = static_cast<int32_t>(serial_ - other.serial_);
    if (diff == 0)
        diff = static_cast<int32_t>(host_ - other.host_);
    if (diff == 0)
        diff = static_cast<int32_t>(time_ - other.time_);
    if (diff == 0)
        diff = static_cast<int32_t>(implem_ - other.implem_);
    if (diff != 0)
        return diff;
    if (className_.sharesBufferWith(other.className_))
        return 0;
    return strcmp(className_.chars(), other.className_.chars());
}

// Since compare ignores extra_, an identity with only that word set is still nil.
bool OBID::isNil() const { return compare(nil()) == 0; }

// Leaves out the class name and implem_, so identities that compare as different can yield equal
// keys.
UniqueKey OBID::uniqueKey() const {
    unsigned char bytes[12];
    putWord(bytes, serial_);
    putWord(bytes + 4, host_);
    putWord(bytes + 8, time_);
    return UniqueKey(bytes, sizeof bytes);
}

String OBID::asString() const {
    unsigned char bytes[TEXT_BYTES];
    putWord(bytes, host_);
    putWord(bytes + 4, time_);
    putWord(bytes + 8, serial_);
    putWord(bytes + 12, implem_);
    putWord(bytes + 16, extra_);
    String text(className_);
    text += ":";
    text += binaryToText(bytes, TEXT_BYTES);
    return text;
}

// Every check runs before the first field is assigned, which is what leaves the identity unchanged
// on failure. The words are read back in asString's order: host, time, serial, implem, extra.
int OBID::fromString(String const &text) {
    int colon = text.index(':');
    if (colon < 0)
        return -1;
    String idText(text.chars() + colon + 1);
    // The codec accepts any length that fits; an identity is exactly 20.
    int announced = 0;
    if (decodeLength(idText.chars(), &announced) == nullptr || announced != TEXT_BYTES)
        return -1;
    unsigned char bytes[TEXT_BYTES];
    if (textToBinary(idText, bytes, TEXT_BYTES) != 0)
        return -1;
    className_ = String(text(Range(0, colon)));
    host_ = getWord(bytes);
    time_ = getWord(bytes + 4);
    serial_ = getWord(bytes + 8);
    implem_ = getWord(bytes + 12);
    extra_ = getWord(bytes + 16);
    return 0;
}

void *OBID::operator new(size_t size) {
    // A derived class may have another size and not fit a slot; operator delete makes the same
    // test to pick the matching release.
    if (size != sizeof(OBID))
        return ::operator new(size);
    if (freeSlots == nullptr) {
        Slot *block = static_cast<Slot *>(::operator new(sizeof(Slot) * SLOTS_PER_BLOCK));
        for (int i = SLOTS_PER_BLOCK - 1; i >= 0; --i) {
            block[i].free.next = freeSlots;
            freeSlots = &block[i].free;
        }
    }
    FreeSlot *slot = freeSlots;
    freeSlots = slot->next;
    return slot;
}

void OBID::operator delete(void *memory, size_t size) {
    if (memory == nullptr)
        return;
    if (size != sizeof(OBID)) {
        ::operator delete(memory);
        return;
    }
    // The destructor has already run, so the link may overwrite the object's bytes; the slot freed
    // last is reused first.
    FreeSlot *slot = static_cast<FreeSlot *>(memory);
    slot->next = freeSlots;
    freeSlots = slot;
}

// All three words take part in compare, so equal identities hash alike, as a hash table needs.
uint32_t hashOBID(OBID const &id) { return id.serial() ^ id.host() ^ id.time(); }

// ---------------------------------------------------------------------------
// Wire and text forms

ORB_ostream &operator<<(ORB_ostream &out, OBID const &id) {
    // serial, host, time, class, implementation, extra: 4 bytes each but
    // the class name.
    out << id.serial_ << id.host_ << id.time_ << id.className_ << id.implem_ << id.extra_;
    return out;
}

// Reads straight into the fields, so unlike fromString a failure midway can leave id partly
// replaced; test the stream before using it.
ORB_istream &operator>>(ORB_istream &in, OBID &id) {
    in >> id.serial_ >> id.host_ >> id.time_ >> id.className_ >> id.implem_ >> id.extra_;
    return in;
}

std::ostream &operator<<(std::ostream &out, OBID const &id) {
    return out << id.asString().chars();
}

std::istream &operator>>(std::istream &in, OBID &id) {
    if (!in.good())
        return in;
    String line;
    in >> line;
    if (!in.fail() && id.fromString(line) != 0)
        in.setstate(std::ios::failbit);
    return in;
}

// ---------------------------------------------------------------------------
// ObjectDelta

ObjectDelta::ObjectDelta() : kind_(0) {}

// kind isn't checked here: -1 is stored as 0xFFFFFFFF and gets rejected by the reading side.
ObjectDelta::ObjectDelta(OBID const &id, int kind) : id_(id), kind_(static_cast<uint32_t>(kind)) {}

ObjectDelta::~ObjectDelta() {}

ORB_ostream &operator<<(ORB_ostream &out, ObjectDelta const &delta) {
    return out << delta.id() << static_cast<int>(delta.kind());
}

ORB_istream &operator>>(ORB_istream &in, ObjectDelta &delta) {
    uint32_t kind = 0;
    in >> delta.id_ >> kind;
    if (!in.good())
        return in;
    if (kind >= ObjectDelta::KIND_LIMIT) {
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_MARSHAL);
        in.setState(ORB_streamBase::CODING_FAILED);
        return in;
    }
    delta.kind_ = kind;
    return in;
}
