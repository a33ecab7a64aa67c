#pragma once

#include "tool/writer.h"

#include <cerrno>
#include <string>
#include <vector>

// An OutputWriter into memory: the bytes, the size of every drain, and on
// cue a failure from a given drain on.
class StringWriter : public OutputWriter {
public:
    // failAt: the index of the first drain that fails with ENOSPC; -1 never.
    explicit StringWriter(int failAt = -1) : failAt_(failAt) {}

    std::string text;
    std::vector<size_t> drains;

protected:
    int drain(char const *data, size_t size) override {
        drains.push_back(size);
        if (failAt_ >= 0 && drains.size() > static_cast<size_t>(failAt_)) {
            errno = ENOSPC;
            return -1;
        }
        text.append(data, size);
        return 0;
    }

private:
    int failAt_;
};
