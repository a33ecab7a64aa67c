#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// What the generator's tests read and write on disk: a file's whole text
// and a fresh folder a test, removed with its content afterwards.

namespace stubgen_test {

// The file's bytes, or "" when it cannot be read (the comparison then fails).
inline std::string contents(std::filesystem::path const &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Scratch {
public:
    Scratch() {
        char name[] = "/tmp/vy_stubgen_XXXXXX";
        char *made = mkdtemp(name);
        path_ = made != nullptr ? made : "";
    }
    ~Scratch() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    Scratch(Scratch const &) = delete;
    Scratch &operator=(Scratch const &) = delete;
    std::filesystem::path const &path() const { return path_; }

    // A description below the folder, its subfolders made as needed.
    void write(std::string const &name, std::string const &text) const {
        std::filesystem::create_directories((path_ / name).parent_path());
        std::ofstream(path_ / name, std::ios::binary) << text;
    }

private:
    std::filesystem::path path_;
};

// A run's status and what it said on its error stream.
struct Outcome {
    int status;
    std::string err;
};

}  // namespace stubgen_test
