#pragma once

#include "base/clist.h"
#include "base/message.h"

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
// reads its texts once, when it is first asked for, and keeps them to the
// end of the process.
class MessageModule {
public:
    // One built-in text; a table of them ends with a null text.
    struct Entry {
        int number;
        char const *text;
    };

    // Reads the module's texts (readFile) and keeps the result as status.
    explicit MessageModule(int module);
    MessageModule(MessageModule const &) = delete;
    MessageModule &operator=(MessageModule const &) = delete;
    // Deletes the texts and leaves the module list.
    virtual ~MessageModule();

    // The module of that number, made and listed on first use; the built-in
    // module 1 is always the first of the list.
    static MessageModule *find(int module);

    // The template of an index, or null when the module has none.
    MessageTemplate const *lookup(int index) const;
    // Loads the module's texts: 0 when they were loaded, -1 when not.
    int readFile();

    int module() const { return module_; }
    // 0 when the texts were loaded, -1 when loading them failed.
    int status() const { return status_; }

private:
    struct Text;
    // The built-in module from its table.
    MessageModule(int module, Entry const *entries);
    void store(int index, char const *text);

    int32_t module_;
    int32_t status_;
    CList<Text> texts_;  // owned
};
