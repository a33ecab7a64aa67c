#include "environ/vyvar.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

VyVar::VyVar(String const &name, String const &value, int mode)
    : name(name), value(value), mode(mode), changed(0), nameHash_(name.hash()) {}

VyVar::VyVar(String const &name, String const &value, int mode, uint32_t nameHash)
    : name(name), value(value), mode(mode), changed(0), nameHash_(nameHash) {}

namespace {

// Released records wait here for the next one; the blocks they come from
// are kept for the process's life, so a table that is cleared and loaded
// again reuses them. Blocks grow with use, from a few records to
// BLOCK_RECORDS, so that a small environment takes little. The sanitizers'
// builds take every record from the allocator, so that they still see each
// one's misuse.
struct FreeRecord {
    FreeRecord *next;
};

FreeRecord *freeRecords = nullptr;
unsigned int nextBlock = 64;
unsigned int const BLOCK_RECORDS = 16 * 1024;

#if defined(__SANITIZE_ADDRESS__)
bool const POOLED = false;
#else
bool const POOLED = true;
#endif

}  // namespace

void *VyVar::operator new(size_t size) {
    if (!POOLED || size != sizeof(VyVar))
        return ::operator new(size);
    if (freeRecords == nullptr) {
        static_assert(sizeof(VyVar) >= sizeof(FreeRecord) && alignof(VyVar) >= alignof(FreeRecord),
                      "a free record lies where a record lay");
        char *block = static_cast<char *>(checkedMalloc(static_cast<unsigned int>(nextBlock * sizeof(VyVar))));
        for (unsigned int i = nextBlock; i-- > 0;) {
            FreeRecord *record = reinterpret_cast<FreeRecord *>(block + i * sizeof(VyVar));
            record->next = freeRecords;
            freeRecords = record;
        }
        if (nextBlock < BLOCK_RECORDS)
            nextBlock *= 2;
    }
    FreeRecord *record = freeRecords;
    freeRecords = record->next;
    return record;
}

void VyVar::operator delete(void *memory, size_t size) {
    if (memory == nullptr)
        return;
    if (!POOLED || size != sizeof(VyVar)) {
        ::operator delete(memory);
        return;
    }
    FreeRecord *record = static_cast<FreeRecord *>(memory);
    record->next = freeRecords;
    freeRecords = record;
}

void VyVar::set(String const &newValue, int newMode) {
    value = newValue;
    mode = newMode;
}

int VyVar::intValue() const {
    int savedErrno = errno;
    long number = std::strtol(value, nullptr, 10);
    errno = savedErrno;
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

double VyVar::doubleValue() const {
    int savedErrno = errno;
    double number = std::strtod(value, nullptr);
    errno = savedErrno;
    return number;
}

char const *VyVar::modeName(int mode) {
    switch (mode) {
    case RO:
        return "RO";
    case PW:
        return "PW";
    case PO:
        return "PO";
    default:
        return "RW";
    }
}

int VyVar::parseMode(String const &text) {
    return parseMode(text.chars(), static_cast<unsigned int>(std::strlen(text)));
}

int VyVar::parseMode(char const *text, unsigned int n) {
    static char const *const names[] = {"RW", "RO", "PW", "PO"};
    if (n != 2)
        return RW;
    for (int mode = 0; mode < 4; ++mode)
        if (text[0] == names[mode][0] && text[1] == names[mode][1])
            return mode;
    return RW;
}
