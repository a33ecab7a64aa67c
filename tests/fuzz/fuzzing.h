#pragma once

#include "base/messenger.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What every fuzz target shares: one scratch folder per process for the
// readers that want a file, a process environment that keeps the suite's
// own files inside it, and a messenger that prints nothing (a message
// printed at once, such as a duplicate option's warning, would flood the
// fuzzer's output without telling it anything).
namespace fuzz {

// The scratch folder of this process (Linux form, no trailing "/"): made on
// first use below TMPDIR (or /tmp) and removed with everything in it at exit.
std::string const &scratch();

// Writes the bytes to the file below the scratch folder (folders made as
// needed) and answers its full path; aborts when it cannot, since every
// later result would be meaningless.
std::string writeScratch(std::string const &relative, void const *data, size_t size);

// Points VY_HOME, HOME and VeyraUserEnv into the scratch folder, with the
// message files of the source tree copied to etc/message below it, so
// that composing the suite's environment reads no file of the machine's.
// With shippedLocator the message modules read the source tree's files
// directly and the environment is never composed for a message. A
// QuietMessenger is current from then on.
void setUpProcess(bool shippedLocator);

// The words of a command line: the bytes cut at each NUL, the last word
// ended by the end of the input; argv[0] is the program name given.
std::vector<std::string> commandWords(char const *program, uint8_t const *data, size_t size);

// The fuzzer's set-up hook of a target that needs nothing beyond
// setUpProcess.
#define VY_FUZZ_SET_UP(shippedLocator)                         \
    extern "C" int LLVMFuzzerInitialize(int *, char ***) {    \
        fuzz::setUpProcess(shippedLocator);                    \
        return 0;                                              \
    }

class QuietMessenger : public Messenger {
public:
    void message(Message const &) override {}
    void warning(Message const &) override {}
    void error(Message const &) override {}
    void fatal(Message const &) override {}
};

}  // namespace fuzz
