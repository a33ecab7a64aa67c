#pragma once

#include "base/exchandler.h"

#include <vector>

#include <gtest/gtest.h>

// Installs a fresh ExceptionHandler as the current one for its lifetime and
// puts the previous one back, so that each test sees only its own messages:
//     HandlerGuard guard;
//     EXPECT_EQ(-1, parse(...));
//     EXPECT_EQ((std::vector<int>{11006, 11010}), guard.numbers());
class HandlerGuard {
public:
    HandlerGuard() : previous_(ExceptionHandler::setInstance(&handler_)) {}
    HandlerGuard(HandlerGuard const &) = delete;
    HandlerGuard &operator=(HandlerGuard const &) = delete;
    ~HandlerGuard() { ExceptionHandler::setInstance(previous_); }

    ExceptionHandler &handler() { return handler_; }
    ExceptionHandler *operator->() { return &handler_; }

    // The numbers of the collected messages, oldest first.
    std::vector<int> numbers() const {
        std::vector<int> result;
        for (unsigned int i = 0; i < handler_.count(); ++i)
            result.push_back(handler_.at(int(i))->number());
        return result;
    }
    // The severities, oldest first.
    std::vector<int> severities() const {
        std::vector<int> result;
        for (unsigned int i = 0; i < handler_.count(); ++i)
            result.push_back(handler_.at(int(i))->severity());
        return result;
    }
    int count() const { return int(handler_.count()); }
    bool contains(int number) const { return handler_.contains(number, 0) != 0; }
    // The text of the message at index (negative: from the newest back).
    String text(int index) const {
        if (index < 0)
            index += count();
        return handler_.at(index)->text();
    }

private:
    ExceptionHandler handler_;  // declared first: installed by previous_'s initialiser
    ExceptionHandler *previous_;
};

// The same as a fixture: derive a test fixture from it, or use it as is
// with TEST_F(HandlerTest, ...).
class HandlerTest : public ::testing::Test {
protected:
    ExceptionHandler &handler() { return guard_.handler(); }
    std::vector<int> numbers() const { return guard_.numbers(); }
    std::vector<int> severities() const { return guard_.severities(); }
    int messageCount() const { return guard_.count(); }
    bool hasMessage(int number) const { return guard_.contains(number); }
    String messageText(int index) const { return guard_.text(index); }

    HandlerGuard guard_;
};
