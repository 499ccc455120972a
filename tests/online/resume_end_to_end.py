#!/usr/bin/env python3
"""Two real games and the real server, game a reaching the server through a loopback TCP relay
this script controls, like a phone on a line that drops:

1. a whole match in which the relay cuts a's line twice, once during a's own turn and once
   during b's, and lets it back after 3 s each time: a shows "Reconnecting...", b shows
   "Opponent reconnecting..."; the match goes on and ends with both boards holding the same
   edges after every move and the scores reversed;
2. a new server whose time away is 4 s: a cut of 7 s ends the match as a lost line does
   ("Network disconnected!" on a, "Opponent disconnected" on b).
OUT_DIR receives shots of both sides while away and after coming back; --size WxH sets the frame.

    resume_end_to_end.py TESSALY TESSALY_SERVER OUT_DIR [--size WxH]
"""
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from end_to_end import both, expect, online_game, option, shown, texts, undrawn, until  # noqa: E402
from end_to_end import start_server as start_default_server  # noqa: E402,F401
import re  # noqa: E402
import subprocess  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from headless_game import centre, undrawn_edges  # noqa: E402


class Relay:
    """Passes bytes between the game and the server; cut() ends every line and refuses new ones
    until restore()."""

    def __init__(self, server_port):
        self.server_port = server_port
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.open = True
        self.lines = []
        self.lock = threading.Lock()
        self.restored_at = None
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.listener.accept()
            with self.lock:
                if not self.open:
                    client.close()
                    continue
                upstream = socket.create_connection(("127.0.0.1", self.server_port))
                for s in (client, upstream):
                    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                self.lines.append((client, upstream))
            for a, b in ((client, upstream), (upstream, client)):
                threading.Thread(target=self.pipe, args=(a, b), daemon=True).start()

    @staticmethod
    def pipe(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def cut(self):
        with self.lock:
            self.open = False
            for pair in self.lines:
                for s in pair:
                    try:
                        s.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
            self.lines = []

    def restore(self):
        with self.lock:
            self.open = True
            self.restored_at = time.monotonic()


def start_server(server_program, *extra):
    server = subprocess.Popen([server_program, "--port", "0"] + list(extra), stderr=subprocess.PIPE, text=True)
    for line in server.stderr:
        listening = re.search(r"listening on \S+ port (\d+)", line)
        if listening:
            threading.Thread(target=lambda: [None for _ in server.stderr], daemon=True).start()
            return server, int(listening.group(1))
    raise SystemExit("tessaly-server ended before it listened")


def enter_match(a, b):
    both((a, b), "wait 2")
    for g in (a, b):
        g.run("tap-name multiplayer")
    both((a, b), "wait 1")
    for g in (a, b):
        g.run("tap-name quick_match")
        both((a, b), "wait 0.3")
    return until((a, b), lambda ta, tb: bool(shown(ta, "timer") or shown(tb, "timer")), "both in the match")


def away_texts(tree):
    return [t for t in texts(tree) if t.startswith("Reconnecting") or t.startswith("Opponent reconnecting")]


def cut_for(relay, games, seconds, out_dir, tag, shots):
    a, b = games
    relay.cut()
    ta, tb = until(games, lambda ta, tb: any(t.startswith("Reconnecting") for t in texts(ta)) and
                   any(t.startswith("Opponent reconnecting") for t in texts(tb)), "both show the line away", 10)
    if shots:
        a.shot("resume-%s-away" % tag)
        b.shot("resume-%s-opponent-away" % tag)
    both(games, "wait %.2f" % seconds)
    relay.restore()


def play(a, b, relay, out_dir, size):
    games = (a, b)
    cuts = {"own": False, "other": False}
    for move in range(300):
        trees = [g.tree() for g in games]
        if all(shown(t, "exit") for t in trees):
            return trees
        movers = [i for i, t in enumerate(trees) if shown(t, "timer") and undrawn(t) and not away_texts(t)]
        if not movers:
            both(games, "wait 0.1")
            continue
        i = movers[0]
        if move >= 6 and not cuts["own" if i == 0 else "other"]:
            tag = "own" if i == 0 else "other"
            cuts[tag] = True
            cut_for(relay, games, 3, out_dir, tag, True)
            until(games, lambda ta, tb: not away_texts(ta) and not away_texts(tb), "the line back", 10)
            a.shot("resume-%s-back" % tag)
            b.shot("resume-%s-opponent-back" % tag)
            expect(undrawn(a.tree()) == undrawn(b.tree()), "the boards differ after coming back")
            continue
        mover = games[i]
        edge = undrawn_edges(trees[i])[0]
        x, y = centre(edge)
        mover.run("tap %.2f %.2f" % (x, y))
        both(games, "wait 0.7")
        ua, ub = undrawn(a.tree()), undrawn(b.tree())
        if ua != ub:
            raise SystemExit("the boards differ after a move: %d and %d undrawn edges" % (len(ua), len(ub)))
    raise SystemExit("the match did not end")


def main():
    args = sys.argv[1:]
    size = option(args, "--size", "450x800")
    if len(args) < 3:
        raise SystemExit(__doc__)
    program, server_program, out_dir = args[:3]
    os.makedirs(out_dir, exist_ok=True)

    # 1. Two cuts of 3 s in one match.
    server, port = start_server(server_program)
    relay = Relay(port)
    a = online_game("a", program, "ws://127.0.0.1:%d" % relay.port, out_dir, 11, size, "light")
    b = online_game("b", program, "ws://127.0.0.1:%d" % port, out_dir, 22, size, "light")
    games = (a, b)
    try:
        enter_match(a, b)
        ta, tb = play(a, b, relay, out_dir, size)
        score = lambda t, seat: [n["text"] for n in shown(t, "score-%d" % seat)][-1]
        expect(score(ta, 0) == score(tb, 1) and score(ta, 1) == score(tb, 0),
               "the results differ: %s-%s and %s-%s" % (score(ta, 0), score(ta, 1), score(tb, 0), score(tb, 1)))
        print("match with two cuts: %s-%s and %s-%s" % (score(ta, 0), score(ta, 1), score(tb, 0), score(tb, 1)))
    finally:
        for g in games:
            try:
                g.close()
            except Exception:
                g.proc.kill()
        server.terminate()
        server.wait(timeout=10)

    # 2. A cut longer than the time away.
    server, port = start_server(server_program, "--resume-window", "4")
    relay = Relay(port)
    a = online_game("a", program, "ws://127.0.0.1:%d" % relay.port, out_dir, 11, size, "light")
    b = online_game("b", program, "ws://127.0.0.1:%d" % port, out_dir, 22, size, "light")
    games = (a, b)
    try:
        enter_match(a, b)
        both(games, "wait 1")
        relay.cut()
        until(games, lambda ta, tb: "Network disconnected!" in texts(ta) and "Opponent disconnected" in texts(tb),
              "the match over on both sides", 20)
        relay.restore()
        both(games, "wait 0.8")
        a.shot("resume-too-late")
        b.shot("resume-too-late-opponent")
    finally:
        for g in games:
            try:
                g.close()
            except Exception:
                g.proc.kill()
        server.terminate()
        server.wait(timeout=10)
    print("resume end to end: ok")


if __name__ == "__main__":
    main()
