// Message files. The first byte picks the module the input becomes the file
// of: module 11, whose own messages report the reader's errors while the
// file is being read, or a module no code raises. The file is found the way
// every program finds it (the installation layout below VY_HOME), read on
// the first message, and every text it gave is then filled with arguments.
// A module whose file is a folder must fail to load, not end the process.
#include "base/exchandler.h"
#include "base/message.h"
#include "base/msgmodule.h"
#include "environ/msgfiles.h"
#include "tests/fuzz/fuzzing.h"
#include "tests/support/handler.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int const OWN_MODULE = 77;
int const READER_MODULE = 11;
int const FOLDER_MODULE = 78;  // its "file" is a folder: a read error every time

std::string shippedText(int module) {
    std::ifstream in(std::string(VY_SOURCE_DIR) + "/install/etc/message/message." + std::to_string(module),
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string fileOf(int module) { return "etc/message/message." + std::to_string(module); }

void fill(MessageTemplate const &text) {
    MessageTemplate copy(text);
    copy.addArg("first");
    copy.addArg(String('%', 3));
    copy.addArg("%1 %2 %%");
    copy.addArg("");
    (void)copy.text().length();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::setUpProcess(false);
    // Installed by the environment library's own initialiser in a program
    // that uses the environment; this one names nothing else of it, so the
    // linker would leave that initialiser out.
    MessageModule::setFileLocator(&vyMessageFileName);
    // The layout reads each folder once, so the file must be there before
    // the first message looks for it.
    fuzz::writeScratch(fileOf(OWN_MODULE), "", 0);
    fuzz::writeScratch(fileOf(FOLDER_MODULE) + "/inside", "", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    if (size == 0)
        return 0;
    HandlerGuard guard;
    int module = (data[0] & 1) ? READER_MODULE : OWN_MODULE;
    fuzz::writeScratch(fileOf(module), data + 1, size - 1);
    MessageModule::forgetAll();

    // The first message of the module reads the file; a syntax error in it
    // raises messages of module 11 while module 11 may be the one loading.
    guard->raise(ERROR, module * 1000 + 1) << "argument" << 42 << String("%");
    MessageModule *found = MessageModule::find(module);
    if (found->status() == 0) {
        DictIter<int, MessageTemplate> it(*found);
        int filled = 0;
        for (it.first(); it.current() != nullptr && filled < 1000; it.next(), ++filled) {
            fill(*it.value());
            Message message(WARNING, module * 1000 + *it.key());
            message << "a" << -1 << 'c' << 3ul;
            (void)message.text();
        }
    }
    (void)guard->count();
    for (int i = 0; i < guard.count(); ++i)
        (void)guard.text(i);

    // A file that cannot be read is the module's failure, every time.
    guard->raise(ERROR, FOLDER_MODULE * 1000 + 1);
    if (MessageModule::find(FOLDER_MODULE)->status() != -1) {
        std::fprintf(stderr, "msgfile: a folder was read as a message file\n");
        std::abort();
    }

    if (module == READER_MODULE) {
        std::string shipped = shippedText(READER_MODULE);
        fuzz::writeScratch(fileOf(READER_MODULE), shipped.data(), shipped.size());
    }
    MessageModule::forgetAll();
    return 0;
}
