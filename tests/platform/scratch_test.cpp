#include "platform/scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <unistd.h>

#include "platform/files.h"
#include "tests/support/scratchdir.h"

// Each case runs in a death-test child, so that the handlers and the
// signals stay there.

namespace {

class ScratchTest : public ::testing::Test {
protected:
    std::string made(char const *name) const { return scratch_.write(name, name); }
    bool exists(char const *name) const { return scratch_.exists(name); }
    ScratchDir scratch_;
};

}  // namespace

// The file held goes, the one released stays, and the process ends by the
// signal itself.
TEST_F(ScratchTest, HeldFilesGoWhenATerminatingSignalEndsTheProcess) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::string held = made("held"), released = made("released");
        EXPECT_EXIT(
            {
                win::_holdScratchFile(scratch_.sys("held").c_str());
                win::_holdScratchFile(scratch_.sys("released").c_str());
                win::_releaseScratchFile(scratch_.sys("released").c_str());
                raise(signal);
                _exit(0);
            },
            ::testing::KilledBySignal(signal), "");
        EXPECT_FALSE(exists("held"));
        EXPECT_TRUE(exists("released"));
    }
}

// A signal the process ignores stays ignored: a run under nohup goes on,
// and so does its file.
TEST_F(ScratchTest, AnIgnoredSignalStaysIgnored) {
    made("held");
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            win::_holdScratchFile(scratch_.sys("held").c_str());
            raise(SIGHUP);
            _exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(exists("held"));
}

// The table is fixed: past it a file is refused, not held, and nothing
// else changes.
TEST_F(ScratchTest, TheTableIsBounded) {
    EXPECT_EXIT(
        {
            for (int i = 0; i < win::SCRATCH_FILES; ++i)
                if (win::_holdScratchFile(scratch_.sys("f" + std::to_string(i)).c_str()) != 0)
                    _exit(1);
            if (win::_holdScratchFile(scratch_.sys("more").c_str()) != -1 || errno != ENOSPC)
                _exit(2);
            win::_releaseScratchFile(scratch_.sys("f0").c_str());
            _exit(win::_holdScratchFile(scratch_.sys("more").c_str()) == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}
