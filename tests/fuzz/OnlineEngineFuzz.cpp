// The online engine's handling of server messages: whatever a server sends (one message a line),
// nothing breaks and the match data stays playable. The engine belongs to the player "bob".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "FuzzCheck.h"
#include "online/EngineChecks.h"
#include "online/client/OnlineManager.h"
#include "platform/scene/Director.h"
#include "platform/storage/BackgroundWriter.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/KeyValueStore.h"

namespace {

struct Profile {
    std::unique_ptr<platform::KeyValueStore> store;
    std::unique_ptr<platform::BackgroundWriter> writer;
    std::unique_ptr<OnlineManager> online;

    Profile() {
        platform::FileSystem::setAssetsPath(TESSALY_ASSETS_DIR);
        platform::FileSystem::setWritablePath(fuzz::scratchFolder());
        store = std::make_unique<platform::KeyValueStore>(fuzz::scratchFolder() + "/online.json");
        store->setStringForKey("player_id", "bob");
        writer = std::make_unique<platform::BackgroundWriter>([](platform::Task) {});
        online = std::make_unique<OnlineManager>(*store, fuzz::scratchFolder() + "/opponents.plist", *writer);
        FUZZ_CHECK(online->isLoaded());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Profile profile;
    platform::Director* director = platform::Director::getInstance();
    MPEngine engine(*profile.store, *profile.online);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string line(input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        engine.onMessage(nullptr, line);
        const std::string fault = onlinecheck::matchDataFault(engine);
        if (!fault.empty()) std::fprintf(stderr, "after %s: %s\n", line.c_str(), fault.c_str());
        FUZZ_CHECK(fault.empty());
        FUZZ_CHECK(!engine.isConnected());
    }
    director->advance(13);  // the line watchdog, if a match or a ping started it
    return 0;
}
