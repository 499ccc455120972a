#include "platform/storage/FileSystem.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using platform::FileSystem;
using platform::KeyValueStore;
using testing_support::TempDir;

namespace {

std::string readAll(const std::string& path) {
    std::string s;
    FileSystem::readFile(path, s);
    return s;
}

} // namespace

TEST(KeyValueStore, ValuesSurviveARestartWithTheirTypes) {
    TempDir dir;
    const std::string path = dir.file("settings.json");
    {
        KeyValueStore store(path);
        store.setBoolForKey("sound_enabled", false);
        store.setIntegerForKey("session_count", 7);
        store.setIntegerForKey("negative", -123456);
        store.setFloatForKey("volume", 0.6f);
        store.setFloatForKey("whole_float", 2.0f);
        store.setStringForKey("player_name", "Brave \"Otter\" \xc3\xa9\n");
        ASSERT_TRUE(store.flush());
    }
    KeyValueStore again(path);
    EXPECT_FALSE(again.getBoolForKey("sound_enabled", true));
    EXPECT_EQ(again.getIntegerForKey("session_count"), 7);
    EXPECT_EQ(again.getIntegerForKey("negative"), -123456);
    EXPECT_FLOAT_EQ(again.getFloatForKey("volume"), 0.6f);
    // A whole float must come back as a float, not turn into an int key.
    EXPECT_FLOAT_EQ(again.getFloatForKey("whole_float", -1), 2.0f);
    EXPECT_EQ(again.getIntegerForKey("whole_float", -1), -1);
    EXPECT_EQ(again.getStringForKey("player_name"), "Brave \"Otter\" \xc3\xa9\n");
    EXPECT_TRUE(again.getSetAsidePath().empty());
}

TEST(KeyValueStore, MissingKeysAndOtherTypesReadAsTheDefault) {
    TempDir dir;
    KeyValueStore store(dir.file("settings.json"));
    store.setStringForKey("s", "7");
    store.setIntegerForKey("i", 1);
    EXPECT_TRUE(store.getBoolForKey("absent", true));
    EXPECT_EQ(store.getIntegerForKey("absent", 42), 42);
    EXPECT_EQ(store.getStringForKey("absent", "x"), "x");
    EXPECT_EQ(store.getIntegerForKey("s", -1), -1);
    EXPECT_TRUE(store.getBoolForKey("i", true));
    EXPECT_FALSE(FileSystem::fileExists(dir.file("settings.json"))) << "nothing is written before a flush";
}

TEST(KeyValueStore, UnwritableFileReportsFailureAndKeepsValues) {
    TempDir dir;
    // The store's folder is blocked by a plain file, so nothing can be written there.
    ASSERT_TRUE(FileSystem::writeFileAtomically(dir.file("blocker"), "x"));
    KeyValueStore store(dir.file("blocker/settings.json"));
    store.setIntegerForKey("session_count", 3);
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(store.getIntegerForKey("session_count"), 3);
}

TEST(KeyValueStore, UnreadableFileIsKeptAsideAndDefaultsAreUsed) {
    const char* cases[] = {
        "{\"session_count\": 3,",              // cut off mid-write by an older version
        "\x01\x02 garbage \xff",               // not text at all
        "[1, 2, 3]",                           // JSON, but not a table of settings
        "",                                    // empty file
    };
    for (const char* content : cases) {
        SCOPED_TRACE(content);
        TempDir dir;
        const std::string path = dir.file("settings.json");
        ASSERT_TRUE(FileSystem::writeFileAtomically(path, content));

        KeyValueStore store(path);
        EXPECT_EQ(store.getIntegerForKey("session_count", 0), 0);
        ASSERT_FALSE(store.getSetAsidePath().empty());
        EXPECT_EQ(readAll(store.getSetAsidePath()), content) << "the bad file is kept as it was";
        EXPECT_FALSE(FileSystem::fileExists(path));

        store.setIntegerForKey("session_count", 1);
        ASSERT_TRUE(store.flush());
        KeyValueStore again(path);
        EXPECT_EQ(again.getIntegerForKey("session_count"), 1);
        EXPECT_TRUE(again.getSetAsidePath().empty());
    }
}

// Files of the right name that are no table of settings: they are kept aside and nothing of
// them is read, without running the reader's stack out or stopping at a NUL byte.
TEST(KeyValueStore, HostileFilesAreSetAsideWithoutHarm) {
    using namespace std::string_literals;
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string cases[] = {
        deep,
        "{\"session_count\": 3}\0 junk"s,
        "{\"session_count\": 3, \"name\": \"a\0b\"}"s,
    };
    for (const std::string& content : cases) {
        SCOPED_TRACE(content.substr(0, 40));
        TempDir dir;
        const std::string path = dir.file("settings.json");
        ASSERT_TRUE(FileSystem::writeFileAtomically(path, content));
        KeyValueStore store(path);
        EXPECT_EQ(store.getIntegerForKey("session_count", 0), 0);
        ASSERT_FALSE(store.getSetAsidePath().empty());
        EXPECT_EQ(readAll(store.getSetAsidePath()), content);
    }

    // Deep nesting under one key costs that key only.
    TempDir dir;
    const std::string path = dir.file("settings.json");
    ASSERT_TRUE(FileSystem::writeFileAtomically(path, "{\"deep\": " + deep + ", \"sound_enabled\": false}"));
    KeyValueStore store(path);
    EXPECT_FALSE(store.getBoolForKey("sound_enabled", true));
    EXPECT_TRUE(store.getSetAsidePath().empty());
}

// A folder, a named pipe or a device where the file should be is not read (a pipe would block
// the start for ever, a device never end), not moved, and the game starts from defaults.
TEST(KeyValueStore, SomethingOtherThanAFileIsLeftAlone) {
    enum Kind { Folder, Pipe, DeviceLink };
    for (Kind kind : {Folder, Pipe, DeviceLink}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        const std::string path = dir.file("settings.json");
        if (kind == Folder) {
            ASSERT_TRUE(std::filesystem::create_directory(path));
        } else if (kind == Pipe) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink("/dev/zero", path);
        }

        KeyValueStore store(path);
        EXPECT_EQ(store.getIntegerForKey("session_count", 5), 5);
        EXPECT_TRUE(store.getSetAsidePath().empty());
        const auto status = std::filesystem::symlink_status(path).type();
        EXPECT_EQ(status, kind == Folder       ? std::filesystem::file_type::directory
                          : kind == Pipe       ? std::filesystem::file_type::fifo
                                               : std::filesystem::file_type::symlink);
    }
}

// JSON has no infinity: a number beyond the range of doubles in a hand-edited file, or a float
// the game computed as infinity or NaN, must not cost the other settings on the next start.
TEST(KeyValueStore, NumbersJsonCannotHoldAreDroppedNotWritten) {
    TempDir dir;
    const std::string path = dir.file("settings.json");
    ASSERT_TRUE(FileSystem::writeFileAtomically(
        path, R"({"session_count":41,"sound_enabled":false,"x":2e308,"y":-2e308})"));
    {
        KeyValueStore store(path);
        EXPECT_FALSE(store.hasKey("x"));
        EXPECT_FALSE(store.hasKey("y"));
        store.setFloatForKey("volume", std::numeric_limits<float>::infinity());
        store.setFloatForKey("speed", std::numeric_limits<float>::quiet_NaN());
        store.setFloatForKey("zoom", 1.5f);
        ASSERT_TRUE(store.flush());
        EXPECT_FALSE(store.hasKey("volume"));
    }
    for (int start = 0; start < 2; ++start) {
        KeyValueStore store(path);
        EXPECT_TRUE(store.getSetAsidePath().empty()) << readAll(path);
        EXPECT_EQ(store.getIntegerForKey("session_count"), 41);
        EXPECT_FALSE(store.getBoolForKey("sound_enabled", true));
        EXPECT_FLOAT_EQ(store.getFloatForKey("zoom"), 1.5f);
        EXPECT_FALSE(store.hasKey("speed"));
        ASSERT_TRUE(store.flush());
    }
}

// Every number in the file reads as the double nearest its text, and is written back as text
// that reads as that same double again.
TEST(KeyValueStore, NumbersReadAsTheNearestDoubleAndStayIt) {
    const char* numbers[] = {"0e304", "-0.0e-5", "0.1", "10.60000042384182712", "5e-324", "2.2250738585072011e-308",
                             "1.7976931348623157e308", "92222222222222222222222222222.222", "3000000000",
                             "-2147483649", "123456789012345678901234567890e-20"};
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        TempDir dir;
        const std::string path = dir.file("settings.json");
        ASSERT_TRUE(FileSystem::writeFileAtomically(path, std::string(R"({"x":)") + number + "}"));
        KeyValueStore store(path);
        ASSERT_TRUE(store.hasKey("x"));
        ASSERT_TRUE(store.flush());
        const std::string written = readAll(path);
        const auto at = written.find("\"x\": ");
        ASSERT_NE(at, std::string::npos) << written;
        const double back = std::strtod(written.c_str() + at + 5, nullptr);
        EXPECT_EQ(back, std::strtod(number, nullptr)) << written;
        EXPECT_EQ(std::signbit(back), std::signbit(std::strtod(number, nullptr))) << written;
    }
}

// A child process rewrites the store from the "old" generation to the "new" one and is killed at
// a random moment. Whenever it dies, the file must read back whole, as one generation or the
// other, and never be set aside as unreadable.
TEST(KeyValueStore, KillDuringFlushLeavesOldOrNewFile) {
    TempDir dir;
    const std::string path = dir.file("settings.json");
    const int kKeys = 300;
    const std::string padding(200, 'p');
    auto fill = [&](KeyValueStore& s, int generation) {
        for (int k = 0; k < kKeys; ++k) {
            s.setIntegerForKey("key_" + std::to_string(k), generation);
            s.setStringForKey("text_" + std::to_string(k), padding + std::to_string(generation));
        }
    };
    {
        KeyValueStore s(path);
        fill(s, 0);
        ASSERT_TRUE(s.flush());
    }

    auto startWriter = [&](int generation) {
        pid_t child = ::fork();
        if (child == 0) {
            KeyValueStore s(path);
            fill(s, generation);
            s.flush();
            ::_exit(0);
        }
        return child;
    };
    // How long one whole save takes here (disks differ a lot): kills are spread over that time
    // and a little beyond, so both outcomes come up.
    auto t0 = std::chrono::steady_clock::now();
    pid_t probe = startWriter(0);
    ASSERT_GT(probe, 0);
    ::waitpid(probe, nullptr, 0);
    const auto saveMicros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - t0).count();
    std::uniform_int_distribution<long> delay(0, std::max<long>(200, long(saveMicros * 1.3)));

    std::mt19937 rng(12345);
    int sawOld = 0, sawNew = 0;
    int generation = 0;
    for (int round = 0; round < 600 && (round < 150 || sawOld == 0 || sawNew == 0); ++round) {
        const int next = generation + 1;
        pid_t child = startWriter(next);
        ASSERT_GT(child, 0);
        ::usleep(useconds_t(delay(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        KeyValueStore s(path);
        ASSERT_TRUE(s.getSetAsidePath().empty()) << "round " << round << ": torn file";
        const int found = s.getIntegerForKey("key_0", -1);
        ASSERT_TRUE(found == generation || found == next) << "round " << round << ": " << found;
        for (int k = 0; k < kKeys; ++k) {
            ASSERT_EQ(s.getIntegerForKey("key_" + std::to_string(k), -1), found) << "round " << round;
            ASSERT_EQ(s.getStringForKey("text_" + std::to_string(k)), padding + std::to_string(found));
        }
        (found == next ? sawNew : sawOld)++;
        generation = found;
    }
    // What a killed writer left behind was cleaned up by the next load.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
        EXPECT_EQ(entry.path().filename(), "settings.json");
    }
    EXPECT_EQ(files, 1);
    // The random delays should have caught both outcomes; if not, the test proved little.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}
