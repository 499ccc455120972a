/*
 * Answers the game's host calls from the settings store, the data folder, the environment and
 * Device. One process-wide host is built on first use unless another was installed, and a single
 * mutex guards it together with the server override. Answers to requests go through the poster and
 * run later, carrying a token that dies with the host. The user id and the analytics log need a
 * data folder; the project and server addresses are checked before use, and a bad one is reported
 * on standard error.
 */
#include "platform/host/DesktopHost.h"

#include "platform/host/Device.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/KeyValueStore.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kUserIdFile = "user_id";
constexpr const char* kAnalyticsFile = "analytics.jsonl";
// What sharing the app copies, followed by the project's page when one is set.
constexpr const char* kShareLine = "Play Tessaly with me: draw the sixth side of a hexagon to win it.";

// Not recursive: code that runs while it is held must not call getInstance, setInstance,
// setServerOverride or getServerAddress, or the thread blocks on itself.
std::mutex& hostMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<HostBridge>& installedHost() {
    static std::unique_ptr<HostBridge> h;
    return h;
}
std::string& serverOverride() {
    static std::string s;
    return s;
}

// UTC in ISO 8601 form with milliseconds; 1500 ms after the epoch gives 1970-01-01T00:00:01.500Z.
std::string isoTimeNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    long ms = long(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // gmtime_r fills this local struct, where gmtime would share one static buffer between
    // threads. Its years count from 1900 and its months from 0, hence the + 1900 and + 1 below.
    std::tm utc {};
    gmtime_r(&secs, &utc);
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
    return buf;
}

// Accepts 16 to 64 hex digits in either case, which is wider than the 32 lower-case digits
// newUserId makes, so ids of other lengths in the file are kept.
bool looksLikeUserId(const std::string& s) {
    if (s.size() < 16 || s.size() > 64) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string newUserId() {
    // Not the game's seeded generator: two installs started with the same --seed must still
    // get different ids.
    std::random_device device;
    std::string id;
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < 4; ++i) {  // 128 random bits
        // Each word gives eight digits, lowest byte first and the high half of each byte before
        // the low: 0x12345678 becomes "78563412". Four words make 32 digits.
        uint32_t word = device();
        for (int n = 0; n < 4; ++n) {
            id += hex[(word >> 4) & 0xf];
            id += hex[word & 0xf];
            word >>= 8;
        }
    }
    return id;
}

} // namespace

HostBridge& HostBridge::getInstance() {
    std::lock_guard<std::mutex> lock(hostMutex());
    auto& host = installedHost();
    // Built with hostMutex held. That works because the DesktopHost constructor just stores its
    // arguments; asking for the server address there would lock the same mutex again.
    if (!host)
        host = std::make_unique<DesktopHost>(KeyValueStore::getInstance(), FileSystem::getWritablePath(),
                                             gameThreadPoster());
    return *host;
}

// Replacing the host destroys the old one, and with it the token its waiting answers check.
// Installing null makes the next getInstance build a DesktopHost again.
void HostBridge::setInstance(std::unique_ptr<HostBridge> host) {
    std::lock_guard<std::mutex> lock(hostMutex());
    installedHost() = std::move(host);
}

DesktopHost::DesktopHost(KeyValueStore& store_, std::string dataDir_, Poster poster_)
    : store(store_), dataDir(std::move(dataDir_)), poster(std::move(poster_)) {}

void DesktopHost::setServerOverride(const std::string& address) {
    std::lock_guard<std::mutex> lock(hostMutex());
    serverOverride() = address;
}

// The record is built in full before the file is touched. The compact writer escapes line breaks
// inside strings, so one event stays on one line whatever its name or params contain.
void DesktopHost::trackEvent(const std::string& name, const std::string& params) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("time");
    std::string time = isoTimeNow();
    w.String(time.c_str(), rapidjson::SizeType(time.size()));
    w.Key("name");
    w.String(name.c_str(), rapidjson::SizeType(name.size()));
    w.Key("params");
    rapidjson::Document doc;
    if (params.empty()) {
        w.StartObject();
        w.EndObject();
    } else if (!doc.Parse(params.c_str(), params.size()).HasParseError() && doc.IsObject()) {
        // Nested as JSON, not quoted: params {"level":3} ends up as "params":{"level":3}, while
        // [1] parses but is no object and is kept as the text "[1]".
        doc.Accept(w);
    } else {
        // Not an object (for instance a quote in a hand-built text): keep it, as text, so the
        // line stays one valid JSON value.
        w.String(params.c_str(), rapidjson::SizeType(params.size()));
    }
    w.EndObject();
    std::string line(buffer.GetString(), buffer.GetSize());
    line += '\n';

    if (dataDir.empty()) return;  // no data folder: nowhere to log
    const std::string path = FileSystem::joinPath(dataDir, kAnalyticsFile);
    // One write of a whole line with O_APPEND: lines never interleave, even across processes.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // A short write counts as a failure too, since it leaves an incomplete line. Failure costs a
    // warning and nothing more; the game goes on.
    bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    if (fd >= 0) ::close(fd);
    if (!ok) std::fprintf(stderr, "tessaly: warning: analytics event %s not logged to %s\n", name.c_str(), path.c_str());
}

std::string DesktopHost::projectUrl() const {
    std::string setting = store.getStringForKey(kProjectUrlKey, "");
    if (setting.empty()) return setting;
    if (setting.rfind("https://", 0) != 0 || !Device::isWebAddress(setting)) {
        std::fprintf(stderr, "tessaly: the \"%s\" setting \"%s\" is not an https:// address; ignoring it\n",
                     kProjectUrlKey, setting.c_str());
        return {};
    }
    return setting;
}

bool DesktopHost::hasAppPages() const { return !projectUrl().empty(); }

void DesktopHost::rateApp() {
    const std::string page = projectUrl();
    if (!page.empty()) Device::openURL(page);
}

void DesktopHost::moreApps() { rateApp(); }

void DesktopHost::copy(const std::string& text) {
    // "copied" is answered only when the text was taken. Headless runs report success as well, so
    // they get the answer too.
    if (Device::copyToClipboard(text)) deliverResponse("copied", text, "");
}

void DesktopHost::shareApp() {
    const std::string page = projectUrl();
    copy(page.empty() ? kShareLine : std::string(kShareLine) + " " + page);
}

void DesktopHost::shareText(const std::string& text) { copy(text); }

void DesktopHost::contactSupport() {
    // The setting is passed on unchecked because openURL itself refuses and reports what is not a
    // web address.
    Device::openURL(store.getStringForKey(kSupportUrlKey, kDefaultSupportUrl));
}

std::string DesktopHost::countryFromLocale(const std::string& locale) {
    // Drops the encoding and modifier: "de_AT@euro" becomes "de_AT", then "AT". With neither
    // present, find_first_of gives npos and the whole string is kept.
    std::string s = locale.substr(0, locale.find_first_of(".@"));
    auto underscore = s.find('_');
    if (underscore == std::string::npos) return {};
    std::string code = s.substr(underscore + 1);
    // Only two-letter codes pass, raised to upper case: "en_us" gives "US", while "es_419" gives
    // nothing.
    if (code.size() != 2) return {};
    for (char& c : code) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return {};
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return code;
}

std::string DesktopHost::getCountryCode() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        // The first variable that is set and not empty decides, even when it names no country:
        // LC_ALL=C gives "" although LANG may be en_US.UTF-8.
        if (value && *value) return countryFromLocale(value);
    }
    return {};
}

std::string DesktopHost::getServerAddress() const {
    {
        // The override is returned as given, without the scheme check below. The lock ends with
        // this block, so the settings are read without it.
        std::lock_guard<std::mutex> lock(hostMutex());
        if (!serverOverride().empty()) return serverOverride();
    }
    std::string setting = store.getStringForKey(kServerKey, "");
    if (setting.empty()) return kDefaultServer;
    if (setting.rfind("ws://", 0) != 0 && setting.rfind("wss://", 0) != 0) {
        std::fprintf(stderr, "tessaly: the \"%s\" setting \"%s\" is not a ws:// or wss:// address; "
                             "using %s\n", kServerKey, setting.c_str(), kDefaultServer);
        return kDefaultServer;
    }
    return setting;
}

std::string DesktopHost::getUserId() {
    // Cached for the life of the host, so the file is read once and the id stays the same even if
    // the file changes or could not be written.
    if (!userId.empty()) return userId;
    if (dataDir.empty()) return userId = newUserId();  // no data folder: this run only
    const std::string path = FileSystem::joinPath(dataDir, kUserIdFile);
    std::string saved;
    if (FileSystem::readFile(path, saved)) {
        while (!saved.empty() && std::isspace(static_cast<unsigned char>(saved.back()))) saved.pop_back();
        // The trailing newline written below was stripped above; without that the saved id would
        // fail this test and be replaced on each start.
        if (looksLikeUserId(saved)) return userId = saved;
        std::fprintf(stderr, "tessaly: warning: %s does not hold a user id; making a new one\n", path.c_str());
    }
    userId = newUserId();
    std::string error;
    if (!FileSystem::writeFileAtomically(path, userId + "\n", &error))
        std::fprintf(stderr, "tessaly: warning: user id not saved: %s\n", error.c_str());
    return userId;
}

void DesktopHost::post(const std::string& kind, const std::string& value) {
    // Answers come later, never inside the call that asked, just as from a phone's host.
    // The host may be replaced before the task runs; then the answer is dropped.
    std::weak_ptr<bool> token = alive;
    // kind and value are copied into the task, as the caller's strings may be gone when it runs.
    // The answer is therefore the value at the time of asking.
    poster([this, token, kind, value] {
        if (token.lock()) deliverResponse(kind, value, "");
    });
}

void DesktopHost::start() { post("userId", getUserId()); }

void DesktopHost::firebaseRequest(const std::string& kind, const std::string& value, const std::string& extra) {
    if (kind == "server") post("server", getServerAddress());
    else if (kind == "userId") post("userId", getUserId());
    // Other requests have no desktop service behind them and get no answer.
}

} // namespace platform
