/*
 * Checks property lists in memory as XML and on disk as files: values are written, read back and
 * compared, broken input must read as an empty dict, and background writes must complete in the
 * order they were issued. The background tests give BackgroundWriter a QueuedPoster, which holds
 * completions back until runAll, so a test first waits for the writer to go idle and then runs
 * them on its own thread.
 */
#include "platform/storage/FileSystem.h"
#include "platform/storage/PropertyList.h"
#include "platform/storage/TempDir.h"
#include "support/XmlChars.h"

#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using platform::BackgroundWriter;
using platform::FileSystem;
using platform::PlistValue;
using platform::PropertyList;
using testing_support::TempDir;

namespace {

PlistValue sampleOpponents() {
    PlistValue root = PlistValue::makeDict();
    PlistValue list = PlistValue::makeArray();
    for (int i = 0; i < 3; ++i) {
        PlistValue entry;
        entry.set("id", "player-" + std::to_string(i));
        // Names of nothing but spaces catch a reader that trims text; the middle one holds
        // characters that are markup in XML.
        entry.set("name", i == 1 ? std::string("Quick <Fox> & \"Co\"") : std::string("  "));
        entry.set("avatar", i);
        // Past 32 bits for i of 1 and 2 (2469135780246 for 2), so a narrowed integer would not
        // compare equal.
        entry.set("wins", 1234567890123LL * i);
        // 0.1, 1.1 and 2.1 have no exact binary form, so the text needs enough digits to read back
        // as the same double.
        entry.set("rating", 0.1 + i);
        entry.set("online", i % 2 == 0);
        list.push_back(entry);
    }
    root.set("opponents", list);
    root.set("empty_list", PlistValue::makeArray());
    root.set("empty_dict", PlistValue::makeDict());
    // Insertion order puts this key at index 3, where the round-trip test looks for it; sorted
    // keys would put "opponents" there.
    root.set("z_first_in_order", "kept in insertion order");
    root.set("a_second", -5);
    return root;
}

// Collects the tasks the writer posts to the "game thread" so the test decides when they run.
struct QueuedPoster {
    std::mutex mutex;
    std::vector<platform::Task> tasks;
    platform::Poster poster() {
        // The returned function keeps a pointer to this object, so the QueuedPoster has to outlive
        // the writer using it; the tests declare it first.
        return [this](platform::Task t) {
            std::lock_guard<std::mutex> lock(mutex);
            tasks.push_back(std::move(t));
        };
    }
    void runAll() {
        std::vector<platform::Task> batch;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Swapping the batch out lets the tasks run without the lock. A task that posts
            // another would otherwise lock the mutex twice on one thread; its new task waits for
            // the next runAll.
            batch.swap(tasks);
        }
        for (auto& t : batch) t();
    }
};

} // namespace

TEST(PropertyList, NestedValuesRoundTripThroughAFile) {
    TempDir dir;
    const PlistValue root = sampleOpponents();
    ASSERT_TRUE(PropertyList::writeToFile(root, dir.file("recent_opponents.plist")));
    const PlistValue back = PropertyList::readFile(dir.file("recent_opponents.plist"));
    EXPECT_EQ(back, root);
    ASSERT_EQ(back.entries().front().first, "opponents");
    EXPECT_EQ(back.entries()[3].first, "z_first_in_order");
    EXPECT_EQ(back.find("opponents")->items()[1].find("name")->asString(), "Quick <Fox> & \"Co\"");
}

// Texts come back exactly, in values and in keys, whatever line breaks and control characters
// they hold.
TEST(PropertyList, TextsRoundTripWithEveryLineBreak) {
    // An XML reader turns a raw "\r\n" or lone "\r" into "\n", so the first four texts survive
    // only if the carriage return is written another way, such as a character reference.
    const std::string texts[] = {"a\rb", "\r\n", "\r", "end\r", "\n\n", "tab\there", " lead"};
    for (const std::string& text : texts) {
        PlistValue root = PlistValue::makeDict();
        root.set("value", text);
        root.set("key" + text, 1);
        PlistValue back;
        std::string error;
        ASSERT_TRUE(PropertyList::fromXml(PropertyList::toXml(root), back, &error)) << error;
        EXPECT_EQ(back, root) << PropertyList::toXml(root);
    }
}

TEST(PropertyList, WritesOnlyWhatXml10CanCarry) {
    // No character reference can carry these (a strict reader refuses "&#1;"), so they are
    // written as U+FFFD; a NUL does not cut the text short.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string text, back;
    };
    // The length 11 (3 + 1 + 7) keeps the NUL and what follows it in the string. Bad bytes are
    // replaced one by one: "\xff" gives one U+FFFD and the three bytes of the surrogate give
    // three, four in all. 0x7f is allowed in XML 1.0 and stays.
    const Case cases[] = {
        {std::string("Eve\0Mallory", 11), "Eve" + fffd + "Mallory"},
        {"\x01\x1f\x7f", fffd + fffd + "\x7f"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},  // U+FFFE, U+FFFF
        {"\xff\xed\xa0\x80", fffd + fffd + fffd + fffd},  // a stray byte, a surrogate
        {"\xF0\x9F\x98\x80 \xD7\xA9", "\xF0\x9F\x98\x80 \xD7\xA9"},  // kept as it is
    };
    for (const Case& c : cases) {
        PlistValue root = PlistValue::makeDict();
        root.set("value", c.text);
        root.set("key" + c.text, 1);
        const std::string xml = PropertyList::toXml(root);
        // The raw text is checked apart from the read below, since fromXml accepting it would not
        // prove that a stricter reader does.
        EXPECT_EQ(testing_support::xmlCharFault(xml), "") << xml;
        PlistValue back;
        ASSERT_TRUE(PropertyList::fromXml(xml, back));
        EXPECT_EQ(back.find("value")->asString(), c.back) << xml;
        EXPECT_NE(back.find("key" + c.back), nullptr) << xml;
    }
}

TEST(PropertyList, ReadsAHandWrittenFile) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
    <key>frames</key>
    <dict>
        <key>square.png</key>
        <dict><key>rotated</key><false/><key>frame</key><string>{{2,2},{64,64}}</string></dict>
    </dict>
    <key>format</key>
    <integer> 3 </integer>
    <key>scale</key>
    <real>2.5</real>
</dict>
</plist>)";
    PlistValue v;
    std::string error;
    ASSERT_TRUE(PropertyList::fromXml(xml, v, &error)) << error;
    // Spaces around the digits are accepted, while trailing letters as in "12x" spoil the whole
    // file in the next test.
    EXPECT_EQ(v.find("format")->asInt(), 3);
    EXPECT_DOUBLE_EQ(v.find("scale")->asReal(), 2.5);
    const PlistValue* frame = v.find("frames")->find("square.png");
    ASSERT_NE(frame, nullptr);
    // The default is the opposite of the file's value, so a fallback cannot pass for a value that
    // was read.
    EXPECT_FALSE(frame->find("rotated")->asBool(true));
    EXPECT_EQ(frame->find("frame")->asString(), "{{2,2},{64,64}}");
}

TEST(PropertyList, MissingOrMalformedFilesReadAsEmpty) {
    // The tags balance, so the reader meets 5000 levels of nesting rather than a missing end tag.
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<array>";
    for (int i = 0; i < 5000; ++i) deep += "</array>";
    const char* cases[] = {
        "",
        "not xml at all",
        "<plist version=\"1.0\"><dict><key>a</key></dict></plist>",             // key without value
        "<plist version=\"1.0\"><dict><string>x</string></dict></plist>",       // value without key
        "<plist version=\"1.0\"><dict><key>a</key><integer>12x</integer></dict></plist>",
        "<plist version=\"1.0\"><dict><key>a</key><integer>99999999999999999999</integer></dict></plist>",
        "<plist version=\"1.0\"><dict><key>a</key><blob/></dict></plist>",
        "<plist version=\"1.0\"><dict><key>a</key><string>cut",
    };
    TempDir dir;
    EXPECT_EQ(PropertyList::readFile(dir.file("absent.plist")), PlistValue::makeDict());
    std::vector<std::string> all(std::begin(cases), std::end(cases));
    all.push_back("<plist>" + deep + "</plist>");  // hostile nesting must not exhaust the stack
    for (const auto& content : all) {
        SCOPED_TRACE(content.substr(0, 80));
        ASSERT_TRUE(FileSystem::writeFileAtomically(dir.file("bad.plist"), content));
        PlistValue v = PropertyList::readFile(dir.file("bad.plist"));
        EXPECT_TRUE(v.isDict());
        EXPECT_TRUE(v.empty());
    }
}

TEST(PropertyList, BackgroundWritesLandInIssueOrderAndCompleteOnTheGameThread) {
    TempDir dir;
    QueuedPoster gameThread;
    std::vector<int> completed;
    {
        BackgroundWriter writer(gameThread.poster());
        for (int i = 0; i < 40; ++i) {
            PlistValue v;
            v.set("generation", i);
            // Every other write goes to a second file, so order across files is covered too.
            const std::string path = dir.file(i % 2 ? "b.plist" : "a.plist");
            // The index is captured by value because the loop is over when the completion runs.
            // The vector needs no lock: completions touch it only inside runAll, on the test's
            // thread.
            PropertyList::writeToFileAsync(v, path, [&completed, i](bool ok) {
                EXPECT_TRUE(ok);
                completed.push_back(i);
            }, writer);
        }
        writer.waitUntilIdle();
        EXPECT_TRUE(completed.empty()) << "completions wait for the game thread";
        // Runs one batch, so all 40 completions must have been posted by the time waitUntilIdle
        // returned.
        gameThread.runAll();
    }
    ASSERT_EQ(completed.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(completed[size_t(i)], i);
    // Even generations go to a.plist and odd ones to b.plist, so the last writes are 38 and 39; an
    // older write landing late would leave a smaller number.
    EXPECT_EQ(PropertyList::readFile(dir.file("a.plist")).find("generation")->asInt(), 38);
    EXPECT_EQ(PropertyList::readFile(dir.file("b.plist")).find("generation")->asInt(), 39);
}

TEST(PropertyList, FailedBackgroundWriteReportsFalse) {
    TempDir dir;
    QueuedPoster gameThread;
    // Starts as true so that a completion that never runs fails the test too.
    bool result = true;
    {
        BackgroundWriter writer(gameThread.poster());
        // The parent folders do not exist, and the write is expected to fail rather than create
        // them.
        PropertyList::writeToFileAsync(PlistValue(), dir.file("no/such/folder/x.plist"),
                                       [&](bool ok) { result = ok; }, writer);
        writer.waitUntilIdle();
        gameThread.runAll();
    }
    EXPECT_FALSE(result);
}
