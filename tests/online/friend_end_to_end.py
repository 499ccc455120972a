#!/usr/bin/env python3
"""Two friends meet by a code, with two real games and the real server, driven headless:

1. a creates a code; b types a wrong one and a third game of a's own player types a's code:
   each is refused with its line and the keypad stays (a second line of a live player on the
   same server may only take a match's seat back, so there the third game loses its line and
   hears it plays on another device; on another cluster process it hears the code is its own);
2. the server's clock is moved on five minutes (its test clock, a ping interval at a time so
   that nobody's line times out): a's code expires, a sees it, and b typing it hears so;
3. a makes a new code, b joins with it: both go through the matching screen into the match,
   play it to the end, agree on a rematch and play that to the end too; back in the lobby each
   has the other first among the recent opponents.
With --cluster REDIS_SERVER the same runs on two server processes over one real redis-server,
a on one, b and the third game on the other.

    friend_end_to_end.py TESSALY TESSALY_SERVER OUT_DIR [--cluster REDIS_SERVER]
"""
import os
import shutil
import re
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from end_to_end import back_to_lobby, expect, in_lobby, option, play_to_end, start_redis, texts, until  # noqa: E402
from end_to_end import start_server as shared_start_server  # noqa: E402
from headless_game import HeadlessGame, nodes, shown  # noqa: E402

PING_SECONDS = 5  # the server's default ping interval


def start_server(program, extra):
    return shared_start_server(program, "--test-clock", *extra)


def game(name, program, port, out_dir, seed, player_id):
    settings = {"session_count": 5, "color_theme": 0}
    args = ["--realtime", "--size", "720x1280", "--seed", str(seed), "--server", "ws://127.0.0.1:%d" % port]
    # The desktop host keeps the player's id in the data folder.
    return HeadlessGame(program, args, out_dir, name=name, settings=settings, files={"user_id": player_id + "\n"})


def text_of(tree, name):
    found = [n.get("text") for n in shown(tree, name)]
    return found[0] if found else None


def open_popup(g, choice):
    g.run("tap-name play_friend")
    g.run("wait 0.8")
    g.run("tap-name " + choice)
    g.run("wait 0.3")


def type_code(g, code):
    for _ in range(6):
        g.run("key delete")
    for digit in code:
        g.run("key " + digit)  # the desktop's digit keys
    g.run("tap-name join")


def refused(games, g, line, what):
    until(games, lambda *trees: text_of(trees[games.index(g)], "status") == line, what)


def main():
    args = sys.argv[1:]
    redis_program = option(args, "--cluster", None)
    if len(args) < 3:
        raise SystemExit(__doc__)
    program, server_program, out_dir = args[:3]
    os.makedirs(out_dir, exist_ok=True)
    processes = []
    redis_folder = None
    if redis_program:
        redis, redis_port, redis_folder = start_redis(redis_program)
        processes.append(redis)
        url = "redis://127.0.0.1:%d" % redis_port
        first, port_a = start_server(server_program, ["--redis", url, "--node-id", "one"])
        second, port_b = start_server(server_program, ["--redis", url, "--node-id", "two"])
        processes += [first, second]
        ports = [port_a, port_b]
    else:
        server, port = start_server(server_program, [])
        processes.append(server)
        ports = [port, port]

    def advance(ms):
        for p in sorted(set(ports)):
            urllib.request.urlopen("http://127.0.0.1:%d/clock/advance?ms=%d" % (p, ms)).read()

    a = game("a", program, ports[0], out_dir, 11, "a" * 32)
    b = game("b", program, ports[1], out_dir, 22, "b" * 32)
    a2 = game("a2", program, ports[1], out_dir, 33, "a" * 32)  # a's player on a second device
    everyone = (a, b, a2)
    games = (a, b)
    try:
        for g in everyone:
            g.run("wait 2")
            g.run("tap-name multiplayer")
            g.run("wait 1")
            g.run("expect-scene 6")

        # 1. A code, and two joins that pair nobody.
        open_popup(a, "create_code")
        ta = until(everyone, lambda ta, tb, tc: re.fullmatch(r"\d{6}", text_of(ta, "invite_code") or "") is not None,
                   "a shows its code")[0]
        code = text_of(ta, "invite_code")
        print("a's code: %s" % code)
        wrong = code[:5] + str((int(code[5]) + 1) % 10)
        open_popup(b, "enter_code")
        type_code(b, wrong)
        refused(everyone, b, "No friend has that code", "b hears the code is unknown")
        open_popup(a2, "enter_code")
        type_code(a2, code)
        if redis_program:
            refused(everyone, a2, "That is your own code", "a's other device hears the code is its own")
        else:
            refused(everyone, a2, "You are already playing on another device", "a's other device is let in only to resume")
        expect(shown(b.tree(), "digit-0") and shown(a2.tree(), "digit-0"), "a keypad went away after a refusal")

        # 2. The code expires on the server's clock, moved on a ping interval at a time.
        for _ in range(300 // (PING_SECONDS - 1) + 1):
            advance((PING_SECONDS - 1) * 1000)
            for g in everyone:
                g.send("wait 0.05")
            for g in everyone:
                g.answer("wait")
        until(everyone, lambda ta, tb, tc: text_of(ta, "status") == "This code has expired", "a sees its code expire")
        type_code(b, code)
        refused(everyone, b, "That code has expired", "b hears the code has expired")

        # 3. A new code; b joins; a match and a rematch.
        a.run("tap-name new_code")
        ta = until(games, lambda ta, tb: re.fullmatch(r"\d{6}", text_of(ta, "invite_code") or "") not in (None,)
                   and text_of(ta, "invite_code") != code, "a shows a new code")[0]
        code = text_of(ta, "invite_code")
        type_code(b, code)
        until(games, lambda ta, tb: bool(shown(ta, "timer") or shown(tb, "timer")), "both in the match", 40)
        play_to_end(a, b, None)
        both_rematch(a, b)
        until(games, lambda ta, tb: bool(shown(ta, "timer") or shown(tb, "timer")), "the rematch starts", 40)
        play_to_end(a, b, None)
        ta, tb = back_to_lobby(a, b)
        for tree, friend in ((ta, "b"), (tb, "a")):
            top = [n for n in nodes(tree) if n.get("name") == "opponent-0"]
            expect(top, "%s is not among the recent opponents" % friend)
    finally:
        for g in everyone:
            try:
                g.close()
            except Exception:
                g.proc.kill()
        for p in reversed(processes):
            if p.poll() is None:
                p.terminate()
                p.wait(timeout=10)
        if redis_folder:
            shutil.rmtree(redis_folder, ignore_errors=True)
    print("friends end to end%s: ok" % (" over two cluster processes" if redis_program else ""))


def both_rematch(a, b):
    both_games = (a, b)
    until(both_games, lambda ta, tb: bool(shown(ta, "rematch") and shown(tb, "rematch")), "both see REMATCH")
    a.run("wait 0.8")
    a.run("tap-name rematch")
    until(both_games, lambda ta, tb: "ACCEPT REMATCH" in texts(tb), "b sees the invitation")
    b.run("wait 0.5")
    b.run("tap-name rematch")


if __name__ == "__main__":
    main()
