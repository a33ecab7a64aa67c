#include "base/msgmodule.h"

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

// Never destroyed: a message may be built from a static destructor, after
// the order of destruction has taken away whatever it would look up.
CList<MessageModule> &moduleList() {
    static CList<MessageModule> *list = new CList<MessageModule>;
    return *list;
}

}  // namespace

struct MessageModule::Text {
    Text(int i, char const *t) : index(i), text(t) {}
    int index;
    MessageTemplate text;
};

MessageModule::MessageModule(int module) : module_(module), status_(0) {
    CList<MessageModule> &list = moduleList();
    if (list.count() == 0)
        list.append(new MessageModule(BUILT_IN_MODULE, BUILT_IN));
    status_ = readFile();
}

MessageModule::MessageModule(int module, Entry const *entries) : module_(module), status_(0) {
    for (Entry const *e = entries; e->text; ++e)
        store(e->number % 1000, e->text);
}

MessageModule::~MessageModule() {
    texts_.destroyAll();
    moduleList().remove(this);
}

MessageModule *MessageModule::find(int module) {
    CList<MessageModule> &list = moduleList();
    if (list.count() == 0)
        list.append(new MessageModule(BUILT_IN_MODULE, BUILT_IN));
    for (unsigned int i = 0; i < list.count(); ++i) {
        if (list.at(int(i))->module_ == module)
            return list.at(int(i));
    }
    MessageModule *made = new MessageModule(module);
    list.append(made);
    return made;
}

MessageTemplate const *MessageModule::lookup(int index) const {
    for (unsigned int i = 0; i < texts_.count(); ++i) {
        if (texts_.at(int(i))->index == index)
            return &texts_.at(int(i))->text;
    }
    return nullptr;
}

int MessageModule::readFile() {
    return 0;
}

void MessageModule::store(int index, char const *text) {
    texts_.append(new Text(index, text));
}
