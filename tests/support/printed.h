#pragma once

#include "base/message.h"
#include "base/messenger.h"

#include <algorithm>
#include <string>
#include <vector>

// The current messenger while it lives: keeps the number and text of what
// Message::report prints (every severity) instead of printing it, so that a
// test can assert on what a user would have seen at once.
class PrintedMessages : public Messenger {
public:
    void message(Message const &msg) override { keep(msg); }
    void warning(Message const &msg) override { keep(msg); }
    void error(Message const &msg) override { keep(msg); }
    void fatal(Message const &msg) override { keep(msg); }

    // How many of that number were printed.
    int count(int number) const { return static_cast<int>(std::count(numbers.begin(), numbers.end(), number)); }

    std::vector<int> numbers;
    std::vector<std::string> texts;

private:
    void keep(Message const &msg) {
        numbers.push_back(msg.number());
        texts.push_back(static_cast<char const *>(msg.text()));
    }
};
