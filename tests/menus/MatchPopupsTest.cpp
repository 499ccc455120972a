// The popups of a match: the end-of-match popup's titles, counters, analytics and buttons; the
// quick-draw prompt's rules and switch; the settings switches.
#include "menus/GameCompletePopup.h"

#include <gtest/gtest.h>

#include "menus/MenuTestSupport.h"
#include "menus/QuickDrawPopup.h"
#include "menus/SettingsPopup.h"
#include "platform/ui/ImageView.h"

using namespace platform;
using testing_support::matchConfig;
using testing_support::passAndPlay;

namespace {

constexpr PlayerType H = PlayerType::Human;
constexpr PlayerType B = PlayerType::Bot;
using Sounds = std::vector<std::string>;

// Builds on a fixture that records analytics events in calls and sounds in audio, both of which
// pile up until cleared. The tests therefore empty them before the step they measure. MenuTest's
// SetUp also deletes the stored count of bot matches and turns sound and music on before a test
// starts.
class MatchPopupsTest : public testing_support::MenuTest {
protected:
    // The match's seats with these final scores.
    std::vector<Player> withScores(std::vector<int> scores) const {
        // Scores are written into a local copy of the seat list, which keeps names and types from
        // the running match. The index into scores is unchecked, so a caller must pass at least as
        // many scores as the match has seats.
        std::vector<Player> seats = scene->getPlayers();
        for (size_t i = 0; i < seats.size(); ++i) seats[i].score = scores[i];
        return seats;
    }
    int botMatches() const { return GameManager::getInstance()->getBotPuzzleCompleteCount(); }
};

TEST_F(MatchPopupsTest, TheResultDecidesTitleSoundCounterAndAnalytics) {
    struct Case {
        const char* what;
        GameConfig config;
        std::vector<int> scores;
        const char* title;
        const char* sound;
        int botMatchesAdded;
        // Event name, a space, then the parameters as JSON. An event without parameters still
        // keeps the space, hence "multiplayer_completed ".
        const char* event;
    };
    GameConfig challenge = matchConfig(5, 4, {H, B}, GameMode::Challenge);
    // The index counts from zero while the event reports challenges from one, so index 4 is
    // expected as "challenge":5.
    challenge.challengeIndex = 4;
    // Scores stand in seat order and add up to 20, one point for each hexagon of a 5 by 4 board. A
    // shared best score is a tie even when the human is behind: with 4, 8, 8 the title is MATCH
    // TIED! and the event says tie, not loss. Pass-and-play names the winner by seat index plus
    // one, and adds nothing to the bot count.
    const Case cases[] = {
        {"quick play won", matchConfig(5, 4, {H, B}, GameMode::QuickPlay), {12, 8}, "YOU WON!", "win.mp3", 1,
         "quick_match_completed {\"result\":\"win\"}"},
        {"quick play lost", matchConfig(5, 4, {H, B, B}, GameMode::QuickPlay), {2, 10, 8}, "YOU LOST!", "lose.mp3", 1,
         "quick_match_completed {\"result\":\"loss\"}"},
        {"two bots share the best score", matchConfig(5, 4, {H, B, B}, GameMode::QuickPlay), {4, 8, 8}, "MATCH TIED!", "lose.mp3", 1,
         "quick_match_completed {\"result\":\"tie\"}"},
        {"pass-and-play, seat 2 alone", passAndPlay(5, 4, 3), {5, 3, 12}, "PLAYER 3 WON!", "win.mp3", 0,
         "multiplayer_completed "},
        {"pass-and-play tie", passAndPlay(5, 4, 2), {10, 10}, "MATCH TIED!", "lose.mp3", 0, "multiplayer_completed "},
        {"challenge won", challenge, {15, 5}, "YOU WON!", "win.mp3", 1,
         "challenge_completed {\"challenge\":5,\"result\":\"win\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(start(c.config));
        // Starting a match may leave events and sounds of its own; dropping them here lets the
        // exact comparisons below see just what the popup adds.
        calls.clear();
        takeSounds();
        // The count carries over from row to row within this test, so it is compared with its
        // value just before the popup rather than with a fixed number.
        const int before = botMatches();
        // Creating the popup is what counts the match and sends the event; show() brings the
        // sound. The checks between the two calls pin that order.
        Ref<GameCompletePopup> popup = GameCompletePopup::createPopup(scene, c.config, withScores(c.scores));
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->getTitle(), c.title);
        EXPECT_EQ(botMatches(), before + c.botMatchesAdded) << "counted before the popup shows";
        EXPECT_EQ(calls, (std::vector<std::string>{c.event}));
        popup->show();
        EXPECT_EQ(takeSounds(), (Sounds{c.sound}));
        advance(0.7f);
        EXPECT_EQ(scene->findOverlayLayer()->getOpacity(), 188);
    }
}

TEST_F(MatchPopupsTest, AFinishedMatchOpensThePopupAndPlayAgainRestartsTheSameSetUp) {
    // Two hexagons side by side: eleven sides in all; seat 0 closes both with its last moves.
    const GameConfig config = passAndPlay(1, 2, 2);
    ASSERT_TRUE(start(config));
    // Edge ids run from 0 to 10 here: two hexagons have twelve sides and share one. The wait after
    // a tap lets the move finish before the next seat plays.
    for (int id = 0; id < scene->getEdgeCount(); ++id) {
        tapEdge(scene->getEdgeById(id));
        advance(0.6f);
    }
    // The loop already waited 0.6 s after the last tap, so the popup is looked for 1.3 s after it.
    advance(0.7f);
    GameCompletePopup* popup = popupOnScreen<GameCompletePopup>();
    ASSERT_NE(popup, nullptr) << "0.6 s after the last hexagon";
    // Kept for comparing addresses alone. The old scene may be gone once the match restarts, so
    // this pointer must not be followed afterwards.
    GameScene* first = scene;
    advance(0.7f);
    ASSERT_TRUE(tapName("play_again"));
    advance(0.65f);
    auto* again = dynamic_cast<GameScene*>(running());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->getConfig().rows, config.rows);
    EXPECT_EQ(again->getConfig().cols, config.cols);
    EXPECT_EQ(again->getConfig().players, config.players);
    EXPECT_EQ(again->getConfig().mode, config.mode);
}

TEST_F(MatchPopupsTest, ContinueAndTheBackKeyLeadHome) {
    // The first pass ends on the home screen, so the second has to start a match of its own. The
    // popup is made directly with invented scores, which spares playing the match out.
    for (bool byBackKey : {false, true}) {
        ASSERT_TRUE(start(matchConfig(5, 4, {H, B}, GameMode::QuickPlay)));
        Ref<GameCompletePopup> popup = GameCompletePopup::createPopup(scene, scene->getConfig(), withScores({3, 17}));
        popup->show();
        advance(0.7f);
        if (byBackKey)
            releaseKey(KeyCode::Back);
        else
            ASSERT_TRUE(tapName("continue"));
        advance(0.65f);
        EXPECT_EQ(runningTag(), 1) << (byBackKey ? "back key" : "CONTINUE");
    }
}

TEST_F(MatchPopupsTest, TheQuickDrawPromptComesAfterTheFourthMoveOfTheSecondBotMatchOnly) {
    struct Case {
        const char* what;
        GameMode mode;
        int botMatches;
        bool quickDraw;
        bool offered;
    };
    const Case cases[] = {
        {"second quick match", GameMode::QuickPlay, 1, false, true},  {"second challenge", GameMode::Challenge, 1, false, true},
        {"first bot match", GameMode::QuickPlay, 0, false, false},    {"third bot match", GameMode::QuickPlay, 2, false, false},
        {"quick draw already on", GameMode::QuickPlay, 1, true, false}, {"pass-and-play", GameMode::PassAndPlay, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored number is of matches already completed, so 1 means the second is now being
        // played. The row with 2 shows that the rule wants exactly 1, not at least 1.
        KeyValueStore::getInstance().setIntegerForKey("bot_puzzle_complete_count", c.botMatches);
        GameManager::getInstance()->setQuickDrawEnabled(c.quickDraw);
        // People in both seats keep the moves quick; the prompt looks only at the mode.
        ASSERT_TRUE(start(matchConfig(5, 4, {H, H}, c.mode)));
        move(side(0, 0));
        move(side(0, 1));
        move(side(5, 0));
        EXPECT_EQ(popupOnScreen<QuickDrawPopup>(), nullptr) << "not before the fourth move";
        move(side(5, 1));
        // Comparing with the flag checks both directions: a row that offers nothing fails if the
        // prompt appears.
        EXPECT_EQ(popupOnScreen<QuickDrawPopup>() != nullptr, c.offered);
    }
}

TEST_F(MatchPopupsTest, TheQuickDrawSwitchStoresEachTapAndCloseKeepsIt) {
    ASSERT_TRUE(start(matchConfig(5, 4, {H, B}, GameMode::QuickPlay)));
    Ref<QuickDrawPopup> popup = QuickDrawPopup::createPopup(scene);
    popup->show();
    advance(0.7f);
    takeSounds();
    calls.clear();
    Node* row = popup->getChildByName("quick_draw");
    ASSERT_NE(row, nullptr);
    Node* thumb = row->getChildByName("track")->getChildByName("thumb");
    // The thumb's place is a fraction of the track: 0.25 is off, 0.75 is on.
    EXPECT_FLOAT_EQ(thumb->getNormalizedPosition().x, 0.25f);

    ASSERT_TRUE(tapName("quick_draw"));
    EXPECT_TRUE(GameManager::getInstance()->isQuickDrawEnabled());
    EXPECT_FLOAT_EQ(thumb->getNormalizedPosition().x, 0.75f);
    ASSERT_TRUE(tapName("quick_draw"));
    EXPECT_FALSE(GameManager::getInstance()->isQuickDrawEnabled());
    // The third tap leaves the switch on, which differs from the false used as the fallback when
    // the store is read below. A value that was not saved would then show up as a failure.
    ASSERT_TRUE(tapName("quick_draw"));
    EXPECT_EQ(calls, (std::vector<std::string>{"quick_draw_on ", "quick_draw_off ", "quick_draw_on "}));
    // Round brackets matter: they build three copies of the name, one for each tap.
    EXPECT_EQ(takeSounds(), Sounds(3, "click.mp3"));

    ASSERT_TRUE(tapName("close2"));
    advance(0.7f);
    EXPECT_EQ(popupOnScreen<QuickDrawPopup>(), nullptr);
    // A second store opened on the same path reads what reached the file, not what the shared
    // instance holds in memory.
    KeyValueStore reopened(KeyValueStore::getInstance().getPath());
    EXPECT_TRUE(reopened.getBoolForKey("quick_draw_enabled", false));
}

TEST_F(MatchPopupsTest, EachSettingsSwitchStoresReportsAndMovesWhenItsRowIsTapped) {
    SoundManager* sound = SoundManager::getInstance();
    // SetUp turned sound and music on. All three switches must start off here, because the loop
    // expects each tap to turn its row on.
    sound->setSoundEnabled(false);
    sound->setMusicEnabled(false);
    GameManager::getInstance()->setQuickDrawEnabled(false);
    ASSERT_TRUE(start(matchConfig(5, 4, {H, B}, GameMode::QuickPlay)));
    ASSERT_TRUE(tapName("settings"));
    advance(0.7f);
    SettingsPopup* popup = popupOnScreen<SettingsPopup>();
    ASSERT_NE(popup, nullptr);
    audio.calls.clear();
    calls.clear();

    struct Row {
        const char* name;
        bool (*stored)();
    };
    // Sound comes first on purpose: until effects are on, the taps on the other rows would make no
    // click, and the list of heard sounds below would be shorter.
    const Row rows[] = {
        {"sound", [] { return SoundManager::getInstance()->isSoundEnabled(); }},
        {"music", [] { return SoundManager::getInstance()->isMusicEnabled(); }},
        {"quick_draw", [] { return GameManager::getInstance()->isQuickDrawEnabled(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Node* row = popup->getChildByName(r.name);
        Node* track = row->getChildByName("track");
        Node* thumb = track->getChildByName("thumb");
        EXPECT_FLOAT_EQ(thumb->getNormalizedPosition().x, 0.25f);
        // Checked before and after the tap, since the thumb should slide while the track stays
        // put.
        EXPECT_FLOAT_EQ(track->getNormalizedPosition().x, 0.9f);
        EXPECT_EQ(thumb->getColor(), Color3B(45, 78, 102));
        EXPECT_EQ(track->getColor(), Color3B(91, 116, 139));
        // A tap near the row's left end, on its caption, still toggles.
        tap(row->convertToWorldSpace(Vec2(20, 50)));
        EXPECT_TRUE(r.stored());
        EXPECT_FLOAT_EQ(thumb->getNormalizedPosition().x, 0.75f);
        EXPECT_FLOAT_EQ(track->getNormalizedPosition().x, 0.9f);
        // On lights the track in the blue accent under a white knob, in either theme.
        EXPECT_EQ(thumb->getColor(), Color3B(252, 255, 245));
        EXPECT_EQ(track->getColor(), Color3B(46, 133, 204));
        EXPECT_EQ(calls.back(), std::string(r.name) + "_on ");
    }
    // Effects on clicks at once; the paused music goes on; the quick-draw switch clicks too.
    std::vector<std::string> heard;
    // Read from the raw record because takeSounds() keeps plays alone and would drop the resume. A
    // resume has no file, so its entry ends in a space.
    for (const auto& c : audio.calls) heard.push_back(c.what + " " + c.file);
    EXPECT_EQ(heard, (std::vector<std::string>{"play click.mp3", "resume ", "play click.mp3", "play click.mp3"}));

    audio.calls.clear();
    // The loop left effects on, so this tap turns them off. The setting has changed by the time a
    // click would sound, hence the silence.
    ASSERT_TRUE(tapName("sound"));
    EXPECT_FALSE(SoundManager::getInstance()->isSoundEnabled());
    EXPECT_TRUE(takeSounds().empty()) << "switching effects off is silent";
    EXPECT_EQ(calls.back(), "sound_off ");
}

} // namespace
