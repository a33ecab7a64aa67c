/*
 * Prepares a process for fuzzing and supplies its inputs as files or as command words. The scratch
 * folder is made on first request, and both the file writer and the set-up build their paths on
 * it. A failure to make the folder or write a file ends the process through giveUp.
 */
#include "tests/fuzz/fuzzing.h"

#include "base/msgmodule.h"
#include "base/pathname.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fuzz {

namespace {

std::string &scratchPath() {
    static std::string path;
    return path;
}

void removeScratch() {
    // With an error code passed in, a failed removal at exit is ignored instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all(scratchPath(), ignored);
}

[[noreturn]] void giveUp(char const *what, std::string const &path) {
    std::fprintf(stderr, "fuzz set-up: cannot %s %s\n", what, path.c_str());
    std::abort();
}

PathName shippedMessageFile(int module) {
    std::string path = std::string(VY_SOURCE_DIR) + "/install/etc/message/message." + std::to_string(module);
    return PathName(path.c_str());
}

}  // namespace

std::string const &scratch() {
    std::string &path = scratchPath();
    if (path.empty()) {
        char const *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vy_fuzz_XXXXXX";
        // mkdtemp replaces the X's in place, so pattern then holds the real name. The shared path
        // is assigned only after success, since empty means not made yet.
        if (mkdtemp(pattern.data()) == nullptr)
            giveUp("make", pattern);
        path = pattern;
        // Registered after the static path was constructed, so it runs before that string is
        // destroyed.
        std::atexit(&removeScratch);
    }
    return path;
}

std::string writeScratch(std::string const &relative, void const *data, size_t size) {
    std::string path = scratch() + "/" + relative;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<char const *>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so a late write error, or a folder that could not be made, shows
    // in the check below.
    out.close();
    if (!out)
        giveUp("write", path);
    return path;
}

void setUpProcess(bool shippedLocator) {
    std::string const &root = scratch();
    std::error_code error;
    std::filesystem::create_directories(root + "/etc/message", error);
    std::filesystem::copy(std::string(VY_SOURCE_DIR) + "/install/etc/message", root + "/etc/message",
                          std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        giveUp("copy the message files to", root);
    // Set before anything reads the process environment, so the program's
    // copy of it is made from these values.
    setenv("VY_HOME", root.c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    // setenv copies its arguments, so the temporary string may end here.
    setenv("VeyraUserEnv", (root + "/no-user-file.txt").c_str(), 1);
    if (shippedLocator) {
        MessageModule::setFileLocator(&shippedMessageFile);
        MessageModule::forgetAll();
    }
    // Static, so that it outlives this call.
    static QuietMessenger quiet;  // current from here on
}

std::vector<std::string> commandWords(char const *program, uint8_t const *data, size_t size) {
    std::vector<std::string> words{program};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    // The last word has no NUL to end it: "a", NUL, "b" gives two words after the program, and
    // "a", NUL gives "a" and an empty one. Empty input adds none.
    if (size > 0)
        words.push_back(word);
    return words;
}

}  // namespace fuzz
