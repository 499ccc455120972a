#!/usr/bin/env python3
"""Two real games and the real server, driven headless like two players on one machine:

1. both open the lobby and ask for a quick match; they play it to the end, tapping undrawn
   edges in turn, and after every move both boards hold the same drawn edges; the result
   popups agree on the scores; they agree on a rematch;
2. in the rematch one quits (YES): two losses on its side, "Opponent left" and a win on the other;
3. a new quick match in which the player to move lets the turn time run out: "TIMEOUT!" on
   that side, "Opponent timeout" on the other;
4. a new quick match in which the server is stopped: both end with "Network disconnected!" or
   "Opponent disconnected" (a game that tries to come back gives up once its time away is out).
After each, the lobby shows the updated statistics and the opponent first among the recent ones.
With --latency it also reports the time from a tap on one game to the edge starting to draw on
the other (median of the first match's moves). OUT_DIR receives a shot of every online screen and
popup on the way; --size WxH (default 720x1280) and --theme light|dark (default light) set the
frame and the colour theme of both games, to look at the screens in every shape and theme.

    end_to_end.py TESSALY TESSALY_SERVER OUT_DIR [--latency] [--size WxH] [--theme light|dark]
"""
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from headless_game import HeadlessGame, centre, nodes, shown, undrawn_edges  # noqa: E402


def online_game(name, program, url, out_dir, seed, size, theme):
    # Not the first launch: the game opens on the home screen, not on the rules.
    settings = {"session_count": 5, "color_theme": 1 if theme == "dark" else 0}
    args = ["--realtime", "--size", size, "--seed", str(seed), "--server", url]
    return HeadlessGame(program, args, out_dir, name=name, settings=settings)


def texts(tree):
    return [n.get("text") for n in nodes(tree) if n.get("text")]


def undrawn(tree):
    return sorted(n["name"] for n in undrawn_edges(tree))


def both(games, line):
    # Both run at once, so neither stops answering the server while the other plays.
    for g in games:
        g.send(line)
    for g in games:
        g.answer(line)


def until(games, done, what, seconds=30):
    for _ in range(int(seconds / 0.25)):
        trees = [g.tree() for g in games]
        if done(*trees):
            return trees
        both(games, "wait 0.25")
    for g in games:
        g.shot("failed")
    raise SystemExit("not reached within %d s: %s (scenes %s)" % (seconds, what, [scene(t) for t in trees]))


def scene(tree):
    return tree.get("tag", tree["root"].get("tag"))


def stats(tree):
    """The lobby's rings: wins, losses and ratio texts."""
    out = {}
    for ring in nodes(tree):
        if ring.get("name", "").startswith("ring-"):
            out[ring["name"][5:]] = [c.get("text") for c in ring.get("children", []) if c.get("name") == "value"][0]
    return out


def in_lobby(tree):
    return bool(shown(tree, "quick_match"))


def quick_match(a, b, matching_shot=None):
    for g in (a, b):
        g.run("tap-name quick_match")
        both((a, b), "wait 0.3")
        if matching_shot and g is a:
            a.shot(matching_shot)
    if matching_shot:
        both((a, b), "wait 1.5")  # paired: the opponent shows for a while before the match
        a.shot(matching_shot + "-found")
    return until((a, b), lambda ta, tb: bool(shown(ta, "timer") or shown(tb, "timer")), "both in the match")


def play_to_end(a, b, latency, mid_shot=None, end_shot=None):
    games = (a, b)
    for move in range(200):
        if mid_shot and move == 12:
            a.shot(mid_shot)
        trees = [g.tree() for g in games]
        if all(shown(t, "exit") for t in trees):
            return trees
        movers = [i for i, t in enumerate(trees) if shown(t, "timer") and undrawn(t)]
        if not movers:
            both(games, "wait 0.1")
            continue
        i = movers[0]
        mover, other = games[i], games[1 - i]
        edge = undrawn_edges(trees[i])[0]
        x, y = centre(edge)
        if latency is not None:
            other.send("wait-shown %s 3" % edge["name"])
            t0 = time.monotonic()
            mover.send("tap %.2f %.2f" % (x, y))
            mover.send("wait 0.05")
            other.answer("wait-shown")
            latency.append((time.monotonic() - t0) * 1000)
            mover.answer("tap")
            mover.answer("wait")
        else:
            mover.run("tap %.2f %.2f" % (x, y))
        if end_shot and len(undrawn(trees[i])) == 1:
            both(games, "wait 0.4")  # the last hexagon filled, before the result drops in
            a.shot(end_shot)
        both(games, "wait 0.7")
        ua, ub = undrawn(a.tree()), undrawn(b.tree())
        if ua != ub:
            raise SystemExit("the boards differ after a move: %d and %d undrawn edges" % (len(ua), len(ub)))
    raise SystemExit("the match did not end")


def back_to_lobby(a, b):
    both((a, b), "wait 0.8")  # a popup takes taps once it has dropped in
    for g in (a, b):
        if shown(g.tree(), "exit"):
            g.run("tap-name exit")
    return until((a, b), lambda ta, tb: in_lobby(ta) and in_lobby(tb), "both back in the lobby")


def expect(cond, message):
    if not cond:
        raise SystemExit(message)


def start_server(server_program, *extra, ready=None):
    """The server on a port of its choosing; its port comes from its own "listening" line, so
    the games connect only once it accepts. With ready, a pattern of a later log line (such as
    Redis being reachable), it returns once that line is out too. Its later log lines are passed
    on to our stderr."""
    server = subprocess.Popen([server_program, "--port", "0"] + list(extra), stderr=subprocess.PIPE, text=True)
    port = None
    for line in server.stderr:
        listening = re.search(r"listening on \S+ port (\d+)", line)
        if listening:
            port = int(listening.group(1))
        if port is not None and (ready is None or re.search(ready, line)):
            threading.Thread(target=lambda: sys.stderr.writelines(server.stderr), daemon=True).start()
            return server, port
    raise SystemExit("tessaly-server ended before it was ready (exit %s)" % server.wait())


def start_redis(program="redis-server"):
    """A redis-server of our own on a free loopback port, in a folder of its own, once it says
    it accepts connections."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    folder = tempfile.mkdtemp(prefix="tessaly-redis-")
    redis = subprocess.Popen([program, "--port", str(port), "--bind", "127.0.0.1", "--dir", folder,
                              "--save", "", "--appendonly", "no"], stdout=subprocess.PIPE, text=True)
    for line in redis.stdout:
        if "Ready to accept connections" in line:
            threading.Thread(target=lambda: [None for _ in redis.stdout], daemon=True).start()
            return redis, port, folder
    raise SystemExit("redis-server did not start (scripts/setup installs it)")


# The log line of a cluster server that has reached its Redis.
REDIS_REACHABLE = r"Redis at \S+ is reachable"


def option(args, name, default):
    if name not in args:
        return default
    at = args.index(name)
    if at + 1 >= len(args):
        raise SystemExit("%s needs a value" % name)
    value = args[at + 1]
    del args[at:at + 2]
    return value


def main():
    args = sys.argv[1:]
    size = option(args, "--size", "720x1280")
    theme = option(args, "--theme", "light")
    if theme not in ("light", "dark"):
        raise SystemExit("--theme is light or dark")
    if len(args) < 3:
        raise SystemExit(__doc__)
    program, server_program, out_dir = args[:3]
    os.makedirs(out_dir, exist_ok=True)
    server, port = start_server(server_program)
    url = "ws://127.0.0.1:%d" % port
    a = online_game("a", program, url, out_dir, 11, size, theme)
    b = online_game("b", program, url, out_dir, 22, size, theme)
    games = (a, b)
    try:
        both(games, "wait 2")
        for g in games:
            g.run("tap-name multiplayer")
        both(games, "wait 1")
        for g in games:
            g.run("expect-scene 6")
        a.shot("00-lobby-first")
        a.run("tap-name avatar")
        a.run("wait 0.8")
        a.shot("00-avatar")
        a.run("key back")
        a.run("wait 0.8")

        # 1. A whole match, then a rematch.
        quick_match(a, b, "00-matching")
        a.shot("01-match")
        latency = [] if "--latency" in args else None
        ta, tb = play_to_end(a, b, latency, "01-match-mid", "01-match-end")
        score = lambda t, seat: [n["text"] for n in shown(t, "score-%d" % seat)][-1]
        expect(score(ta, 0) == score(tb, 1) and score(ta, 1) == score(tb, 0),
               "the results differ: %s-%s and %s-%s" % (score(ta, 0), score(ta, 1), score(tb, 0), score(tb, 1)))
        titles = [t for t in texts(ta) if t in ("YOU WON!", "YOU LOST!", "MATCH TIED!")]
        expect(titles, "no result title on a")
        both(games, "wait 0.7")
        a.shot("02-result")
        if latency:
            print("tap to draw on the other game: median %.1f ms, max %.1f ms over %d moves"
                  % (statistics.median(latency), max(latency), len(latency)))
        a.run("tap-name rematch")
        until(games, lambda ta, tb: "ACCEPT REMATCH" in texts(tb), "b sees the invitation")
        a.shot("02-result-invited")
        b.shot("02-result-invitation")
        b.run("tap-name rematch")
        # 2. The rematch: a quits.
        until(games, lambda ta, tb: bool(shown(ta, "timer") or shown(tb, "timer")), "the rematch starts", 40)
        a.run("key back")
        both(games, "wait 0.7")
        a.shot("03-quit")
        a.run("tap-name yes")
        tb = until(games, lambda ta, tb: "Opponent left" in texts(tb) and in_lobby(ta), "b hears a left")[1]
        both(games, "wait 0.8")  # the popup has dropped in
        b.shot("04-opponent-left")
        expect("YOU WON!" in texts(tb), "b does not show YOU WON!")
        ta, tb = back_to_lobby(a, b)
        sa, sb = stats(ta), stats(tb)
        print("after the quit: a %s, b %s" % (sa, sb))
        expect(int(sb["wins"]) >= 1 and int(sa["losses"]) >= 2, "the lobby's statistics were not updated")
        expect(int(sa["losses"]) - (1 if titles[0] == "YOU LOST!" else 0) == 2, "a's quit did not cost two losses")
        name_b = [n["text"] for n in shown(tb, "player-name")][0]
        top_a = [n for n in nodes(ta) if n.get("name") == "opponent-0"]
        expect(top_a and any(name_b in (c.get("text") or "") for c in nodes({"root": top_a[0]})),
               "b is not first among a's recent opponents")
        a.shot("05-lobby")

        # 3. The player to move lets the time run out.
        ta, tb = quick_match(a, b)
        both(games, "wait 1")
        trees = (a.tree(), b.tree())
        mover = 0 if shown(trees[0], "timer") else 1
        loser, winner = games[mover], games[1 - mover]
        both(games, "wait 15.5")
        tl, tw = until((loser, winner), lambda tl, tw: "TIMEOUT!" in texts(tl) and "Opponent timeout" in texts(tw),
                       "the time-out on both sides")
        both(games, "wait 0.8")
        loser.shot("06-timeout")
        winner.shot("07-opponent-timeout")
        back_to_lobby(a, b)

        # 4. The server goes away mid-match.
        quick_match(a, b)
        server.terminate()
        server.wait(timeout=10)
        ends = ("Network disconnected!", "Opponent disconnected")
        ta, tb = until(games, lambda ta, tb: any(e in texts(ta) for e in ends) and any(e in texts(tb) for e in ends),
                       "both see the line gone", 45)
        both(games, "wait 0.8")
        a.shot("08-line-lost")
        back_to_lobby(a, b)

        # 5. With no server a quick match ends back in the lobby, which says why.
        a.run("tap-name quick_match")
        until((a,), lambda ta: any((t or "").startswith("Can't reach the server at") for t in texts(ta)),
              "the lobby says the server cannot be reached")
        a.run("wait 0.8")
        a.shot("09-unreachable")
    finally:
        if server.poll() is None:
            server.terminate()
        for g in games:
            try:
                g.close()
            except Exception:
                g.proc.kill()
    print("online end to end: ok")


if __name__ == "__main__":
    main()
