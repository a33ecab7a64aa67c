#include "tests/environ/envfixture.h"

#include "environ/environ.h"
#include "environ/host.h"
#include "environ/ubenv.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"

namespace fs = std::filesystem;

EnvFixture::EnvFixture() : previous_(VyUBEnvironment::setInstance(nullptr)) {
    std::vector<std::string> suite;
    for (char const *const *e = Environ::copy(); *e != nullptr; ++e) {
        std::string entry(*e);
        if (entry.size() > 3 && std::toupper(static_cast<unsigned char>(entry[0])) == 'V' &&
            std::toupper(static_cast<unsigned char>(entry[1])) == 'Y' && entry[2] == '_')
            suite.push_back(entry.substr(0, entry.find('=')));
    }
    for (std::string const &name : suite)
        unset(name.c_str());
    unset("VeyraUserEnv");
    unset("LC_CTYPE");
    unset("LC_COLLATE");
    Vy_Host::forgetUser();

    static int serial = 0;
    fs::path base = fs::temp_directory_path() /
                    ("vyenv-test-" + std::to_string(win::GetCurrentProcessId()) + "-" + std::to_string(++serial));
    fs::remove_all(base);
    fs::create_directories(base);
    dir_ = base.string();
}

EnvFixture::~EnvFixture() {
    delete VyUBEnvironment::setInstance(previous_);
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->present)
            Environ::set(it->name.c_str(), it->value.c_str());
        else
            Environ::unset(it->name.c_str());
    }
    Vy_Host::forgetUser();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void EnvFixture::save(char const *name) {
    std::string upper(name);
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (Saved const &s : saved_)
        if (s.name == upper)
            return;
    char const *value = Environ::get(name);
    saved_.push_back({upper, value != nullptr, value != nullptr ? value : ""});
}

void EnvFixture::set(char const *name, char const *value) {
    save(name);
    Environ::set(name, value);
}

void EnvFixture::unset(char const *name) {
    save(name);
    Environ::unset(name);
}

std::string EnvFixture::write(std::string const &relative, std::string const &content) const {
    fs::path path = fs::path(dir_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

std::string EnvFixture::read(std::string const &relative) const {
    std::ifstream in(fs::path(dir_) / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
