/*
 * Reads a file's bytes unchanged into a string; on failure text keeps its old value and why holds
 * the reason.
 */
#include "stubgen/readfile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace stubgen {

bool readFile(std::string const &path, std::string &text, std::string &why) {
    std::error_code ec;
    // Some systems open a folder as a stream and fail only when it is read.
    if (std::filesystem::is_directory(path, ec)) {
        why = "is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = std::strerror(errno);
        return false;
    }
    std::ostringstream buffer;
    // An empty file sets failbit on buffer and not badbit on in, so it gives empty text and true.
    buffer << in.rdbuf();
    if (in.bad()) {
        why = "read error";
        return false;
    }
    text = buffer.str();
    return true;
}

}  // namespace stubgen
