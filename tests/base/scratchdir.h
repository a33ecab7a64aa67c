#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/path.h"

// A fresh folder below /tmp for one test, removed with everything in it
// afterwards (read-only entries included). native() is its Linux path,
// sys() the system form with "\" separators.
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
    // A file holding text, by a name below the folder ("/" or "\" inside).
    void write(std::string const &name, std::string const &text = "x") const {
        FILE *f = std::fopen((native_ + "/" + platform::nativePath(name.c_str())).c_str(), "w");
        if (f) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
    }
    bool exists(std::string const &name) const {
        return win::_access((native_ + "/" + platform::nativePath(name.c_str())).c_str(), 0) == 0;
    }

private:
    std::string native_;
};
