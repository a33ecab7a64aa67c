#include "environ/vyenv.h"

#include "environ/ubenv.h"
#include "platform/chartype.h"
#include "platform/files.h"

#include <cstdio>
#include <string>

namespace {

// A record is its own key: the name is its first member.
String const &nameOf(void const *key) { return *static_cast<String const *>(key); }

int byteAt(String const &text, unsigned int i) {
    return static_cast<unsigned char>(text.chars()[i]);
}

// One line of a file, however long, without its newline; 0, or -1 at the
// end of the file (with whatever the last line held). A zero byte ends the
// usable text, as every text comparison would see it, but not the line:
// the next variable still starts after the newline.
int readWholeLine(String &line, FILE *file) {
    std::string text;
    bool ended = false;
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n')
        if (c == '\0')
            ended = true;
        else if (!ended)
            text += static_cast<char>(c);
    line = String(text.c_str());
    return c == EOF ? -1 : 0;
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
    file.readFile(file.path());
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
    if (!context.isEmpty())
        if (VyVar *variant = find(name + "__" + context))
            return variant;
    return find(name);
}

VyVar *VyEnvironment::store(String const &name, String const &value, int mode, int protect) {
    int slot = findSlot(&name);
    VyVar *var = static_cast<VyVar *>(at(slot));
    if (var == nullptr) {
        var = new VyVar(name, value, mode);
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
    VyEnvIter it(other);
    for (VyVar *var = it.first(); var != nullptr; var = it.next()) {
        int protect = var->mode == VyVar::PW || var->mode == VyVar::PO ? 0 : 1;
        store(var->name, var->value, var->mode, protect);
    }
}

// Lines are read whole, however long: a line cut into pieces would lose the
// end of its value and its mode, and the rest could pass for a variable of
// its own.
int VyEnvironment::readFile(PathName const &path) {
    FILE *file = win::fopen(path.fullPath(), "r");
    if (file == nullptr)
        return -1;
    String line;
    for (;;) {
        int rc = readWholeLine(line, file);
        if (rc != 0 && line.isEmpty())
            break;
        if (line.chars()[0] != '#' && line.chars()[0] != '%')
            parseLine(line);
        if (rc != 0)
            break;
    }
    // A stream that opened but cannot be read (a folder, a failing disk)
    // counts as a file that is not there; what was read before stays.
    int failed = std::ferror(file);
    std::fclose(file);
    return failed ? -1 : 0;
}

void VyEnvironment::parseLine(String const &line) {
    String name, value, mode;
    if (splitLine(line, name, value, mode) != 0)
        return;
    if (name.length() > 3 && std::strncmp(name, "Vy_", 3) == 0)
        store(name, value, VyVar::parseMode(mode), 1);
}

int VyEnvironment::splitLine(String const &line, String &name, String &value, String &mode) {
    // Up to the first NUL, as every text comparison sees the line.
    unsigned int end = static_cast<unsigned int>(std::strlen(line));
    unsigned int i = 0;
    while (i < end && localeIsSpace(byteAt(line, i)))
        ++i;
    unsigned int nameStart = i;
    while (i < end && (localeIsAlnum(byteAt(line, i)) || line.chars()[i] == '_'))
        ++i;
    if (i == nameStart)
        return -1;
    unsigned int nameEnd = i;
    while (i < end && localeIsSpace(byteAt(line, i)))
        ++i;
    if (i == end || line.chars()[i] != '=')
        return -1;
    ++i;
    while (i < end && localeIsSpace(byteAt(line, i)))
        ++i;
    unsigned int valueStart = i;
    while (i < end && line.chars()[i] != ';')
        ++i;
    unsigned int valueEnd = i;
    bool semicolon = i < end;
    if (!semicolon)
        while (valueEnd > valueStart && localeIsSpace(byteAt(line, valueEnd - 1)))
            --valueEnd;
    String modeText("RW");
    if (semicolon) {
        ++i;
        while (i < end && localeIsSpace(byteAt(line, i)))
            ++i;
        unsigned int modeStart = i;
        while (i < end && localeIsAlpha(byteAt(line, i)))
            ++i;
        if (i > modeStart)
            modeText = String(line(static_cast<int>(modeStart), static_cast<int>(i - modeStart)));
    }
    name = String(line(static_cast<int>(nameStart), static_cast<int>(nameEnd - nameStart)));
    value = valueEnd > valueStart
                ? String(line(static_cast<int>(valueStart), static_cast<int>(valueEnd - valueStart)))
                : String();
    mode = modeText;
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
