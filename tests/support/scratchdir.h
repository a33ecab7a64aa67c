#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/path.h"

// A fresh folder below /tmp for one test (or one fixture), removed with
// everything in it afterwards, read-only entries included. native() is its
// Linux path without a trailing "/", sys() the system form with "\"
// separators. Names below the folder may be written with "/" or "\".
class ScratchDir {
public:
    ScratchDir() {
        static unsigned serial = 0;
        char name[64];
        do {
            std::snprintf(name, sizeof name, "/tmp/vy_scratch_%u_%u", static_cast<unsigned>(win::GetCurrentProcessId()),
                          ++serial);
        } while (win::_mkdir(name) != 0 && errno == EEXIST);  // any other failure: the tests fail, not hang
        native_ = name;
    }
    ~ScratchDir() { std::system(("chmod -R u+rwx '" + native_ + "' 2>/dev/null; rm -rf '" + native_ + "'").c_str()); }
    ScratchDir(ScratchDir const &) = delete;
    ScratchDir &operator=(ScratchDir const &) = delete;

    std::string const &native() const { return native_; }
    std::string sys(std::string const &name = "") const {
        return platform::systemPath((name.empty() ? native_ : native_ + "/" + name).c_str());
    }
    // The Linux path of a name below the folder.
    std::string path(std::string const &name) const { return native_ + "/" + platform::nativePath(name.c_str()); }

    // A file holding text, its missing folders made first; its Linux path.
    std::string write(std::string const &name, std::string const &text = "x") const {
        std::string full = path(name);
        for (size_t slash = native_.size() + 1; (slash = full.find('/', slash)) != std::string::npos; ++slash)
            ::mkdir(full.substr(0, slash).c_str(), 0777);
        if (FILE *f = std::fopen(full.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        return full;
    }
    // The bytes of a file below the folder; empty when it cannot be read.
    std::string read(std::string const &name) const {
        std::string text;
        if (FILE *f = std::fopen(path(name).c_str(), "rb")) {
            char buffer[4096];
            for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                text.append(buffer, got);
            std::fclose(f);
        }
        return text;
    }
    bool exists(std::string const &name) const { return win::_access(path(name).c_str(), 0) == 0; }

private:
    std::string native_;
};

// The names in a folder (a Linux path), sorted, "." and ".." left out;
// none when it cannot be read.
inline std::vector<std::string> namesIn(std::string const &folder) {
    std::vector<std::string> found;
    if (DIR *d = ::opendir(folder.c_str())) {
        while (dirent *e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                found.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(found.begin(), found.end());
    return found;
}
