#pragma once

#include "base/msgmodule.h"

#include <string>

// Reads message texts from the installation folder of the source tree for
// the lifetime of the object, so that tests see the shipped texts and no
// messages about a missing message file.
class ShippedMessages {
public:
    ShippedMessages() : previous_(MessageModule::setFileLocator(&shipped)) {
        MessageModule::forgetAll();
    }
    ~ShippedMessages() {
        MessageModule::forgetAll();
        MessageModule::setFileLocator(previous_);
    }
    ShippedMessages(ShippedMessages const &) = delete;
    ShippedMessages &operator=(ShippedMessages const &) = delete;

    static PathName shipped(int module) {
        std::string path = std::string(VY_SOURCE_DIR) + "/install/etc/message/message." +
                           std::to_string(module);
        return PathName(path.c_str());
    }

private:
    MessageModule::FileLocator previous_;
};
