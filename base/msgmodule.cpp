/*
 * Keeps the texts of numbered messages in one table per module, and all the tables in one
 * process-wide list. A request goes through find(), which answers a listed module or makes one;
 * its constructor lists the object and then reads the file named by the installed locator. The
 * built-in table is listed ahead of the others because failures in reading a file are themselves
 * reported with its texts. After that, loading_ and status_ decide whether lookup() answers from
 * the table, stays quiet or raises an error.
 */
#include "base/msgmodule.h"

#include "base/custfile.h"
#include "base/exchandler.h"
#include "platform/procenv.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

MessageModule::Entry const BUILT_IN[] = {
    {MSGFILE_MSG_READ_FAILED, "Error while reading message file '%'."},
    {MSGFILE_MSG_SYNTAX, "Syntax error at line %, field %."},
    {MSGFILE_MSG_DUPLICATE, "Duplicate message number at line %."},
    {MSGFILE_MSG_NOT_INITIALIZED, "Module % not initialized."},
    {MSGFILE_MSG_NOT_FOUND, "Message not found in module %."},
    {0, nullptr},
};

constexpr int BUILT_IN_MODULE = 1;
constexpr int TABLE_SIZE = 64;

// The default installation folder when VY_HOME is not set either.
char const DEFAULT_HOME[] = "c:\\Merrowin Quorvantis";

// Never destroyed: a message may be built from a static destructor, after
// the order of destruction has taken away whatever it would look up.
CList<MessageModule> &moduleList() {
    static CList<MessageModule> *list = new CList<MessageModule>;
    return *list;
}

// A static inside the function is set on first use, so a module asked for during static
// initialization already finds a locator.
MessageModule::FileLocator &locator() {
    static MessageModule::FileLocator current = &MessageModule::defaultFileName;
    return current;
}

uint32_t hashIndex(int const &index) {
    return static_cast<uint32_t>(index);
}

}  // namespace

PathName MessageModule::defaultFileName(int module) {
    // The look-up must not leave its "not set" behind: the caller reports
    // the error of opening the file, not this one.
    win::DWORD savedError = win::GetLastError();
    std::vector<char> home(256);
    win::DWORD n = win::GetEnvironmentVariableA("VY_HOME", home.data(), static_cast<win::DWORD>(home.size()));
    // A result below the buffer size is the length without the NUL; otherwise it is the size
    // needed with it. A value of 300 characters gives 301, the buffer grows to 302 and the second
    // call gives 300.
    if (n >= home.size()) {
        home.resize(n + 1);
        n = win::GetEnvironmentVariableA("VY_HOME", home.data(), static_cast<win::DWORD>(home.size()));
    }
    win::SetLastError(savedError);
    char const *folder = (n > 0 && n < home.size()) ? home.data() : DEFAULT_HOME;
    if (char *mode = strchr(home.data(), ';'); folder == home.data() && mode != nullptr)
        *mode = '\0';  // "VY_HOME=d:\q;RO" names the folder d:\q
    char extension[16];
    snprintf(extension, sizeof extension, "%d", module);
    return PathName(Location(folder, "etc", "message", nullptr), String("message"),
                    String(extension));
}

MessageModule::FileLocator MessageModule::setFileLocator(FileLocator fileLocator) {
    FileLocator previous = locator();
    // Null brings back the default, so neither the current nor the returned locator is ever null.
    locator() = fileLocator != nullptr ? fileLocator : &MessageModule::defaultFileName;
    return previous;
}

MessageModule::MessageModule(int module)
    : Dictionary<int, MessageTemplate>(&hashIndex, TABLE_SIZE), module_(module), status_(-1) {
    ensureBuiltIn();
    // Listed before its file is read: a message raised while reading finds
    // this module loading instead of making another one.
    moduleList().append(this);
    loading_ = 1;
    status_ = readFile();
    loading_ = 0;
}

MessageModule::MessageModule(int module, Entry const *entries)
    : Dictionary<int, MessageTemplate>(&hashIndex, TABLE_SIZE), module_(module), status_(0) {
    moduleList().append(this);
    // Keys are indexes, not full numbers: 1004 is stored under 4.
    for (Entry const *e = entries; e->text; ++e)
        store(e->number % 1000, e->text);
}

void MessageModule::ensureBuiltIn() {
    if (moduleList().count() == 0)
        new MessageModule(BUILT_IN_MODULE, BUILT_IN);  // lists itself
}

MessageModule::~MessageModule() {
    clear(2);
    moduleList().remove(this);
}

MessageModule *MessageModule::find(int module) {
    ensureBuiltIn();
    CList<MessageModule> &list = moduleList();
    for (unsigned int i = 0; i < list.count(); ++i) {
        if (list.at(int(i))->module_ == module)
            return list.at(int(i));
    }
    return new MessageModule(module);  // lists itself
}

void MessageModule::forgetAll() {
    CList<MessageModule> &list = moduleList();
    // Deleting a module takes it out of the list, so the walk runs backwards: with modules 1, 11,
    // 10 it deletes at positions 2 and 1, and position 0 stays valid.
    for (int i = int(list.count()) - 1; i >= 0; --i) {
        MessageModule *module = list.at(i);
        if (module->module_ != BUILT_IN_MODULE)
            delete module;  // leaves the list
    }
}

MessageTemplate const *MessageModule::lookup(int index) const {
    // Tested before status_, which is still -1 during loading and would raise an error about the
    // half-read module.
    if (loading_)
        return nullptr;
    if (status_ < 0) {
        ExceptionHandler::instance()->raise(ERROR, MSGFILE_MSG_NOT_INITIALIZED) << module_;
        return nullptr;
    }
    // The base class is named because this class's own find(int) hides it.
    MessageTemplate const *text = Dictionary<int, MessageTemplate>::find(index);
    if (text == nullptr) {
        ExceptionHandler::instance()->raise(ERROR, MSGFILE_MSG_NOT_FOUND) << module_;
        return nullptr;
    }
    return text;
}

int MessageModule::readFile() {
    ExceptionHandler *handler = ExceptionHandler::instance();
    PathName path = locator()(module_);
    CustomInputFile in(path);
    int duplicate = 0;
    while (!in.eof()) {
        int index = 0;
        String text;
        in >> index;
        // Taken before nextRecord moves the position on to the following record.
        uint32_t line = in.position().line;
        in >> text >> nextRecord;
        if (in.fail() || in.bad())
            break;
        // The first text of an index wins; a later one only costs a warning.
        if (contains(index)) {
            duplicate = 1;
            handler->raise(WARNING, MSGFILE_MSG_DUPLICATE) << line;
        } else {
            store(index, text);
        }
    }
    if (in.bad()) {
        handler->add(Message::systemError());
        handler->raise(ERROR, MSGFILE_MSG_READ_FAILED) << path;
        return -1;
    }
    if (in.fail()) {
        handler->raise(ERROR, MSGFILE_MSG_SYNTAX) << in.position().line << in.position().field;
        handler->raise(ERROR, MSGFILE_MSG_READ_FAILED) << path;
        return -1;
    }
    // Duplicates do not fail the module. This names the file, which the warnings by line leave
    // out.
    if (duplicate)
        handler->raise(WARNING, MSGFILE_MSG_READ_FAILED) << path;
    return 0;
}

void MessageModule::store(int index, char const *text) {
    put(index, new MessageTemplate(text));
}
