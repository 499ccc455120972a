#pragma once
// The host on a desktop: analytics events go as JSON lines to "analytics.jsonl" in the data
// folder; sharing puts the text on the clipboard and answers "copied"; rating and more apps open
// the project's page (the "project_url" setting, an https:// address), and without one there is
// nothing for them to open; support opens its address from the settings; the
// country comes from the locale; the "server" request is answered with the --server address,
// else the "server_address" setting (when it is a ws:// or wss:// address), else the local
// default; and a fresh install gets a random user id, kept in the data folder and announced with
// the kind "userId" as a phone host would.
#include "platform/host/HostBridge.h"
#include "platform/storage/GameThread.h"

#include <memory>
#include <string>

namespace platform {

class KeyValueStore;

class DesktopHost : public HostBridge {
public:
    static constexpr const char* kDefaultServer = "ws://127.0.0.1:8080";

    // Settings keys for the addresses; support has a default, the project's page none.
    static constexpr const char* kServerKey = "server_address";
    static constexpr const char* kProjectUrlKey = "project_url";
    static constexpr const char* kSupportUrlKey = "support_url";
    static constexpr const char* kDefaultSupportUrl = "https://tessaly.example/support";

    DesktopHost(KeyValueStore& store, std::string dataDir, Poster poster);

    // The --server option; wins over the setting. Empty clears it.
    static void setServerOverride(const std::string& address);

    void trackEvent(const std::string& name, const std::string& params) override;
    void rateApp() override;
    void shareApp() override;
    void shareText(const std::string& text) override;
    void moreApps() override;
    bool hasAppPages() const override;
    void contactSupport() override;
    std::string getCountryCode() override;
    void firebaseRequest(const std::string& kind, const std::string& value, const std::string& extra) override;
    void start() override;

    std::string getServerAddress() const;
    // The install's id, made (and saved) on first use.
    std::string getUserId();

    // "en_US.UTF-8" -> "US"; "C", "POSIX" or nothing -> "".
    static std::string countryFromLocale(const std::string& locale);

private:
    // The "project_url" setting when it is an https:// address, else "".
    std::string projectUrl() const;
    void copy(const std::string& text);
    void post(const std::string& kind, const std::string& value);

    KeyValueStore& store;
    std::string dataDir;
    Poster poster;
    std::string userId;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace platform
