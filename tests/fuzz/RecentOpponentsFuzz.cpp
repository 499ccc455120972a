// The recent-opponents file: whatever opponents a run of matches brings (their texts cleaned on
// receipt, as the game receives them), the list read back is the model's: newest first, one
// entry per opponent, at most 14, every text exactly as it was saved; and the file written is
// one that a strict XML 1.0 reader takes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "online/client/OnlineManager.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/OutsideText.h"
#include "platform/storage/BackgroundWriter.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/KeyValueStore.h"
#include "support/XmlChars.h"

using platform::PlistValue;

namespace {

struct Profile {
    std::unique_ptr<platform::KeyValueStore> store;
    std::unique_ptr<platform::BackgroundWriter> writer;
    std::unique_ptr<OnlineManager> online;
    std::string path = fuzz::scratchFolder() + "/recent_opponents.plist";

    Profile() {
        platform::FileSystem::setAssetsPath(TESSALY_ASSETS_DIR);
        platform::FileSystem::setWritablePath(fuzz::scratchFolder());
        store = std::make_unique<platform::KeyValueStore>(fuzz::scratchFolder() + "/online.json");
        writer = std::make_unique<platform::BackgroundWriter>([](platform::Task) {});
        online = std::make_unique<OnlineManager>(*store, path, *writer);
        FUZZ_CHECK(online->isLoaded());
    }
};

struct Opponent {
    std::string id, name, country, fcm;
    int wins;
};

constexpr const char* kTextKeys[] = {"game_opponent_id", "game_opponent_name", "game_opponent_country",
                                     "game_opponent_fcm_token"};

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool empty() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string text() {
        const std::size_t n = std::min<std::size_t>(byte(), size - at);
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }

private:
    const std::uint8_t* data;
    std::size_t size, at = 0;
};

}  // namespace

// Input: opponents one after another, each four texts (id, name, country, push token) of a
// length byte and that many bytes, then a byte of wins.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Profile profile;
    std::remove(profile.path.c_str());
    Input in(data, size);
    std::vector<Opponent> model;  // newest first
    while (!in.empty()) {
        Opponent o;
        o.id = protocol::cleanOutsideText(in.text(), protocol::kMaxUserIdBytes);
        o.name = protocol::cleanOutsideText(in.text(), protocol::kMaxNameBytes);
        o.country = protocol::cleanOutsideText(in.text(), protocol::kMaxCountryBytes);
        o.fcm = protocol::cleanOutsideText(in.text(), protocol::kMaxFcmBytes);
        o.wins = in.byte();
        PlistValue match;
        match.set("game_type", 0);
        match.set("game_opponent_client_id", "tlw" + o.id);
        match.set("game_opponent_id", o.id);
        match.set("game_opponent_name", o.name);
        match.set("game_opponent_country", o.country);
        match.set("game_opponent_fcm_token", o.fcm);
        match.set("game_opponent_wins", o.wins);
        profile.online->saveOpponentData(match);
        if (o.fcm.empty()) continue;  // not remembered at all
        for (auto it = model.begin(); it != model.end(); ++it) {
            if (it->id == o.id) {
                model.erase(it);
                break;
            }
        }
        model.insert(model.begin(), o);
        if (model.size() > 14) model.pop_back();
    }
    const auto list = profile.online->getOpponentsData();
    FUZZ_CHECK(list.size() == model.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Opponent& o = model[i];
        const std::string want[] = {o.id, o.name, o.country, o.fcm};
        for (std::size_t k = 0; k < 4; ++k) {
            const PlistValue* v = list[i].find(kTextKeys[k]);
            FUZZ_CHECK(v && v->isString() && v->asString() == want[k]);
        }
        FUZZ_CHECK(list[i].find("game_opponent_wins")->asInt() == o.wins);
    }
    if (!model.empty()) {
        std::string text;
        FUZZ_CHECK(platform::FileSystem::readFile(profile.path, text));
        const std::string fault = testing_support::xmlCharFault(text);
        if (!fault.empty()) std::fprintf(stderr, "the file is not XML 1.0: %s\n", fault.c_str());
        FUZZ_CHECK(fault.empty());
    }
    return 0;
}
