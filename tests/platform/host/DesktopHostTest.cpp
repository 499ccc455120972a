/*
 * Drives the desktop host against real files in a temporary folder and checks the answers, log
 * lines and web addresses that come out. The host posts deferred work to a callback; the fixture
 * queues it and a test runs the queue when it wants delivery, which tells immediate effects from
 * later ones. Device calls run headless and leave static records, cleared before they are counted.
 * The last tests call the device without a host.
 */
#include "platform/host/DesktopHost.h"
#include "platform/host/Device.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sstream>
#include <tuple>
#include <vector>

using platform::DesktopHost;
using platform::Device;
using platform::FileSystem;
using platform::KeyValueStore;
using testing_support::TempDir;

namespace {

using Answer = std::tuple<std::string, std::string, std::string>;

// A desktop host over a temporary data folder, with a hand-run game thread and a recorder of
// the answers it delivers.
struct HostFixture : ::testing::Test {
    // Members are built top to bottom and destroyed in reverse. The host comes last because it
    // uses the store and folder, and its callbacks write to the queue and the answers.
    TempDir dir;
    KeyValueStore store{dir.file("settings.json")};
    std::vector<platform::Task> gameThread;
    std::vector<Answer> answers;
    DesktopHost host{store, dir.path(), [this](platform::Task t) { gameThread.push_back(std::move(t)); }};

    HostFixture() {
        host.setResponseHandler([this](const std::string& k, const std::string& v, const std::string& e) {
            answers.emplace_back(k, v, e);
        });
        Device::setHeadless(true);
        Device::clearRecords();
    }
    // The override is static and would otherwise carry over into the next test.
    ~HostFixture() override { DesktopHost::setServerOverride(""); }

    void runGameThread() {
        // A task may post another one, and push_back into the vector being walked could invalidate
        // the loop, so the batch is taken out first and new tasks wait for the next call. A
        // moved-from vector has no guaranteed contents, hence the clear().
        auto batch = std::move(gameThread);
        gameThread.clear();
        for (auto& t : batch) t();
    }
};

} // namespace

TEST(DesktopHostCountry, ComesFromTheLocaleName) {
    // The country is exactly two letters after the underscore, returned in upper case: pt_br.utf8
    // gives BR. Encoding and @ suffixes are ignored, while 419 and U1 are not two letters and give
    // an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"en_US.UTF-8", "US"}, {"de_DE", "DE"}, {"pt_br.utf8", "BR"}, {"sr_RS@latin", "RS"},
        {"fr_FR.UTF-8@euro", "FR"}, {"C", ""}, {"POSIX", ""}, {"C.UTF-8", ""}, {"", ""},
        {"es_419.UTF-8", ""}, {"en", ""}, {"en_U1", ""},
    };
    for (const auto& [locale, country] : cases)
        EXPECT_EQ(DesktopHost::countryFromLocale(locale), country) << locale;
}

TEST_F(HostFixture, CountryFollowsTheEnvironmentsOrder) {
    const char* saved[3] = {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")};
    // setenv and unsetenv may invalidate pointers from getenv, so the text is copied before the
    // first change.
    std::string keep[3];
    for (int i = 0; i < 3; ++i) keep[i] = saved[i] ? saved[i] : "";
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "nl_BE.UTF-8", 1);
    EXPECT_EQ(host.getCountryCode(), "BE");
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(host.getCountryCode(), "JP");
    ::unsetenv("LANG");
    ::unsetenv("LC_ALL");
    EXPECT_EQ(host.getCountryCode(), "");
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // The environment belongs to the whole process, so it is put back for later tests. The checks
    // above use EXPECT, which carries on after a failure; an ASSERT would return before this loop.
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) ::setenv(names[i], keep[i].c_str(), 1);
        else ::unsetenv(names[i]);
    }
}

TEST_F(HostFixture, AnalyticsEventsAreOneJsonLineEach) {
    host.trackEvent("share_app", "");
    host.trackEvent("color_theme", "{\"color\":\"dark\"}");
    // A trigger text with a quote makes the hand-built parameters invalid JSON; the line must
    // still be valid and keep the text.
    host.trackEvent("rate_app", "{\"triggered_by\":\"say \"hi\"\"}");

    std::string log;
    // Neither the queue nor the host's destructor has run yet, so the events must be in the file
    // once trackEvent returns.
    ASSERT_TRUE(FileSystem::readFile(dir.file("analytics.jsonl"), log));
    std::istringstream lines(log);
    std::vector<rapidjson::Document> docs;
    for (std::string line; std::getline(lines, line);) {
        // Parse copies strings into the document, so earlier ones stay valid when getline
        // overwrites the line.
        docs.emplace_back();
        ASSERT_FALSE(docs.back().Parse(line.c_str()).HasParseError()) << line;
    }
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_STREQ(docs[0]["name"].GetString(), "share_app");
    EXPECT_TRUE(docs[0]["params"].IsObject() && docs[0]["params"].ObjectEmpty());
    EXPECT_STREQ(docs[1]["params"]["color"].GetString(), "dark");
    // Parameters that do not parse are stored as one JSON string, which reads back as the original
    // text.
    EXPECT_STREQ(docs[2]["params"].GetString(), "{\"triggered_by\":\"say \"hi\"\"}");
    EXPECT_EQ(std::string(docs[2]["time"].GetString()).size(), 24u) << docs[2]["time"].GetString();
}

TEST_F(HostFixture, ServerAnswerArrivesLaterOnTheGameThread) {
    host.firebaseRequest("server", "", "");
    EXPECT_TRUE(answers.empty()) << "never answered inside the request";
    runGameThread();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], Answer("server", "ws://127.0.0.1:8080", ""));

    store.setStringForKey(DesktopHost::kServerKey, "ws://lan-box:9000");
    host.firebaseRequest("server", "", "");
    DesktopHost::setServerOverride("wss://play.tessaly.example");  // --server wins
    host.firebaseRequest("server", "", "");
    runGameThread();
    ASSERT_EQ(answers.size(), 3u);
    // This request was made before the override was set but delivered after it, and still carries
    // the stored address: the address is fixed at the time of the request.
    EXPECT_EQ(std::get<1>(answers[1]), "ws://lan-box:9000");
    EXPECT_EQ(std::get<1>(answers[2]), "wss://play.tessaly.example");

    // A setting that names no WebSocket server is refused for the local default.
    DesktopHost::setServerOverride("");
    for (const char* bad : {"http://lan-box:9000", "lan-box:9000", "WSS://x"}) {
        store.setStringForKey(DesktopHost::kServerKey, bad);
        EXPECT_EQ(host.getServerAddress(), "ws://127.0.0.1:8080") << bad;
    }
}

TEST_F(HostFixture, UnknownRequestsGetNoAnswer) {
    host.firebaseRequest("leaderboard", "x", "y");
    // An answer would be posted rather than delivered inside the request, so the list proves
    // nothing until the queue has run.
    runGameThread();
    EXPECT_TRUE(answers.empty());
}

TEST_F(HostFixture, FreshInstallGetsOneUserIdThatLastsAcrossRestarts) {
    host.start();
    runGameThread();
    ASSERT_EQ(answers.size(), 1u);
    const std::string id = std::get<1>(answers[0]);
    EXPECT_EQ(std::get<0>(answers[0]), "userId");
    EXPECT_EQ(id.size(), 32u);

    std::vector<Answer> again;
    std::vector<platform::Task> tasks;
    DesktopHost restarted(store, dir.path(), [&](platform::Task t) { tasks.push_back(std::move(t)); });
    restarted.setResponseHandler([&](const std::string& k, const std::string& v, const std::string& e) {
        again.emplace_back(k, v, e);
    });
    restarted.start();
    for (auto& t : tasks) t();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(std::get<1>(again[0]), id);

    TempDir otherInstall;
    // The store is shared but the folder is new, and the id differs: it belongs to the data
    // folder, not to the settings. Posted tasks can be dropped because getUserId returns the id
    // directly.
    DesktopHost other(store, otherInstall.path(), [](platform::Task) {});
    EXPECT_NE(other.getUserId(), id);
}

TEST_F(HostFixture, AnswersForAHostThatIsGoneAreDropped) {
    std::vector<platform::Task> tasks;
    int delivered = 0;
    {
        // The queue and counter live outside this block, so the answer is still waiting when the
        // host is destroyed. Running it afterwards must not reach the handler.
        DesktopHost shortLived(store, dir.path(), [&](platform::Task t) { tasks.push_back(std::move(t)); });
        shortLived.setResponseHandler([&](const std::string&, const std::string&, const std::string&) { ++delivered; });
        shortLived.firebaseRequest("server", "", "");
    }
    for (auto& t : tasks) t();
    EXPECT_EQ(delivered, 0);
}

TEST_F(HostFixture, RateAndMoreAppsOpenTheProjectsPageOnlyWhenItIsAnHttpsAddress) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"https://example.org/tessaly", true},
        {"http://example.org/tessaly", false},
        {"file:///etc/passwd", false},
        {"https://example.org/ --x", false},
    };
    for (const auto& [page, opens] : cases) {
        Device::clearRecords();
        store.setStringForKey(DesktopHost::kProjectUrlKey, page);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(host.hasAppPages(), opens) << page;
        host.rateApp();
        host.moreApps();
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::vector<std::string> expected = opens ? std::vector<std::string>{page, page} : std::vector<std::string>{};
        EXPECT_EQ(Device::getOpenedURLs(), expected) << page;
        // Only a refused page that is not empty has to be explained on stderr.
        if (*page && !opens) {
            EXPECT_NE(said.find("not an https:// address"), std::string::npos) << page;
        }
    }
    // The last page in the table was refused and left no record, so the support address must be
    // the single entry; it does not depend on the project page.
    host.contactSupport();
    EXPECT_EQ(Device::getOpenedURLs(), std::vector<std::string>{DesktopHost::kDefaultSupportUrl});
}

TEST_F(HostFixture, SharingCopiesTheTextAndAnswersCopied) {
    // Hides the fixture's member of the same name, whose handler is replaced below.
    std::vector<std::string> answers;
    host.setResponseHandler([&](const std::string& kind, const std::string& value, const std::string&) {
        answers.push_back(kind + " " + value);
    });
    ::testing::internal::CaptureStderr();
    host.shareText("Play me in Tessaly: code ABC123");
    host.shareApp();
    store.setStringForKey(DesktopHost::kProjectUrlKey, "https://example.org/tessaly");
    host.shareApp();
    ::testing::internal::GetCapturedStderr();
    const auto copied = Device::getCopiedTexts();
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_EQ(copied[0], "Play me in Tessaly: code ABC123");
    EXPECT_EQ(copied[1].find("https://"), std::string::npos) << "no page set, none named";
    EXPECT_EQ(copied[2], copied[1] + " https://example.org/tessaly");
    // The queue is not run here: unlike the server answer, these arrive during the share calls.
    ASSERT_EQ(answers.size(), 3u);
    for (size_t i = 0; i < copied.size(); ++i) EXPECT_EQ(answers[i], "copied " + copied[i]);
    EXPECT_TRUE(Device::getOpenedURLs().empty()) << "sharing opens no browser";
}

TEST(Device, HeadlessMessageBoxIsPrintedAndRecorded) {
    Device::setHeadless(true);
    Device::clearRecords();
    ::testing::internal::CaptureStderr();
    Device::showMessageBox("levelFiles/challenges.json could not be read", "Error!");
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Error!: levelFiles/challenges.json could not be read"), std::string::npos);
    const auto boxes = Device::getShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error!");
}

TEST(Device, OnlyWebAddressesAreOpened) {
    Device::setHeadless(true);
    // Unlike the server setting, the scheme matches in any case. Something must follow the
    // slashes, and a space or newline after a good start refuses the whole address instead of
    // cutting it short.
    const std::pair<const char*, bool> cases[] = {
        {"https://tessaly.example/rate", true}, {"http://192.168.1.4:8000/help", true}, {"HTTPS://Example.org", true},
        {"file:///etc/passwd", false}, {"--help", false}, {"javascript:alert(1)", false}, {"https://", false},
        {"https://a.example/ x", false}, {"https://a.example/\n--x", false}, {"httpsx://a.example", false},
        {"", false},
    };
    for (const auto& [url, opened] : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Device::openURL(url), opened) << url;
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (!opened && *url) {
            EXPECT_NE(said.find("not opening"), std::string::npos) << url;
        }
    }
}
