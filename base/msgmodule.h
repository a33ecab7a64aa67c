#pragma once

#include "base/hashtab.h"
#include "base/message.h"
#include "base/pathname.h"

// Module 1: the messages about message files, built into the program.
enum MessageModuleMessageId {
    MSGFILE_MSG_READ_FAILED = 1001,      // path
    MSGFILE_MSG_SYNTAX = 1002,           // line, field
    MSGFILE_MSG_DUPLICATE = 1003,        // line
    MSGFILE_MSG_NOT_INITIALIZED = 1004,  // module
    MSGFILE_MSG_NOT_FOUND = 1005,        // module
};

// The texts of one message module, by index within the module (message
// 11013 is index 13 of module 11). Module 1 is built in; every other module
// reads its texts once, when it is first asked for, from its message file
// (records "index | text" in the customization-file format), and keeps
// them to the end of the process.
class MessageModule : public Dictionary<int, MessageTemplate> {
public:
    // One built-in text; a table of them ends with a null text.
    struct Entry {
        int number;
        char const *text;
    };

    // Where the message file of a module is. The installation layout lives
    // with the environment, above this library, and installs its search
    // here; the default looks in etc\message below the process variable
    // VY_HOME (or the default installation folder).
    typedef PathName (*FileLocator)(int module);

    // Joins the module list, then reads the module's texts (readFile) and
    // keeps the result as status.
    explicit MessageModule(int module);
    MessageModule(MessageModule const &) = delete;
    MessageModule &operator=(MessageModule const &) = delete;
    // Deletes the texts and leaves the module list.
    ~MessageModule() override;

    // The module of that number, made and listed on first use; the built-in
    // module 1 is always the first of the list. A module whose file failed
    // stays listed with status -1 and is not read again.
    static MessageModule *find(int module);

    // The template of an index, or null: ERROR 1004 when the module's file
    // failed, ERROR 1005 when it has no such index. While the module's own
    // file is being read it answers null quietly, so that a broken file
    // cannot recurse through the messages that report it.
    MessageTemplate const *lookup(int index) const;
    // Loads the module's texts: 0 when they were loaded, -1 when not (with
    // the system error and ERROR 1001, or ERROR 1002 and 1001).
    int readFile();

    int module() const { return module_; }
    // 0 when the texts were loaded, -1 when loading them failed.
    int status() const { return status_; }

    // Installs the file search; answers the previous one.
    static FileLocator setFileLocator(FileLocator locator);
    static PathName defaultFileName(int module);
    // Destroys every module but the built-in one, so that the next use
    // reads the files again. For tests.
    static void forgetAll();

private:
    // The built-in module from its table.
    MessageModule(int module, Entry const *entries);
    static void ensureBuiltIn();
    void store(int index, char const *text);

    int32_t module_;
    int32_t status_;
    int loading_ = 0;
};
