#include "environ/vyenv.h"

#include "base/exchandler.h"
#include "base/filesys.h"
#include "base/msgids.h"
#include "environ/ubenv.h"
#include "platform/chartype.h"
#include "platform/files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A record is its own key: the name is its first member.
String const &nameOf(void const *key) { return *static_cast<String const *>(key); }

int byteAt(char const *text, unsigned int i) {
    return static_cast<unsigned char>(text[i]);
}

// Where the parts of a line lie, as offsets into it; an empty mode stands
// for "RW".
struct LineParts {
    unsigned int nameStart, nameEnd, valueStart, valueEnd, modeStart, modeEnd;
};

// The split of the first `end` bytes of a line; 0, or -1 without a name or
// without "=". Lines are split where they lie, so that a line costs no
// copies but its name and value.
int scanLine(char const *line, unsigned int end, LineParts &parts) {
    unsigned int i = 0;
    while (i < end && localeIsSpace(byteAt(line, i)))
        ++i;
    parts.nameStart = i;
    while (i < end && (localeIsAlnum(byteAt(line, i)) || line[i] == '_'))
        ++i;
    if (i == parts.nameStart)
        return -1;
    parts.nameEnd = i;
    while (i < end && localeIsSpace(byteAt(line, i)))
        ++i;
    if (i == end || line[i] != '=')
        return -1;
    ++i;
    while (i < end && localeIsSpace(byteAt(line, i)))
        ++i;
    parts.valueStart = i;
    while (i < end && line[i] != ';')
        ++i;
    parts.valueEnd = i;
    bool semicolon = i < end;
    if (!semicolon)
        while (parts.valueEnd > parts.valueStart && localeIsSpace(byteAt(line, parts.valueEnd - 1)))
            --parts.valueEnd;
    parts.modeStart = parts.modeEnd = i;
    if (semicolon) {
        ++i;
        while (i < end && localeIsSpace(byteAt(line, i)))
            ++i;
        parts.modeStart = i;
        while (i < end && localeIsAlpha(byteAt(line, i)))
            ++i;
        parts.modeEnd = i;
    }
    return 0;
}

String partOf(char const *line, unsigned int start, unsigned int end) {
    return String(line + start, end - start);
}

// Stores the first `end` bytes of a line when they split and the name
// begins with "Vy_".
void parseText(VyEnvironment &environment, char const *line, unsigned int end) {
    LineParts parts;
    if (scanLine(line, end, parts) != 0)
        return;
    if (parts.nameEnd - parts.nameStart <= 3 || std::strncmp(line + parts.nameStart, "Vy_", 3) != 0)
        return;
    environment.store(partOf(line, parts.nameStart, parts.nameEnd),
                      partOf(line, parts.valueStart, parts.valueEnd),
                      VyVar::parseMode(line + parts.modeStart, parts.modeEnd - parts.modeStart), 1);
}

}  // namespace

VyEnvironment::VyEnvironment() : HashTable(1) {}

VyEnvironment::VyEnvironment(VyEnvironment const &other) : HashTable(other) {
    copyElements(1);
}

VyEnvironment &VyEnvironment::operator=(VyEnvironment const &other) {
    if (this != &other) {
        clear(1);
        HashTable::operator=(other);
        copyElements(1);
    }
    return *this;
}

VyEnvironment::~VyEnvironment() { clear(1); }

uint32_t VyEnvironment::hash(void const *key) const { return nameOf(key).hash(); }

void const *VyEnvironment::keyOf(void *element) const {
    return &static_cast<VyVar *>(element)->name;
}

int VyEnvironment::equal(void const *key1, void const *key2) const {
    return nameOf(key1) == nameOf(key2);
}

void *VyEnvironment::copyElement(void *element, int) {
    return new VyVar(*static_cast<VyVar *>(element));
}

void VyEnvironment::destroyElement(void *element, int mode) {
    if (mode > 0)
        delete static_cast<VyVar *>(element);
}

uint32_t VyEnvironment::elementHash(void *element) const {
    return static_cast<VyVar *>(element)->nameHash_;
}

int VyEnvironment::matches(void *element, void const *key, uint32_t keyHash) const {
    VyVar const *var = static_cast<VyVar *>(element);
    return var->nameHash_ == keyHash && var->name == nameOf(key);
}

int VyEnvironment::set(String const &name, String const &value, int mode) {
    VyVar *var = store(name, value, mode, 0);
    if (var == nullptr)
        return -1;
    var->changed = 1;
    return 0;
}

int VyEnvironment::set(String const &name, String const &context, String const &value, int mode) {
    return set(name + "__" + context, value, mode);
}

int VyEnvironment::set(String const &name, int number, int mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    return set(name, String(text), mode);
}

int VyEnvironment::set(String const &name, String const &context, int number, int mode) {
    return set(name + "__" + context, number, mode);
}

int VyEnvironment::save() {
    VyUserEnvPart file;
    // A file cut short by a limit is not written back: its rest would be
    // lost.
    if (file.readText(file.path()) == -2)
        return -1;
    VyEnvIter it(*this);
    for (VyVar *var = it.first(); var != nullptr; var = it.next())
        if (var->changed == 1)
            file.store(var->name, var->value, VyVar::RW, 1);
    return file.writeFile(file.path());
}

VyVar *VyEnvironment::find(String const &name) const {
    return static_cast<VyVar *>(at(findSlot(&name)));
}

VyVar *VyEnvironment::get(String const &name, String const &context) const {
    if (VyVar *variant = find(name + "__" + context))
        return variant;
    return find(name);
}

VyVar *VyEnvironment::store(String const &name, String const &value, int mode, int protect) {
    return store(name, name.hash(), value, mode, protect);
}

VyVar *VyEnvironment::store(String const &name, uint32_t nameHash, String const &value, int mode, int protect) {
    int slot = findSlot(&name, nameHash);
    VyVar *var = static_cast<VyVar *>(at(slot));
    if (var == nullptr) {
        var = new VyVar(name, value, mode, nameHash);
        insertAt(slot, var);
        return var;
    }
    if (var->mode == VyVar::RO || var->mode == VyVar::PO)
        return nullptr;
    if (var->mode == VyVar::PW && protect == 1)
        return nullptr;
    var->set(value, mode);
    return var;
}

void VyEnvironment::merge(VyEnvironment const &other) {
    if (&other == this)
        return;  // every record would replace itself
    // Grown once, to the size the stores would double it to, counting with
    // the records' own hashes.
    reserveFor(other);
    VyEnvIter it(other);
    for (VyVar *var = it.first(); var != nullptr; var = it.next()) {
        int protect = var->mode == VyVar::PW || var->mode == VyVar::PO ? 0 : 1;
        store(var->name, var->nameHash_, var->value, var->mode, protect);
    }
}

// Lines are read whole up to LINE_LIMIT: a line cut into pieces would lose
// the end of its value and its mode, and the rest could pass for a variable
// of its own. Lines within one block of the file are parsed where they lie;
// only a line that spans blocks is gathered. A zero byte ends the usable
// text of a line, as every text comparison would see it, but not the line:
// the next variable still starts after the newline. Nothing asks the file
// for its size first, so a pipe reads as well as a file and a device that
// never ends stops at the limit.
int VyEnvironment::readText(PathName const &path) {
    // A downloaded customization file is read through the descriptor that
    // created it, never by a name someone may have swapped since.
    FILE *file = openForReading(path);
    if (file == nullptr)
        return -1;
    static size_t const BLOCK = 64 * 1024;
    char *block = static_cast<char *>(checkedMalloc(static_cast<unsigned int>(BLOCK)));
    std::string pending;  // the start of a line that runs on into the next block
    unsigned long total = 0;
    unsigned long lineNumber = 1;
    int result = 0;
    auto take = [this](char const *line, size_t length) {
        size_t end = strnlen(line, length);
        if (end > 0 && line[0] != '#' && line[0] != '%')
            parseText(*this, line, static_cast<unsigned int>(end));
    };
    size_t n;
    while (result == 0 && (n = std::fread(block, 1, BLOCK, file)) > 0) {
        total += n;
        if (total > FILE_LIMIT) {
            ExceptionHandler::instance()->raise(ERROR, GEN_MSG_ENV_FILE_TOO_LONG) << path.fullPath() << FILE_LIMIT;
            result = -2;
            break;
        }
        char const *p = block;
        char const *end = block + n;
        while (p < end) {
            char const *newline = static_cast<char const *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            size_t piece = static_cast<size_t>((newline != nullptr ? newline : end) - p);
            if (pending.size() + piece > LINE_LIMIT) {
                ExceptionHandler::instance()->raise(ERROR, GEN_MSG_ENV_LINE_TOO_LONG)
                    << lineNumber << path.fullPath() << LINE_LIMIT;
                result = -2;
                break;
            }
            if (newline == nullptr) {
                pending.append(p, piece);
                break;
            }
            if (pending.empty()) {
                take(p, piece);
            } else {
                pending.append(p, piece);
                take(pending.data(), pending.size());
                pending.clear();
            }
            ++lineNumber;
            p = newline + 1;
        }
    }
    // A stream that opened but cannot be read (a folder, a failing disk)
    // counts as a file that is not there; what was read before stays.
    if (result == 0 && std::ferror(file))
        result = -1;
    if (result == 0 && !pending.empty())
        take(pending.data(), pending.size());
    std::free(block);
    std::fclose(file);
    return result;
}

int VyEnvironment::readFile(PathName const &path) {
    return readText(path) == 0 ? 0 : -1;
}

void VyEnvironment::parseLine(String const &line) {
    parseText(*this, line.chars(), static_cast<unsigned int>(std::strlen(line)));
}

int VyEnvironment::splitLine(String const &line, String &name, String &value, String &mode) {
    // Up to the first NUL, as every text comparison sees the line.
    LineParts parts;
    if (scanLine(line.chars(), static_cast<unsigned int>(std::strlen(line)), parts) != 0)
        return -1;
    name = partOf(line.chars(), parts.nameStart, parts.nameEnd);
    value = partOf(line.chars(), parts.valueStart, parts.valueEnd);
    mode = parts.modeEnd > parts.modeStart ? partOf(line.chars(), parts.modeStart, parts.modeEnd)
                                           : String("RW");
    return 0;
}

VyFileEnvironment::VyFileEnvironment() {}

VyFileEnvironment::VyFileEnvironment(PathName const &path) : path_(path) {}

int VyFileEnvironment::load() {
    clear(1);
    return readFile(path_);
}

int VyFileEnvironment::writeFile(PathName const &path) {
    FILE *file = win::fopen(path.fullPath(), "w");
    if (file == nullptr)
        return -1;
    VyEnvIter it(*this);
    for (VyVar *var = it.first(); var != nullptr; var = it.next())
        std::fprintf(file, "%s=%s;RW\n", var->name.chars(), var->value.chars());
    // A write that failed on the way (a full disk) is a failure too, even
    // when the last flush succeeds.
    int failed = std::ferror(file);
    return std::fclose(file) == 0 && !failed ? 0 : -1;
}
