#include "base/msgmodule.h"
#include "base/pathname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every test of the ORB counts the messages it causes; the texts come from
// the message files of the source tree, so that no test sees messages about
// a message file that is missing where the process happens to run.
PathName shippedMessageFile(int module) {
    std::string path = std::string(VY_SOURCE_DIR) + "/install/etc/message/message." +
                       std::to_string(module);
    return PathName(path.c_str());
}

class ShippedMessageFiles : public ::testing::Environment {
public:
    void SetUp() override {
        previous_ = MessageModule::setFileLocator(&shippedMessageFile);
        MessageModule::forgetAll();
    }
    void TearDown() override {
        MessageModule::forgetAll();
        MessageModule::setFileLocator(previous_);
    }

private:
    MessageModule::FileLocator previous_ = nullptr;
};

::testing::Environment *const shippedMessageFiles =
    ::testing::AddGlobalTestEnvironment(new ShippedMessageFiles);

}  // namespace
