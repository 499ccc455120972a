#pragma once
// What must hold of the online engine's match data whatever a server sends it: every key the
// engine writes has its type, the set-up is one this device can play, and the latest in-game
// payload handed on is well formed and never a toss. Shared by the engine's fuzz target and its mutation test.
#include <string>

#include "board/core/BoardGeometry.h"
#include "board/core/MatchRules.h"
#include "online/client/MPEngine.h"
#include "online/client/OnlineManager.h"

namespace onlinecheck {

// Returns what is wrong, or empty.
inline std::string matchDataFault(const MPEngine& engine) {
    using platform::PlistValue;
    const PlistValue& d = engine.gameData;
    if (!d.isDict()) return "game data is not a dictionary";
    for (const char* key : {"game_id", "game_opponent_client_id", "game_opponent_fcm_token", "game_opponent_id",
                            "game_opponent_name", "game_opponent_country"}) {
        if (const PlistValue* v = d.find(key); v && !v->isString()) return std::string(key) + " is not a text";
    }
    for (const char* key : {"game_type", "game_opponent_avatar", "game_opponent_wins", "game_opponent_losses",
                            "game_opponent_mp_ver", "game_opponent_color", "game_grid_size_col",
                            "game_grid_size_row"}) {
        if (const PlistValue* v = d.find(key); v && !v->isInteger()) return std::string(key) + " is not a number";
    }
    for (const char* key : {"game_creator", "game_first_turn"}) {
        if (const PlistValue* v = d.find(key); v && !v->isBool()) return std::string(key) + " is not a boolean";
    }
    const bool hasCols = d.find("game_grid_size_col") != nullptr;
    if (hasCols != (d.find("game_grid_size_row") != nullptr)) return "half a board size";
    if (hasCols) {
        const GridSize size = engine.getGameGridSize();
        if (!MatchRules::isOnlineBoard(size)) return "a board size of no online match";
        const int color = engine.getGameInt("game_opponent_color", -1);
        if (color < MatchRules::kMinColour || color > MatchRules::kMaxColour) return "a colour outside 1 to 3";
    }
    if (const PlistValue* edges = d.find("game_prefilled_edges")) {
        if (!edges->isArray()) return "prefilled edges are not a list";
        if (engine.getGameGridSize() != MatchRules::kPrefilledBoard) return "prefilled edges on a board without them";
        const int count = BoardGeometry(MatchRules::kPrefilledBoard).edgeCount();
        long long last = -1;
        for (const auto& e : edges->items()) {
            if (!e.isInteger() || e.asInteger() <= last || e.asInteger() >= count) return "a prefilled edge out of place";
            last = e.asInteger();
        }
    }
    const protocol::Payload& payload = engine.inGamePayload;
    if (!payload.wellFormed) return "the in-game payload handed on lacks a member";
    if (payload.kind == protocol::PayloadKind::Toss) return "a toss was handed on as an in-game message";
    return {};
}

} // namespace onlinecheck
