// The option parser. The first byte picks which options and arguments the
// tool declares (every value kind among them); the rest is the command
// line, words cut at NUL bytes. Parsing, the usage texts and the rest
// words must hold up whatever the words are.
#include "base/clist.h"
#include "base/options.h"
#include "base/pathname.h"
#include "base/string.h"
#include "tests/fuzz/fuzzing.h"
#include "tests/support/handler.h"

#include <string>
#include <vector>

VY_FUZZ_SET_UP(true)

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    if (size == 0)
        return 0;
    HandlerGuard guard;
    int const config = data[0];
    std::vector<std::string> words = fuzz::commandWords("fuzztool", data + 1, size - 1);
    if ((config & 8) && words.size() > 1)
        words.erase(words.begin());  // the first word stands as the program's own path
    std::vector<char *> vector;
    for (std::string &w : words)
        vector.push_back(w.data());
    vector.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    char **argv = vector.data();

    int verbose = 0, count = 0, position = 0;
    short small = 0, smallArg = 0;
    long big = 0, bigArg = 0;
    String name, file;
    CList<String> list, extra;
    Location where, whereArg;
    PathName path, pathArg;

    ToolOptions options(&argc, &argv);
    options.addOption("v", &verbose, ToolOption::Switch, "talk more");
    options.addOption("n", &count, (config & 1) ? ToolOption::Mandatory : 0, "how many");
    options.addOption("s", &small, 0, "a short one");
    options.addOption("l", &big, ToolOption::Extended, "a long one, shown only in the extended usage");
    options.addOption("name", &name, 0, "a name");
    options.addOption("list", &list, 0, "every value kept");
    options.addOption("loc", &where, 0, "a folder");
    options.addOption("path", &path, ToolOption::Extended, "a file");
    options.addHeader("The tool under test.");
    options.addTrailer("Nothing is done with the values.");
    switch ((config >> 1) & 3) {
    case 0:
        break;
    case 1:
        options.addArg("file", &file);
        options.addOptionalArg("position", &position);
        break;
    case 2:
        options.addArg("small", &smallArg);
        options.addArg("big", &bigArg);
        options.addOptionalArg("rest", &extra);
        break;
    default:
        options.addArg("folder", &whereArg);
        options.addArg("target", &pathArg);
        options.addOptionalArg("place");
        break;
    }
    options.setExtraArgs((config & 0x10) ? -1 : (config >> 5) & 3);

    options.parse();
    (void)options.usage(0);
    (void)options.usage(1);
    for (int i = -1; i <= options.restCount(); ++i)
        (void)options.restArg(i).length();
    (void)options.programName();

    list.destroyAll();
    extra.destroyAll();
    return 0;
}
