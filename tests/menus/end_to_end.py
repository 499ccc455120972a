#!/usr/bin/env python3
"""Drives the real game headless like a player: home -> the lobby's pass-and-play set-up ->
quick play against a hard bot -> the settings popup -> a whole match, tapping undrawn edges at the places the node tree dump gives ->
the end-of-match popup -> CONTINUE -> home; then a second bot match until the quick-draw prompt
appears. Saves a screenshot of every screen and popup on the way into OUT_DIR.

    end_to_end.py TESSALY OUT_DIR [--size WxH] [--dark]

--dark switches to the dark theme with the home screen's theme button first. Exits non-zero
with a message on the first thing that does not happen as a player would see it.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from headless_game import HeadlessGame, centre, shown, undrawn_edges  # noqa: E402


def play_until(game, done, max_taps=400):
    """Taps undrawn edges while the person may move, until done(tree) holds."""
    for _ in range(max_taps):
        tree = game.tree()
        if done(tree):
            return tree
        edges = undrawn_edges(tree)
        if edges:
            x, y = centre(edges[len(edges) // 2])
            game.run("tap %.2f %.2f" % (x, y))
        # Long enough for the move, the rules and a hard bot's reply with its pen's flight.
        game.run("wait 1.6")
    raise SystemExit("the match did not get there after %d taps" % max_taps)


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        raise SystemExit(__doc__)
    program, out_dir = args[0], args[1]
    size = args[args.index("--size") + 1] if "--size" in args else "450x800"
    os.makedirs(out_dir, exist_ok=True)
    # With the project's page set, home offers rating (without it the button is not shown).
    game = HeadlessGame(program, ["--size", size, "--seed", "7"], out_dir,
                        settings={"project_url": "https://example.org/tessaly"})

    # A fresh data folder is a first launch: the help page comes over home, and its back starts
    # challenge 1, whose back leads to the challenges list and on home.
    game.run("wait 1")
    game.run("expect-scene 2")
    game.shot("00-help")
    game.run("key back")
    game.run("wait 0.1")
    game.run("expect-scene 5")
    game.run("key back")
    game.run("wait 0.7")
    game.run("expect-scene 4")
    game.shot("00-challenges")
    game.run("key back")
    game.run("wait 1")
    game.run("expect-scene 1")
    if "--dark" in args:
        game.run("tap-name theme")
        game.run("wait 1")
        game.run("expect-scene 1")
    game.shot("01-home")

    game.run("tap-name multiplayer")
    game.run("wait 0.5")
    game.run("expect-scene 6")
    game.run("tap-name pass_n_play")
    game.run("wait 0.7")
    game.shot("02-pass-and-play")
    game.run("key back")
    game.run("wait 0.7")
    game.run("key back")
    game.run("wait 0.5")
    game.run("expect-scene 1")
    game.run("tap-name rate_app")
    game.run("wait 0.7")
    game.shot("03-rate-app")
    game.run("tap-name close")
    game.run("wait 0.7")

    game.run("tap-name quick_play")
    game.run("wait 0.7")
    game.run("tap-name next_difficulty")
    game.run("tap-name next_difficulty")
    game.run("wait 0.4")
    game.shot("04-quick-play")
    game.run("tap-name play")
    game.run("wait 1.5")
    game.run("expect-scene 5")
    game.shot("05-match")
    game.run("tap-name settings")
    game.run("wait 0.7")
    game.shot("06-settings")
    game.run("key back")
    game.run("wait 0.7")

    tree = play_until(game, lambda t: bool(shown(t, "play_again")))
    titles = [n.get("text") for n in shown(tree, "title")]
    if not any(t in ("YOU WON!", "YOU LOST!", "MATCH TIED!") for t in titles):
        raise SystemExit("the end-of-match popup shows no result title: %r" % titles)
    game.run("wait 0.7")
    game.shot("07-match-complete")
    game.run("tap-name continue")
    game.run("wait 0.7")
    game.run("expect-scene 1")
    game.run("wait 0.6")
    game.shot("08-home-again")

    # The second match against bots offers quick draw after its fourth move.
    game.run("tap-name quick_play")
    game.run("wait 0.7")
    game.run("tap-name play")
    game.run("wait 1.5")
    game.run("expect-scene 5")
    play_until(game, lambda t: bool(shown(t, "close2")), max_taps=10)
    game.run("wait 0.7")
    game.shot("09-quick-draw")
    game.run("tap-name close2")
    game.run("wait 0.7")

    status = game.close()
    if status != 0:
        raise SystemExit("the game exited with status %d" % status)
    print("ok: %d lines, screenshots in %s" % (game.lines, out_dir))


if __name__ == "__main__":
    main()
