// The environment-file reader: the input is a site or user file. Each run
// reads it and holds the table against a plain model of the store rules
// (every line through splitLine, the first RO or PO record and the first
// PW record kept, anything else replaced), reads the lines again in the
// opposite order and merges that table in, and writes the table out and
// reads it back: what the writer wrote must come back as the same names
// and values.
#include "environ/vyenv.h"
#include "environ/vyvar.h"
#include "tests/fuzz/fuzzing.h"
#include "tests/support/handler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Record {
    std::string value;
    int mode;
};
typedef std::map<std::string, Record> Model;

[[noreturn]] void fault(char const *what, std::string const &name) {
    std::fprintf(stderr, "envfile: %s: '%s'\n", what, name.c_str());
    std::abort();
}

void modelStore(Model &model, std::string const &name, std::string const &value, int mode, int protect) {
    auto found = model.find(name);
    if (found == model.end()) {
        model[name] = Record{value, mode};
        return;
    }
    int present = found->second.mode;
    if (present == VyVar::RO || present == VyVar::PO || (present == VyVar::PW && protect == 1))
        return;
    found->second = Record{value, mode};
}

// The lines as the reader takes them: cut at each line feed and at the
// first NUL, comments and empty lines passed over.
std::vector<std::string> linesOf(uint8_t const *data, size_t size) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        std::string line(reinterpret_cast<char const *>(data) + start, end - start);
        line = line.substr(0, std::strlen(line.c_str()));
        if (!line.empty() && line[0] != '#' && line[0] != '%')
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

Model modelOf(std::vector<std::string> const &lines) {
    Model model;
    for (std::string const &line : lines) {
        String name, value, mode;
        if (VyEnvironment::splitLine(String(line.c_str()), name, value, mode) != 0)
            continue;
        if (name.length() > 3 && std::strncmp(name, "Vy_", 3) == 0)
            modelStore(model, name.chars(), value.chars(), VyVar::parseMode(mode), 1);
    }
    return model;
}

void compare(VyEnvironment const &table, Model const &model, char const *which) {
    if (table.count() != model.size())
        fault(which, "the table holds another number of records than the model");
    for (auto const &entry : model) {
        VyVar const *var = table.find(String(entry.first.c_str()));
        if (var == nullptr)
            fault("a record is missing", entry.first);
        if (entry.second.value != var->value.chars())
            fault("a value differs from the model", entry.first);
        if (entry.second.mode != var->mode)
            fault("a mode differs from the model", entry.first);
    }
}

}  // namespace

VY_FUZZ_SET_UP(true)

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    HandlerGuard guard;
    std::string path = fuzz::writeScratch("site.txt", data, size);
    VyFileEnvironment first{PathName(path.c_str())};
    if (first.load() != 0)
        fault("a readable file did not load", path);
    std::vector<std::string> lines = linesOf(data, size);
    Model model = modelOf(lines);
    compare(first, model, "as read");

    // The same lines the other way round: other records win where a name
    // repeats. Merging follows the merge rule: PW and PO records come in
    // unprotected, the others protected.
    std::string reversedText;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        reversedText += *line + "\n";
    std::string otherPath = fuzz::writeScratch("user.txt", reversedText.data(), reversedText.size());
    VyFileEnvironment second{PathName(otherPath.c_str())};
    if (second.load() != 0)
        fault("a readable file did not load", otherPath);
    Model otherModel = modelOf(std::vector<std::string>(lines.rbegin(), lines.rend()));
    compare(second, otherModel, "read in reverse");
    VyFileEnvironment merged(first);
    merged.merge(second);
    for (auto const &entry : otherModel) {
        int mode = entry.second.mode;
        modelStore(model, entry.first, entry.second.value, mode,
                   mode == VyVar::PW || mode == VyVar::PO ? 0 : 1);
    }
    compare(merged, model, "merged");

    // Written out and read back: the values survive, every mode becomes RW.
    std::string copyPath = fuzz::scratch() + "/written.txt";
    if (first.writeFile(PathName(copyPath.c_str())) != 0)
        return 0;
    VyFileEnvironment back{PathName(copyPath.c_str())};
    back.load();
    if (back.count() != first.count())
        fault("the written table", "holds another number of records");
    VyEnvIter it(first);
    for (VyVar *var = it.first(); var != nullptr; var = it.next()) {
        VyVar const *again = back.find(var->name);
        if (again == nullptr || std::strcmp(again->value, var->value) != 0)
            fault("a value changed on its way through the written file", var->name.chars());
    }
    return 0;
}
