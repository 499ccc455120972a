// The online engine against the real server on loopback: registration, matching, the toss on
// both devices, relayed moves, the ways a connection ends, and the line watchdog on the
// Director's clock. Messages a server should never send are handed to the engine directly.
#include "OnlineTestSupport.h"

#include <set>

#include "app/services/SharedRandom.h"
#include "board/core/BoardGeometry.h"
#include "board/core/MatchRules.h"
#include "board/core/PrefilledEdges.h"
#include "online/FriendMatchPopup.h"
#include "online/MPMainScene.h"
#include "online/protocol/Payloads.h"
#include "online/protocol/ServerMessages.h"
#include "platform/net/TestCertificates.h"
#include "server/MatchReferee.h"

namespace onlinetest {
namespace {

using platform::PlistValue;

// A null list yields an empty vector, so a match with no prefilled edges compares equal to an
// empty draw instead of needing its own check.
std::vector<int> intsOf(const PlistValue* list) {
    std::vector<int> out;
    if (list)
        for (const auto& v : list->items()) out.push_back(v.asInt());
    return out;
}

// Builds the server's match announcement with p1 as the creator. Ids, names and client ids derive
// from the arguments: "ann" becomes client "tlwann" named "Nameann". The avatars differ (1 and 2),
// so a profile read from the wrong side shows up. The version argument is set on p2 alone, which
// makes it the opponent's version when the message is fed to p1's device.
std::string gameConnected(const std::string& p1, const std::string& p2, int p2Version = 2) {
    protocol::GameInfo g;
    g.gameId = "g-" + p1 + "-" + p2;
    g.p1.clientId = "tlw" + p1;
    g.p1.user.uId = p1;
    g.p1.user.name = "Name" + p1;
    g.p1.user.avatar = 1;
    g.p2.clientId = "tlw" + p2;
    g.p2.user.uId = p2;
    g.p2.user.name = "Name" + p2;
    g.p2.user.avatar = 2;
    g.p2.user.mpVer = p2Version;
    return protocol::buildGameConnected(g);
}

// Wraps an in-game payload the way the server passes it on, so a test can play the opponent
// without a second device.
std::string relayed(const std::string& payload) { return protocol::buildRelayed(payload); }

class MPEngineTest : public OnlineTest {
protected:
    // Whether the server has no registered line left, woken by its counters as they change, up
    // to a limit that only a hung server meets.
    bool serverLetsGoOfEveryLine() {
        return srv->awaitStats([](const server::ServerStats& stats) { return stats.registered == 0; },
                               std::chrono::seconds(5));
    }
};

// Ann's profile is set before the match because it travels with her registration; bob's engine
// then has to hold the same values under its game_opponent keys.
TEST_F(MPEngineTest, TheOpponentSeesTheRegisteredProfileAndTheCreatorIsP1) {
    startServer();
    Device& ann = device("ann");
    ann.online->setPlayerAvatarIdx(-1);  // no avatar chosen
    ann.online->setPlayerName("Zed", false);
    ann.online->setPlayerWinCount(3);
    ann.online->setPlayerLossCount(5);
    Device& bob = device("bob");
    ASSERT_TRUE(match(ann, bob));

    const MPEngine& b = *bob.engine;
    // The fallback 99 separates a stored -1, meaning no avatar, from a key that was not stored at
    // all.
    EXPECT_EQ(b.getGameInt("game_opponent_avatar", 99), -1);
    EXPECT_EQ(b.getGameString("game_opponent_fcm_token"), "fcm");
    EXPECT_EQ(b.getGameString("game_opponent_name"), "Zed");
    EXPECT_EQ(b.getGameString("game_opponent_id"), "ann");
    EXPECT_EQ(b.getGameString("game_opponent_client_id"), "tlwann");
    EXPECT_EQ(b.getGameString("game_opponent_country"), "NZ");
    EXPECT_EQ(b.getGameInt("game_opponent_wins"), 3);
    EXPECT_EQ(b.getGameInt("game_opponent_losses"), 5);
    EXPECT_EQ(b.getGameInt("game_opponent_mp_ver"), protocol::kProtocolVersion);
    // Quick match is type 0, so the fallback is -1: a missing key cannot pass for the expected
    // value. The creator check below uses the fallback true for the same reason.
    EXPECT_EQ(b.getGameInt("game_type", -1), 0);
    EXPECT_FALSE(b.getGameBool("game_creator", true));
    EXPECT_TRUE(ann.engine->getGameBool("game_creator"));
    EXPECT_EQ(ann.engine->getGameString("game_opponent_id"), "bob");
    EXPECT_FALSE(b.getGameString("game_id").empty());
    EXPECT_EQ(b.getGameString("game_id"), ann.engine->getGameString("game_id"));
    EXPECT_EQ(notesOf("ann"), namesOf({MPEvent::WaitingOnOpponent, MPEvent::OpponentFound}));
    EXPECT_EQ(notesOf("bob"), namesOf({MPEvent::WaitingOnOpponent, MPEvent::OpponentFound}));
}

// Plays real matches until the interesting draws have all turned up, comparing what the two
// engines stored after each one. The creator draws the toss and the other device learns it through
// the server, so equal values on both sides show that it arrived whole.
TEST_F(MPEngineTest, BothDevicesHoldTheCreatorsTossAndExactlyOneMovesFirst) {
    startServer();
    // Both engines live in this process and draw from the shared generator, so a fixed seed keeps
    // the sequence of tosses from being left to chance.
    GameRandom::seedShared(7);
    bool sawLargest = false, sawOther = false;
    std::set<bool> creatorFirst;
    // Stops as soon as the largest board, some other board and both values of the creator's first
    // turn have been seen. The cap of 40 ends the loop if one of them is never drawn, and the
    // checks after the loop then fail.
    for (int round = 0; round < 40 && !(sawLargest && sawOther && creatorFirst.size() == 2); ++round) {
        // Fresh ids each round, because the server may still hold the previous round's lines for a
        // moment after they close, and a second line under a held id may only resume.
        Device& a = device("ann" + std::to_string(round));
        Device& b = device("bob" + std::to_string(round));
        ASSERT_TRUE(match(a, b)) << round;
        const MPEngine& ea = *a.engine;
        const MPEngine& eb = *b.engine;
        EXPECT_NE(ea.getGameBool("game_first_turn"), eb.getGameBool("game_first_turn")) << round;
        creatorFirst.insert(ea.getGameBool("game_first_turn"));
        const int color = ea.getGameInt("game_opponent_color");
        EXPECT_GE(color, 1);
        EXPECT_LE(color, 3);
        EXPECT_EQ(color, eb.getGameInt("game_opponent_color"));
        EXPECT_EQ(ea.getGameGridSize(), eb.getGameGridSize());
        const std::vector<int> edges = intsOf(ea.gameData.find("game_prefilled_edges"));
        EXPECT_EQ(edges, intsOf(eb.gameData.find("game_prefilled_edges")));
        if (ea.getGameGridSize() == GridSize{4, 5}) {
            sawLargest = true;
            // Two hexagons that share a side have 6 + 6 - 1 = 11 distinct edges, the smallest
            // number that two can cover.
            EXPECT_GE(edges.size(), 11u) << "the sides of at least two hexagons";
            EXPECT_TRUE(std::is_sorted(edges.begin(), edges.end()));
        } else {
            sawOther = true;
            // The key is absent on the smaller boards, not present with an empty list. The
            // comparison of edge lists above cannot tell these apart, since intsOf turns both into
            // an empty vector.
            EXPECT_EQ(ea.gameData.find("game_prefilled_edges"), nullptr);
            EXPECT_EQ(eb.gameData.find("game_prefilled_edges"), nullptr);
        }
        a.engine->close(true);
        b.engine->close(true);
    }
    EXPECT_TRUE(sawLargest && sawOther);
    EXPECT_EQ(creatorFirst.size(), 2u) << "either player may be drawn to move first";
}

// The return value of connect tells whether this call opened a line. The second call comes before
// the queue has run, so it meets a line still opening; isConnected already answers true in that
// state.
TEST_F(MPEngineTest, ConnectWhileConnectedOrConnectingOpensNothing) {
    startServer();
    Device& ann = device("ann");
    EXPECT_TRUE(ann.engine->connect());
    EXPECT_FALSE(ann.engine->connect()) << "while opening";
    EXPECT_TRUE(ann.engine->isConnected());
    ann.engine->quickMatch();  // the connection is already on its way: only the type is noted
    ASSERT_TRUE(runUntil([&] { return heard("ann", MPEvent::WaitingOnOpponent); }));
    EXPECT_FALSE(ann.engine->connect()) << "while open";
    // The server's own count confirms that the refused calls and quickMatch opened no extra
    // connection.
    EXPECT_EQ(srv->stats().connections, 1);
}

// Covers three ways: closing with no line returns false and posts nothing, closing one's own line
// posts OnClosed, and losing the opponent posts ServerDisconnect alone. Both devices of the match
// end with empty game data.
TEST_F(MPEngineTest, ClosingTellsOnlyWhatEachWayOfClosingShould) {
    startServer();
    Device& idle = device("ida");
    EXPECT_FALSE(idle.engine->close(true));
    EXPECT_TRUE(notesOf("ida").empty());

    Device& ann = device("ann");
    Device& bob = device("bob");
    ASSERT_TRUE(match(ann, bob));
    // Drops the notes of the matching phase so that the exact lists below hold closing notices
    // alone.
    notes.clear();
    EXPECT_TRUE(bob.engine->close(true));
    EXPECT_EQ(notesOf("bob"), namesOf({MPEvent::OnClosed}));
    EXPECT_FALSE(bob.engine->isConnected());
    EXPECT_TRUE(bob.engine->gameData.empty());

    // The server tells ann her opponent left: she closes without a closed notice.
    ASSERT_TRUE(runUntil([&] { return heard("ann", MPEvent::ServerDisconnect); }));
    EXPECT_FALSE(ann.engine->isConnected());
    EXPECT_TRUE(ann.engine->gameData.empty());
    // Runs what is still queued before the exact comparison; a closed notice posted late would
    // otherwise slip past the check.
    queue.runPending();
    EXPECT_EQ(notesOf("ann"), namesOf({MPEvent::ServerDisconnect}));
    EXPECT_FALSE(ann.engine->close(true)) << "already closed";
}

// An orderly close from the server's side is no error: neither an ErrorResponse nor an analytics
// event may come with the closed notice.
TEST_F(MPEngineTest, TheServerClosingTheLinePostsClosed) {
    startServer();
    Device& ann = device("ann");
    ann.engine->quickMatch();
    ASSERT_TRUE(runUntil([&] { return heard("ann", MPEvent::WaitingOnOpponent); }));
    srv->stop();
    ASSERT_TRUE(runUntil([&] { return heard("ann", MPEvent::OnClosed); }));
    EXPECT_FALSE(ann.engine->isConnected());
    EXPECT_FALSE(heard("ann", MPEvent::ErrorResponse));
    EXPECT_TRUE(analytics.empty());
}

TEST_F(MPEngineTest, ASocketErrorIsReportedThenClosed) {
    startServer();
    // Starting the server first gives the device an endpoint, and stopping it leaves that port
    // without a listener, so the attempt to connect fails.
    srv->stop();  // nobody on the port any more
    Device& ann = device("ann");
    ann.engine->quickMatch();
    ASSERT_TRUE(runUntil([&] { return heard("ann", MPEvent::OnClosed); }));
    // The order matters as well as the content: the error has to be posted before the close, and
    // each of them once.
    EXPECT_EQ(notesOf("ann"), namesOf({MPEvent::ErrorResponse, MPEvent::OnClosed}));
    EXPECT_EQ(analytics, std::vector<std::string>{"mp_disconnect {\"event\":\"error2\"}"});
    EXPECT_EQ(MPMainScene::connectionNotice("ws://x", ann.engine->getLastLineEnd()), "Can't reach the server at ws://x");
    EXPECT_FALSE(ann.engine->isConnected());
    // A failed line does not wipe the kind of match that was asked for; it can still be read after
    // the close.
    EXPECT_EQ(ann.engine->getGameType(), MPEngine::QuickMatch);
}

// Runs a match over TLS with a certificate from an authority made for this test, then connects a
// third device that was not told about that authority.
TEST_F(MPEngineTest, OverWssAMatchIsMadeOnlyWithAServerWhoseCertificateVerifies) {
    testing_support::TempDir dir;
    testing_support::TestCertificates authority(dir.path(), "ours");
    const auto cert = authority.issue("server", "DNS:localhost,IP:127.0.0.1");
    auto tls = serverOptions();
    tls.tlsCertFile = cert.certFile;
    tls.tlsKeyFile = cert.keyFile;
    startServer(tls);
    const std::string wss = "wss://localhost:" + std::to_string(srv->port());

    Device& ann = device("ann");
    Device& bob = device("bob");
    for (Device* d : {&ann, &bob}) {
        platform::WebSocketClient::Options trusting;
        // The options object is built from scratch, so the poster that brings socket events back
        // to this device's queue has to be supplied again along with the authority file.
        trusting.poster = posterFor(d->id);
        trusting.extraCaFile = authority.authorityFile();
        d->engine->setSocketOptions(trusting);
        // Options and endpoint are set before match() opens the lines, since a line uses what is
        // in place when it connects.
        d->engine->setServerEndPoint(wss);
    }
    ASSERT_TRUE(match(ann, bob));
    EXPECT_EQ(ann.engine->getGameGridSize(), bob.engine->getGameGridSize());

    // Without our authority the same server is not trusted: an error, then the close.
    Device& cy = device("cy");
    // Only the endpoint changes here. Cy keeps the socket options it was made with, which lack the
    // extra authority, so the handshake fails on the chain and not on the host name.
    cy.engine->setServerEndPoint(wss);
    cy.engine->quickMatch();
    ASSERT_TRUE(runUntil([&] { return heard("cy", MPEvent::OnClosed); }));
    EXPECT_EQ(notesOf("cy"), namesOf({MPEvent::ErrorResponse, MPEvent::OnClosed}));
    EXPECT_EQ(analytics, std::vector<std::string>{"mp_disconnect {\"event\":\"error9\"}"});
    EXPECT_EQ(MPMainScene::connectionNotice(wss, cy.engine->getLastLineEnd()),
              "The server's certificate is not trusted: unable to get local issuer certificate");
}

// The close code is kept in the engine's line end, and the scene turns it into a notice. Code 1013
// has to give the "try again" text and not the one for an unreachable server.
TEST_F(MPEngineTest, AServerThatCannotMatchNowSaysSoAndNotThatItCannotBeReached) {
    // A server that is up but cannot take the player now (here full; a matchmaking outage
    // closes the same way) closes with 1013, try again later.
    auto full = serverOptions();
    full.maxConnections = 1;
    startServer(full);
    Device& ann = device("ann");
    Device& bob = device("bob");
    ann.engine->quickMatch();
    // Ann must hold the single place before bob connects. Without this wait either of the two
    // could be the one turned away.
    ASSERT_TRUE(runUntil([&] { return heard("ann", MPEvent::WaitingOnOpponent); }));
    bob.engine->quickMatch();
    ASSERT_TRUE(runUntil([&] { return heard("bob", MPEvent::OnClosed); }));
    EXPECT_EQ(bob.engine->getLastLineEnd().closeCode, 1013);
    EXPECT_EQ(MPMainScene::connectionNotice(url, bob.engine->getLastLineEnd()),
              "Matchmaking is unavailable, try again in a minute");
}

// The watchdog runs on the Director's clock, so the test advances that clock by hand instead of
// waiting. The two steps straddle the limit: 11.9 s is too early, and 11.9 + 0.2 = 12.1 s is past
// it.
TEST_F(MPEngineTest, TwelveSecondsWithoutAPingDuringAMatchPostsOneNetworkDisconnect) {
    auto quiet = serverOptions();
    // With an hour between pings, none arrives during the test to start the countdown again.
    quiet.pingInterval = std::chrono::hours(1);
    quiet.resumeWindow = {};  // a match that cannot resume
    startServer(quiet);
    Device& ann = device("ann");
    Device& bob = device("bob");
    ASSERT_TRUE(match(ann, bob));
    director->advance(11.9f);
    EXPECT_EQ(countAll(MPEvent::NetworkDisconnect), 0);
    director->advance(0.2f);
    EXPECT_EQ(countAll(MPEvent::NetworkDisconnect), 2) << "one for each device";
    // Another 30 s would hold two more full countdowns, so an unchanged count shows that the
    // watchdog fires once and does not repeat.
    director->advance(30);
    EXPECT_EQ(countAll(MPEvent::NetworkDisconnect), 2);
}

// Closes one match halfway through its countdown and starts another with the same players. The old
// countdown must not fire into the new match, nor shorten the new one.
TEST_F(MPEngineTest, ANewLineStartsItsOwnWatchdogWhateverTheLastLineLeftRunning) {
    auto quiet = serverOptions();
    quiet.pingInterval = std::chrono::hours(1);
    quiet.resumeWindow = {};
    startServer(quiet);
    Device& ann = device("ann");
    Device& bob = device("bob");
    ASSERT_TRUE(match(ann, bob));
    ann.engine->close(true);
    bob.engine->close(true);
    // The server lets the first lines go when it reads their close frames, on threads of its
    // own; a line registered while the old one still holds the id may only resume.
    ASSERT_TRUE(serverLetsGoOfEveryLine());
    // Uses up half of the 12 s that the first match's countdown would have had.
    director->advance(6);
    // Clears the first match's notes, so that the counts and whatever is awaited below concern the
    // second match alone.
    notes.clear();
    ASSERT_TRUE(match(ann, bob));
    // The first match's countdown would have run out here, 6 s into the second.
    director->advance(6.1f);
    EXPECT_EQ(countAll(MPEvent::NetworkDisconnect), 0);
    // Brings the second match to 6.1 + 5.9 = 12 s, where its own countdown runs out on both
    // devices.
    director->advance(5.9f);
    EXPECT_EQ(countAll(MPEvent::NetworkDisconnect), 2) << "12 s after the second match began";
}

// No server runs here: pings and the match are fed by hand, so the moment of each on the
// Director's clock is exact.
TEST_F(MPEngineTest, PingsKeepTheWatchdogQuietAndAMatchDoesNotRestartIt) {
    Device& ann = device("ann");
    feed(ann, "{\"res\":\"ping\"}");
    // Six gaps of 10 s make a minute in all, five times the limit, yet no single gap reaches 12 s.
    for (int i = 0; i < 6; ++i) {
        director->advance(10);
        feed(ann, "{\"res\":\"ping\"}");
    }
    EXPECT_EQ(countAll(MPEvent::NetworkDisconnect), 0);
    // A match arriving mid-countdown lets it run on: it ends 12 s after the last ping.
    director->advance(6);
    feed(ann, gameConnected("bob", "ann"));
    // Counted from the last ping this is 6 + 5.9 = 11.9 s, and the next step makes it 12.1 s. Had
    // the match restarted the countdown, it would have only 6.1 s behind it by then and the notice
    // would not come.
    director->advance(5.9f);
    EXPECT_EQ(countAll(MPEvent::NetworkDisconnect), 0);
    director->advance(0.2f);
    EXPECT_EQ(countAll(MPEvent::NetworkDisconnect), 1);
    director->advance(24);
    EXPECT_EQ(countAll(MPEvent::NetworkDisconnect), 1);
}

TEST_F(MPEngineTest, AMoveReachesTheOpponentTypedAndATossMidMatchChangesNothing) {
    startServer();
    Device& ann = device("ann");
    Device& bob = device("bob");
    ASSERT_TRUE(match(ann, bob));
    // The toss decides who moves first, so the sender is picked from the stored flag and the roles
    // are named after that.
    Device& mover = ann.engine->getGameBool("game_first_turn") ? ann : bob;
    Device& other = &mover == &ann ? bob : ann;
    const std::vector<int> taken = intsOf(mover.engine->gameData.find("game_prefilled_edges"));
    // Finds the lowest edge that is not prefilled: with 0, 1 and 3 taken the search stops at 2,
    // and with no prefilled edges it stays at 0. A prefilled edge would be no legal move.
    int edge = 0;
    while (std::find(taken.begin(), taken.end(), edge) != taken.end()) ++edge;

    mover.engine->sendInGameMessage(protocol::buildDrawn(edge));
    ASSERT_TRUE(runUntil([&] { return heard(other.id, "message drawn"); }));
    EXPECT_EQ(other.engine->inGamePayload.kind, protocol::PayloadKind::Drawn);
    EXPECT_EQ(other.engine->inGamePayload.idx, edge);

    // Whichever device it reaches, creator or not, a toss during the match is no news.
    const PlistValue before = other.engine->gameData;
    protocol::Toss toss;
    // Each value of this toss is playable by itself: colour 3, the 4 by 5 board and rising edges.
    // What makes it void is that the match is already under way.
    toss.firstTurn = other.id;
    toss.color = 3;
    toss.cols = 4;
    toss.rows = 5;
    toss.hasPreEdges = true;
    toss.preEdges = {0, 1, 2};
    feed(other, relayed(protocol::buildToss(toss)));
    EXPECT_EQ(count(other.id, MPEvent::OpponentFound), 1);
    EXPECT_TRUE(other.engine->gameData == before);
    // The payload of the last move must survive too: a dropped toss may not overwrite what the
    // game read from the drawn message.
    EXPECT_EQ(other.engine->inGamePayload.idx, edge);
}

TEST_F(MPEngineTest, TheCreatorIsThePlayerNamedP1) {
    struct Case {
        const char* me;
        bool creator;
        const char* opponent;
    };
    // The same announcement goes to both devices; each works out its role by comparing its own id
    // with p1's.
    for (const Case& c : {Case{"ann", true, "bob"}, Case{"bob", false, "ann"}}) {
        Device& d = device(c.me);
        feed(d, gameConnected("ann", "bob"));
        // The fallback is the opposite of the expected value, so a missing key fails in both
        // cases.
        EXPECT_EQ(d.engine->getGameBool("game_creator", !c.creator), c.creator) << c.me;
        EXPECT_EQ(d.engine->getGameString("game_opponent_id"), c.opponent) << c.me;
        EXPECT_EQ(d.engine->getGameString("game_opponent_client_id"), std::string("tlw") + c.opponent);
        // Only the creator tosses (and, without a connection, sends nothing).
        EXPECT_EQ(heard(c.me, MPEvent::OpponentFound), c.creator) << c.me;
        // The board size is part of the toss. The creator has it at once, while the other device
        // has none until the relayed toss arrives.
        EXPECT_EQ(d.engine->gameData.find("game_grid_size_col") != nullptr, c.creator) << c.me;
    }
}

// The creator's toss draws, from the shared generator in this order: who moves first, the
// colour, the board, and on the largest board the core's prefilled edges.
TEST_F(MPEngineTest, TheCreatorsTossIsTheRulebooksDrawFromTheSharedGenerator) {
    GameRandom::seedShared(5);
    // Counts how often the largest board came up, as the prefilled edges are tested only in those
    // rounds.
    int largest = 0;
    for (int i = 0; i < 40; ++i) {
        // One match a line: each toss is a new creator's.
        const std::string me = "ann" + std::to_string(i);
        Device& ann = device(me);
        // Copies the generator's state before the engine draws. The feed below moves the shared
        // generator on, and replaying the same draws on the copy must give the same toss.
        std::mt19937 replay = GameRandom::shared();
        feed(ann, gameConnected(me, "bob"));
        // A draw of 0 gives the first move to the creator, 1 to the opponent.
        const bool annFirst = GameRandom::intInRange(replay, 0, 1) == 0;
        const int colour = GameRandom::intInRange(replay, 1, 3);
        const GridSize size = MatchRules::kOnlineBoards[size_t(GameRandom::intInRange(replay, 0, 3))];
        const std::vector<int> edges = PrefilledEdges::tossPrefilledEdges(size, replay);
        // Equal generator states prove that the engine made the same number of draws, which
        // matching values alone would not: an extra draw at the end would show only in the next
        // round's toss.
        ASSERT_EQ(GameRandom::shared(), replay) << "nothing else drawn, nothing left out";
        const MPEngine& e = *ann.engine;
        EXPECT_EQ(e.getGameBool("game_first_turn"), annFirst);
        EXPECT_EQ(e.getGameInt("game_opponent_color"), colour);
        EXPECT_EQ(e.getGameGridSize(), size);
        EXPECT_EQ(intsOf(e.gameData.find("game_prefilled_edges")), edges);
        largest += size == MatchRules::kPrefilledBoard;
    }
    // One board in four is the largest, so about 10 of the 40 rounds should have it. Fewer than 5
    // would leave the edge comparison thinly tested.
    EXPECT_GE(largest, 5);
}

// Ann is the creator, so she draws the board, and the opponent's version in the announcement
// decides whether the 4 by 5 board is among the choices.
TEST_F(MPEngineTest, AnOpponentOfVersionOneNeverGetsTheLargestBoard) {
    GameRandom::seedShared(11);
    Device& ann = device("ann");
    struct Case {
        int version;
        bool largestAllowed;
    };
    for (const Case& c : {Case{1, false}, Case{2, true}}) {
        std::set<std::pair<int, int>> sizes;
        // With 200 draws over at most four boards, missing one that is allowed is practically
        // ruled out, so the number of distinct sizes can be checked exactly.
        for (int i = 0; i < 200; ++i) {
            ann.engine->close(false);  // a new line for each match
            feed(ann, gameConnected("ann", "bob", c.version));
            const GridSize size = ann.engine->getGameGridSize();
            sizes.insert({size.cols, size.rows});
            const PlistValue* edges = ann.engine->gameData.find("game_prefilled_edges");
            if (size == GridSize{4, 5}) {
                ASSERT_NE(edges, nullptr);
                const std::vector<int> ids = intsOf(edges);
                EXPECT_GE(ids.size(), 11u);
                EXPECT_LE(ids.size(), 42u);
                // Looks for a neighbouring pair whose left id is greater than or equal to the
                // right one. Finding none means the ids rise strictly: both 5, 3 and 3, 3 would be
                // caught.
                EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<int>()) == ids.end());
            } else {
                EXPECT_EQ(edges, nullptr);
            }
        }
        // Version 2 must see all four boards and version 1 the other three; the line below pins
        // down that the one left out is 4 by 5.
        EXPECT_EQ(sizes.size(), c.largestAllowed ? 4u : 3u) << "version " << c.version;
        EXPECT_EQ(sizes.count({4, 5}), c.largestAllowed ? 1u : 0u) << "version " << c.version;
    }
}

// One table of tosses, judged by the game that receives them and by the server's referee: both
// take exactly the playable ones. A well-formed toss the game refuses ends the match at once.
TEST_F(MPEngineTest, TheGameAndTheRefereeTakeTheSameTosses) {
    // One toss as raw JSON, with the answer expected from both judges. Keeping it as text allows
    // missing members and wrong types that the payload builder could not produce.
    struct Row {
        const char* toss;
        bool playable;
    };
    // The rows mark the limits from both sides: colours 1 and 3 pass while 0 and 4 fail, and on
    // the 4 by 5 board edge 76 passes while 77 and -1 fail. Board sizes are columns then rows, so
    // [4,5] is playable and [5,4] is not.
    const Row rows[] = {
        // Every online board, and either colour at the ends of the range.
        {R"({"a":"toss","first_turn":"bob","color":1,"gs":[3,3]})", true},
        {R"({"a":"toss","first_turn":"ann","color":3,"gs":[3,4]})", true},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[4,4]})", true},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[4,5]})", true},
        {R"({"a":"toss","first_turn":"bob","color":3,"gs":[4,5],"pre_edges":[0,1,2,76]})", true},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[3,3],"pre_edges":[9,3]})", true},  // ignored there
        // Boards of no online match.
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[5,5]})", false},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[12,12]})", false},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[1,3]})", false},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[5,4]})", false},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[4,3]})", false},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[0,0]})", false},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[-3,3]})", false},
        // Colours.
        {R"({"a":"toss","first_turn":"bob","color":0,"gs":[3,3]})", false},
        {R"({"a":"toss","first_turn":"bob","color":4,"gs":[3,3]})", false},
        {R"({"a":"toss","first_turn":"bob","color":-1,"gs":[4,5]})", false},
        // Prefilled edges on the largest board.
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[4,5],"pre_edges":[5,3]})", false},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[4,5],"pre_edges":[3,3]})", false},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[4,5],"pre_edges":[-1,3]})", false},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[4,5],"pre_edges":[3,77]})", false},
        // Members missing or of the wrong type.
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[4,5],"pre_edges":[3,"4"]})", false},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[4,5],"pre_edges":7})", false},
        {R"({"a":"toss","first_turn":"bob","color":2,"gs":[3]})", false},
        {R"({"a":"toss","first_turn":"bob","color":2.5,"gs":[3,3]})", false},
        {R"({"a":"toss","color":2,"gs":[3,3]})", false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.toss);
        protocol::Payload payload;
        // The parser's result is read from the payload itself: wellFormed tells a broken message
        // from one that reads correctly but cannot be played.
        protocol::parsePayload(row.toss, payload);
        // A new referee for each row, since a toss it has accepted would change how it rules on
        // the next one.
        server::MatchReferee referee("ann", "bob");
        // Index 0 is the first player given to the referee, ann, who as creator is the one
        // entitled to toss.
        const auto ruling = referee.onPayload(0, payload, server::Clock::time_point{});
        EXPECT_EQ(ruling.verdict == server::MatchReferee::Verdict::Relay, row.playable) << ruling.reason;

        // A new id for each row keeps the notes apart, because heard() looks them up by device id
        // and an earlier row's OpponentFound would otherwise count here.
        const std::string bob = "bob" + std::to_string(n++);
        Device& d = device(bob);
        feed(d, gameConnected("ann", bob));
        const PlistValue before = d.engine->gameData;
        feed(d, relayed(row.toss));
        EXPECT_EQ(heard(bob, MPEvent::OpponentFound), row.playable);
        if (row.playable) continue;
        // A toss that reads as one but cannot be played ends the match before it starts; a
        // broken message is ignored like any other.
        EXPECT_EQ(heard(bob, MPEvent::UnplayableToss), payload.wellFormed);
        // After an unplayable toss the game data is an empty dictionary, as after a close; after a
        // broken message it is still the copy taken before the toss.
        EXPECT_TRUE(d.engine->gameData == (payload.wellFormed ? PlistValue::makeDict() : before));
    }
}

// Feeds bob a toss with prefilled edges and then one for a smaller board, to show that the edge
// list belongs to a single toss and is not carried over.
TEST_F(MPEngineTest, TheLargestBoardKeepsItsPrefilledEdgesAndARematchElsewhereDropsThem) {
    Device& bob = device("bob");
    feed(bob, gameConnected("ann", "bob"));
    feed(bob, relayed(R"({"a":"toss","first_turn":"bob","color":3,"gs":[4,5],"pre_edges":[0,1,2,76]})"));
    EXPECT_EQ(count("bob", MPEvent::OpponentFound), 1);
    EXPECT_EQ(intsOf(bob.engine->gameData.find("game_prefilled_edges")), (std::vector<int>{0, 1, 2, 76}));
    EXPECT_TRUE(bob.engine->getGameBool("game_first_turn"));
    EXPECT_EQ(bob.engine->getGameInt("game_opponent_color"), 3);
    // A smaller board next (an agreed rematch) starts without them.
    bob.engine->rematchAgreed();
    // This toss carries an edge list of its own, but the 3 by 3 board takes none: the key must be
    // gone, neither kept from before nor replaced by [4].
    feed(bob, relayed(R"({"a":"toss","first_turn":"ann","color":1,"gs":[3,3],"pre_edges":[4]})"));
    EXPECT_EQ(count("bob", MPEvent::OpponentFound), 2);
    EXPECT_EQ(bob.engine->gameData.find("game_prefilled_edges"), nullptr);
    EXPECT_FALSE(bob.engine->getGameBool("game_first_turn", true));
}

// What a hostile server sends out of turn: each message counts only in the state of the line
// where it means something.
TEST_F(MPEngineTest, AMatchAndATossCountOnlyWhereTheyMeanSomething) {
    // A playable toss, reused at three points of the line's life: before a match it is ignored,
    // after the announcement it starts the game, and during the game it is ignored again.
    const std::string toss = relayed(R"({"a":"toss","first_turn":"bob","color":3,"gs":[4,5],"pre_edges":[0,1,2]})");
    Device& bob = device("bob");
    feed(bob, toss);
    EXPECT_FALSE(heard("bob", MPEvent::OpponentFound)) << "a toss before any match";
    EXPECT_TRUE(bob.engine->gameData.empty());
    feed(bob, relayed(protocol::buildDrawn(3)));
    EXPECT_TRUE(notesOf("bob").empty()) << "a move before any match";

    feed(bob, gameConnected("ann", "bob"));
    feed(bob, toss);
    ASSERT_EQ(count("bob", MPEvent::OpponentFound), 1);
    const PlistValue inMatch = bob.engine->gameData;
    // The late announcements cover both roles: one names bob as the second player, the other as
    // the creator, which would make him draw a toss of his own.
    for (const std::string& late : {gameConnected("eve", "bob"), gameConnected("bob", "eve"), toss,
                                    relayed(R"({"a":"toss","first_turn":"ann","color":1,"gs":[3,3]})")}) {
        feed(bob, late);
        EXPECT_TRUE(bob.engine->gameData == inMatch) << late;
    }
    EXPECT_EQ(bob.engine->getGameString("game_opponent_id"), "ann");
    EXPECT_EQ(count("bob", MPEvent::OpponentFound), 1);

    // The creator never takes a toss, not even after a rematch is agreed.
    Device& ann = device("ann");
    feed(ann, gameConnected("ann", "bob"));
    // Taken after ann's own toss, so the comparison below shows that her drawn values stay as they
    // are.
    const PlistValue tossed = ann.engine->gameData;
    ann.engine->rematchAgreed();
    feed(ann, relayed(R"({"a":"toss","first_turn":"ann","color":1,"gs":[3,3]})"));
    EXPECT_TRUE(ann.engine->gameData == tossed);
}

TEST_F(MPEngineTest, RepeatedGreetingsAndRegistrationAnswersAreAnsweredOnce) {
    startServer();
    Device& ann = device("ann");
    // Here the real greeting and registration have been answered before the repeats begin, so each
    // message fed below is a duplicate.
    ann.engine->quickMatch();
    ASSERT_TRUE(runUntil([&] { return heard("ann", MPEvent::WaitingOnOpponent); }));
    // Far more than the server lets a client send in a burst: one answer each would get the line
    // closed, a second quick-match request could queue ann twice.
    for (int i = 0; i < 100; ++i) {
        feed(ann, R"({"res":"connected"})");
        feed(ann, R"({"res":"auth_success"})");
    }
    Device& bob = device("bob");
    bob.engine->quickMatch();
    ASSERT_TRUE(runUntil([&] { return heard("ann", MPEvent::OpponentFound) && heard("bob", MPEvent::OpponentFound); }));
    // Lets events still on their way arrive; a close caused by surplus answers would show up here.
    queue.runPending();
    EXPECT_TRUE(ann.engine->isConnected());
    EXPECT_FALSE(heard("ann", MPEvent::OnClosed));
    EXPECT_EQ(ann.engine->getGameString("game_opponent_id"), "bob");
    const server::ServerStats stats = srv->stats();
    EXPECT_EQ(stats.registered, 2);
    // The server counts messages it ignores, so zero shows that the repeats did not make the
    // engine send anything superfluous.
    EXPECT_EQ(stats.ignored, 0u);
    EXPECT_EQ(stats.matches, 1);
}

// The wins and losses come from the other side as plain integers. A negative one is stored as 0,
// and the largest 32-bit value must come through unchanged.
TEST_F(MPEngineTest, AnOpponentsRecordIsKeptAsCountersNeverBelowZero) {
    Device& bob = device("bob");
    protocol::GameInfo g;
    g.gameId = "g";
    g.p1.clientId = "tlwann";
    g.p1.user.uId = "ann";
    g.p1.user.wins = -5;
    g.p1.user.losses = 2147483647;
    g.p2.clientId = "tlwbob";
    g.p2.user.uId = "bob";
    feed(bob, protocol::buildGameConnected(g));
    // The fallback -1 makes sure the 0 was really stored and is not the answer for a missing key.
    EXPECT_EQ(bob.engine->getGameInt("game_opponent_wins", -1), 0);
    EXPECT_EQ(bob.engine->getGameInt("game_opponent_losses"), 2147483647);
}

TEST_F(MPEngineTest, MessagesWithMissingOrMistypedMembersChangeNothing) {
    Device& bob = device("bob");
    feed(bob, gameConnected("ann", "bob"));
    const PlistValue before = bob.engine->gameData;
    std::string noVersion = gameConnected("cy", "bob");
    // Cuts out the last version member; the 11 characters are the length of the searched text,
    // comma included. If the builder's format changed, the search would find nothing and replace
    // would throw, so the test cannot go on with an unbroken message.
    noVersion.replace(noVersion.rfind(",\"mp_ver\":2"), 11, "");
    std::string textAvatar = gameConnected("cy", "bob");
    // Matches the first player's avatar, as the second has 2. The 10 characters of the member are
    // replaced by one holding the text "1" in place of the number.
    textAvatar.replace(textAvatar.find("\"avatar\":1"), 10, "\"avatar\":\"1\"");
    // The messages break at different depths: text that is no JSON, a list at the top, an unknown
    // or non-text kind, a known kind without its body, and a body with a member missing or of the
    // wrong type.
    const std::string broken[] = {
        noVersion,
        textAvatar,
        R"({"res":"game_connected"})",
        R"({"res":"game_connected","game":[]})",
        R"({"res":"game_connected","game":{"gameId":7,"invited":0}})",
        R"({"res":"nm"})",
        R"({"res":"nm","da":"drawn"})",
        R"({"res":"nm","da":{"idx":3}})",
        R"({"res":"nm","da":{"a":"drawn","idx":"3"}})",
        R"({"res":"nm","da":{"a":"drawn"}})",
        R"({"res":7})",
        R"({"res":"opponent_left_soon"})",
        R"(not json)",
        R"([{"res":"ping"}])",
        "",
    };
    for (const std::string& text : broken) {
        feed(bob, text);
        EXPECT_TRUE(bob.engine->gameData == before) << text;
    }
    EXPECT_TRUE(notesOf("bob").empty());
    // The last in-game payload is checked apart from the game data, since a half-read move could
    // leave its action there.
    EXPECT_TRUE(bob.engine->inGamePayload.action.empty());
}

}  // namespace
}  // namespace onlinetest

namespace onlinetest {
namespace {

// A fixture of its own groups the friend-match tests under a separate name; it adds nothing to the
// common setup.
class MPEngineFriendTest : public OnlineTest {};

TEST_F(MPEngineFriendTest, AFriendJoinsWithTheServersCodeAfterAWrongTryOnTheSameLine) {
    startServer();
    Device& ann = device("ann");
    Device& bob = device("bob");
    ann.engine->inviteForMatch("");
    // The code is made by the server and arrives later, so it can be read only after
    // InviteCodeReady.
    ASSERT_TRUE(runUntil([&] { return heard("ann", MPEvent::InviteCodeReady); }));
    const std::string code = ann.engine->getInviteCode();
    ASSERT_TRUE(protocol::isInviteCode(code)) << code;

    std::string wrong = code;
    // Changes the first digit to get a code of the right form that differs from the real one: a
    // leading 4 becomes 5, and 9 wraps to 0 so that it stays a digit.
    wrong[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
    bob.engine->joinToMatch(wrong);
    ASSERT_TRUE(runUntil([&] { return heard("bob", MPEvent::JoinRefused); }));
    EXPECT_EQ(bob.engine->getJoinRefusal(), protocol::JoinRefusal::Unknown);
    ASSERT_TRUE(bob.engine->isConnected());  // the keypad stays, and so does the line
    bob.engine->joinToMatch(code);
    ASSERT_TRUE(runUntil([&] { return heard("ann", MPEvent::OpponentFound) && heard("bob", MPEvent::OpponentFound); }));
    EXPECT_TRUE(ann.engine->getGameBool("game_creator"));
    EXPECT_FALSE(bob.engine->getGameBool("game_creator", true));
    // Friend matches are stored as type 1 on both devices, where a quick match has 0.
    EXPECT_EQ(ann.engine->getGameInt("game_type"), 1);
    EXPECT_EQ(bob.engine->getGameInt("game_type"), 1);
    EXPECT_EQ(bob.engine->getGameString("game_opponent_id"), "ann");
    // Neither list contains WaitingOnOpponent: on this path the creator hears of the code instead,
    // and the friend hears of the refusal.
    EXPECT_EQ(notesOf("ann"), namesOf({MPEvent::InviteCodeReady, MPEvent::OpponentFound}));
    EXPECT_EQ(notesOf("bob"), namesOf({MPEvent::JoinRefused, MPEvent::OpponentFound}));
    ann.engine->close(true);
    EXPECT_TRUE(ann.engine->getInviteCode().empty());
}

TEST_F(MPEngineFriendTest, ASecondDeviceOfAConnectedPlayerHearsItPlaysElsewhereNotThatTheLineWasLost) {
    startServer();
    Device& ann = device("ann");
    ann.engine->inviteForMatch("");
    ASSERT_TRUE(runUntil([&] { return heard("ann", MPEvent::InviteCodeReady); }));
    // Ann's tablet, on the same profile, tries a friend's code while her phone holds the line.
    Device& tablet = device("ann-tablet", {{"player_id", "ann"}});
    tablet.engine->joinToMatch("123456");
    ASSERT_TRUE(runUntil([&] { return heard("ann-tablet", MPEvent::OnClosed); }));
    const MPEngine::LineEnd& end = tablet.engine->getLastLineEnd();
    // Error 0 together with a close code means that the server ended the line on purpose; a socket
    // failure would carry an error instead.
    EXPECT_EQ(end.error, 0);
    EXPECT_EQ(end.closeCode, 1008);
    EXPECT_EQ(end.detail, "player already connected");
    EXPECT_STREQ(FriendMatchPopup::lostLine(end), "You are already playing on another device");
    EXPECT_TRUE(ann.engine->isConnected()) << "the phone keeps its code";

    // Any other end of the line stays a lost line, a 1008 for another reason included.
    const MPEngine::LineEnd others[] = {{0, 1008, "too many wrong codes"},
                                        {0, 1001, ""},
                                        {platform::WebSocketClient::kConnectionLost, 0, ""}};
    for (const auto& other : others)
        EXPECT_STREQ(FriendMatchPopup::lostLine(other), "Lost the line to the server") << other.detail;
}

TEST_F(MPEngineFriendTest, FriendMessagesCountOnlyOnALineThatAskedForThem) {
    Device& ann = device("ann");
    feed(ann, R"({"res":"connected"})");
    feed(ann, R"({"res":"auth_success"})");  // a quick-match line
    // From here on the messages are well formed but belong to inviting or joining, which this line
    // did not ask for. They must post nothing and store no code.
    feed(ann, protocol::buildInviteCode("123456", 300));
    feed(ann, protocol::buildServerMessage(protocol::ServerKind::InviteExpired));
    feed(ann, protocol::buildJoinRefused("123456", protocol::JoinRefusal::Own));
    EXPECT_TRUE(notesOf("ann").empty());
    EXPECT_TRUE(ann.engine->getInviteCode().empty());
}

}  // namespace
}  // namespace onlinetest
