/*
 * Checks the small value classes of the base library by comparing their results with literal
 * expected values. The longer tests run a table of rows and name the current row with
 * SCOPED_TRACE. Dates depend on process-wide state, the DATE_FORMAT and TZ variables, so those
 * tests change them through a scoped helper that restores them at the end of the block. Reference
 * counting and casts need derived classes to act on, which are defined locally just before the
 * tests that use them.
 */
#include "base/date.h"
#include "base/range.h"
#include "base/refcount.h"
#include "base/rtti.h"
#include "base/versionnum.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

namespace {

// Sets a process variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(char const *name, char const *value) : name_(name) {
        char const *old = std::getenv(name);
        // Remembered apart from the text, so that a variable that was set but empty is not
        // confused with one that was absent.
        hadOld_ = old != nullptr;
        // The text is copied before set() runs, because changing the environment may invalidate
        // the pointer getenv returned.
        if (old)
            old_ = old;
        set(value);
    }
    // An absent variable is removed again, not left behind empty. Nested scopes unwind in reverse
    // order, so an inner TZ gives way to the outer one.
    ~ScopedEnv() { set(hadOld_ ? old_.c_str() : nullptr); }
    void set(char const *value) {
        if (value)
            setenv(name_.c_str(), value, 1);
        else
            unsetenv(name_.c_str());
        // The C library keeps its own idea of the time zone; without this call a changed TZ might
        // not reach later local time conversions.
        tzset();
    }

private:
    std::string name_;
    std::string old_;
    bool hadOld_;
};

}  // namespace

TEST(Range, DefaultAndStreamForm) {
    Range r;
    EXPECT_EQ(0, r.start());
    // The default length is -1, which keeps a default range distinct from one of length 0.
    EXPECT_EQ(-1, r.length());
    std::ostringstream out;
    out << r << ' ' << Range(3, 5);
    EXPECT_EQ("0:-1 3:5", out.str());
}

TEST(Date, DefaultIsUnsetAndSecondsAreKept) {
    EXPECT_EQ(0, Date().seconds());
    EXPECT_FALSE(Date().isSet());
    Date d(1234567890L);
    EXPECT_EQ(1234567890L, d.seconds());
    Date copy(d);
    EXPECT_EQ(d, copy);
    copy = 5L;
    EXPECT_EQ(5L, copy.seconds());
    // Assigning seconds to the copy must leave the original date as it was.
    EXPECT_NE(d, copy);
}

// The format has to be looked up again on each call: the variable changes between the blocks
// within one process. An empty value counts the same as an absent one.
TEST(Date, DateFormatFallsBackToDefault) {
    char const *defaultFormat = "%a %b %e %H:%M:%S %Y";
    {
        ScopedEnv env("DATE_FORMAT", nullptr);
        EXPECT_STREQ(defaultFormat, dateFormat());
    }
    {
        ScopedEnv env("DATE_FORMAT", "");
        EXPECT_STREQ(defaultFormat, dateFormat());
    }
    {
        ScopedEnv env("DATE_FORMAT", "%Y-%m-%d");
        EXPECT_STREQ("%Y-%m-%d", dateFormat());
    }
}

TEST(Date, AsStringUsesLocalTimeAndTheFormat) {
    // A fixed zone makes the expected texts independent of the machine's own setting.
    ScopedEnv tz("TZ", "UTC0");
    {
        ScopedEnv format("DATE_FORMAT", nullptr);
        // An unset date still prints, as second 0. The two spaces before the 1 come from %e, which
        // pads the day to two places.
        EXPECT_STREQ("Thu Jan  1 00:00:00 1970", Date().asString());
        EXPECT_STREQ("Fri Feb 13 23:31:30 2009", Date(1234567890L).asString());
    }
    {
        ScopedEnv format("DATE_FORMAT", "%Y-%m-%d %H:%M");
        EXPECT_STREQ("2009-02-13 23:31", Date(1234567890L).asString());
    }
    {
        // Too long for the 100-character room: no leftover bytes come back.
        ScopedEnv format("DATE_FORMAT", std::string(120, 'x').c_str());
        EXPECT_STREQ("", Date(1234567890L).asString());
    }
    {
        // POSIX zone offsets count westwards, so -2 means two hours east of UTC: 23:31 becomes
        // 01:31 on the next day.
        ScopedEnv localTz("TZ", "XST-2");
        ScopedEnv format("DATE_FORMAT", "%H:%M");
        EXPECT_STREQ("01:31", Date(1234567890L).asString());
    }
}

namespace {

// Records its end in the caller's log: 1 for the hook and 10 for the destructor, so 11 means that
// both ran once. The log must outlive the object.
class Counted : public RefCounted {
public:
    explicit Counted(int *log) : log_(log) {}
    ~Counted() override { *log_ += 10; }
    void onLastUnref() override { *log_ += 1; }

private:
    int *log_;
};

}  // namespace

TEST(RefCounted, LastUnrefCallsHookThenDeletes) {
    int log = 0;
    // Created on the heap because the last unref() deletes it; the test must not delete it as
    // well.
    Counted *object = new Counted(&log);
    EXPECT_EQ(0, object->refCount());
    object->ref();
    object->ref();
    object->unref();
    EXPECT_EQ(0, log);
    EXPECT_EQ(1, object->refCount());
    object->unref();
    EXPECT_EQ(11, log);  // hook, then destructor
}

TEST(RefCounted, CopyStartsUnshared) {
    int log = 0;
    Counted a(&log);
    // This object lives on the stack, so the reference is never given back: an unref() down to 0
    // would delete it.
    a.ref();
    Counted b(a);
    EXPECT_EQ(0, b.refCount());
}

namespace {

// A small hierarchy answering casts the way the proxies do: Left and Right
// share the virtual base RTTI, Both derives from them.
class Left : public virtual RTTI {
public:
    typeinfo const &_type() const override { return typeid(Left); }
    void *_castTo(typeinfo const &t) override {
        // The pointer becomes void * as a Left, so the caller gets the address of the Left part.
        // Other types go on to the shared base.
        if (t == typeid(Left))
            return this;
        return RTTI::_castTo(t);
    }
};

class Right : public virtual RTTI {
public:
    typeinfo const &_type() const override { return typeid(Right); }
    void *_castTo(typeinfo const &t) override {
        if (t == typeid(Right))
            return this;
        return RTTI::_castTo(t);
    }
};

class Both : public Left, public Right {
public:
    typeinfo const &_type() const override { return typeid(Both); }
    void *_castTo(typeinfo const &t) override {
        if (t == typeid(Both))
            return this;
        // The qualified calls bypass virtual dispatch, which would otherwise lead back here
        // without end. For typeid(RTTI) both sides return the same address, so the answer is not
        // ambiguous.
        return _selectCast(t, Left::_castTo(t), Right::_castTo(t));
    }
};

}  // namespace

TEST(RTTI, BaseAnswersOnlyItsOwnType) {
    RTTI plain;
    EXPECT_EQ(typeid(RTTI), plain._type());
    EXPECT_EQ(&plain, plain._castTo(typeid(RTTI)));
    EXPECT_EQ(nullptr, plain._castTo(typeid(int)));
}

// Null answers are ignored and equal ones count once; two different addresses give null. So
// p,p,null,p yields p, while p,null,q yields null.
TEST(RTTI, SelectCastTakesTheOneAgreedAnswer) {
    int p = 0;
    int q = 0;
    struct { char const *name; void *result; void *expected; } cases[] = {
        {"p,null", RTTI::_selectCast(typeid(int), &p, nullptr), &p},
        {"null,p", RTTI::_selectCast(typeid(int), nullptr, &p), &p},
        {"p,p", RTTI::_selectCast(typeid(int), &p, &p), &p},
        {"p,q", RTTI::_selectCast(typeid(int), &p, &q), nullptr},
        {"null,null", RTTI::_selectCast(typeid(int), nullptr, nullptr), nullptr},
        {"null,null,p", RTTI::_selectCast(typeid(int), nullptr, nullptr, &p), &p},
        {"p,null,q", RTTI::_selectCast(typeid(int), &p, nullptr, &q), nullptr},
        {"p,p,null,p", RTTI::_selectCast(typeid(int), &p, &p, nullptr, &p), &p},
        {"null x4", RTTI::_selectCast(typeid(int), nullptr, nullptr, nullptr, nullptr), nullptr},
        {"null,q,null,p", RTTI::_selectCast(typeid(int), nullptr, &q, nullptr, &p), nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.result);
    }
}

TEST(RTTI, DerivedCastsThroughItsBases) {
    Both both;
    RTTI *root = &both;
    EXPECT_EQ(typeid(Both), root->_type());
    EXPECT_EQ(static_cast<void *>(&both), root->_castTo(typeid(Both)));
    // Comparing as void * takes no account of the type, so the expected pointer must first be
    // converted to the base whose address is wanted.
    EXPECT_EQ(static_cast<void *>(static_cast<Left *>(&both)), root->_castTo(typeid(Left)));
    EXPECT_EQ(static_cast<void *>(static_cast<Right *>(&both)), root->_castTo(typeid(Right)));
    // The shared virtual base comes back once, not as an ambiguity.
    EXPECT_EQ(static_cast<void *>(root), root->_castTo(typeid(RTTI)));
    EXPECT_EQ(nullptr, root->_castTo(typeid(int)));
}

// White space goes first and then the text is cut to 20 characters: the row of 22 spaced digits
// still yields 20 digits.
TEST(VersionNumber, TextIsNormalised) {
    struct { char const *in; char const *out; } cases[] = {
        {" 1. 2 ", "1.2"},
        {"1\t.2\n.3", "1.2.3"},
        {"1234567890123456789012345", "12345678901234567890"},
        {" 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2", "12345678901234567890"},
        {"", ""},
        {"   ", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.in);
        VersionNumber v(c.in);
        EXPECT_STREQ(c.out, v.text());
        VersionNumber assigned;
        assigned = c.in;
        EXPECT_STREQ(c.out, assigned.text());
        EXPECT_STREQ(c.out, VersionNumber(String(c.in)).text());
    }
    EXPECT_STREQ("", VersionNumber(static_cast<char const *>(nullptr)).text());
    EXPECT_TRUE(VersionNumber("1.2") == VersionNumber(" 1.2"));
    EXPECT_TRUE(VersionNumber("1.2") != "1.3");
}

TEST(VersionNumber, NextVersionAtEachLevel) {
    std::string nineteen = "1.2.3.4.5.6.7.8.9.1";  // 19 characters
    std::string eighteen = "1.2.3.4.5.6.7.8.91";   // 18 characters
    struct { std::string in; int level; char const *out; } cases[] = {
        {"1.2.3", 1, "1.2.4"},
        {"7", 1, "8"},
        {"1.9", 1, "1.10"},
        {"1.99", 1, "1.100"},
        {"1.09", 1, "1.10"},
        {"", 1, "1"},
        {"1.", 1, "1.1"},
        {"99999999999999999999", 1, ""},       // 21 digits do not fit
        {"1.9999999999999999999", 1, ""},
        {"9999999999999999999", 1, "10000000000000000000"},
        {"1.2", 2, "1.2.1"},
        {"1.2", 3, "1.2.0.1"},
        {"1.2", 5, "1.2.0.0.0.1"},
        {"", 2, "0.1"},
        {"", 3, "0.0.1"},
        {"1.2", 0, "1.2.1"},
        {"1.2", -3, "1.2.1"},
        {nineteen, 2, ""},
        {eighteen, 2, "1.2.3.4.5.6.7.8.91.1"},
        {"1.2", 10, ""},                      // 21 characters
        {"1.2", 9, "1.2.0.0.0.0.0.0.0.1"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.in << "\" level " << c.level);
        EXPECT_STREQ(c.out, nextVersion(VersionNumber(c.in.c_str()), c.level).text());
    }
}

// The expected results fit a search from the deepest level upwards that stops at the first taken
// candidate and returns the one before it. With 1.3 and 1.2.1 taken, that is 1.2.0.1. If the
// deepest is taken the result is empty, even though 1.3 is free.
TEST(VersionNumber, NextFreeVersion) {
    struct { char const *version; std::vector<char const *> taken; char const *out; } cases[] = {
        {"1.2", {}, "1.3"},
        {"1.2", {"1.3"}, "1.2.1"},
        {"1.2", {"1.30"}, "1.2.1"},               // a byte prefix counts as taken
        {"1.2", {"1.3.1"}, "1.2.1"},
        {"1.2", {"1.3", "1.2.1"}, "1.2.0.1"},
        {"1.2", {"1.2.0.0.0.0.0.0.0.1"}, ""},     // the deepest one is taken
        {"1.2", {"1.31", "0.9"}, "1.2.1"},
        {"1.2", {"2", "1.4"}, "1.3"},
        {"", {}, "1"},
        {"", {"1"}, "0.1"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.version);
        std::vector<VersionNumber> store;
        // The list is given addresses of elements in this vector, so the vector must not
        // reallocate while it is being filled.
        store.reserve(c.taken.size());
        SList<VersionNumber> taken;
        for (char const *t : c.taken) {
            store.emplace_back(t);
            taken.append(&store.back());
        }
        EXPECT_STREQ(c.out, nextFreeVersion(VersionNumber(c.version), taken).text());
    }
}
