#!/usr/bin/env python3
"""Two real games and the real server, game a reaching the server through a loopback TCP relay
this script controls, like a phone on a line that drops:

1. a whole match in which the relay cuts a's line twice, once during a's own turn and once
   during b's, and lets it back after 3 s each time: a shows "Reconnecting...", b shows
   "Opponent reconnecting..."; the match goes on and ends with both boards holding the same
   edges after every move and the scores reversed;
2. a new server whose time away is 4 s: a cut of 7 s ends the match as a lost line does
   ("Network disconnected!" on a, "Opponent disconnected" on b);
3. a cut after which the relay spoils the resume token a's new line sends: the server refuses
   it, and a ends the match as a lost line ("Network disconnected!") while b still waits for
   the real player;
4. two servers of one cluster over a redis-server of the script's own, both games on the first:
   after each cut a's line comes back through the second server, and the match goes on to its
   end as in 1.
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
from end_to_end import REDIS_REACHABLE, start_redis, start_server  # noqa: E402
import re  # noqa: E402
import shutil  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from headless_game import centre, undrawn_edges  # noqa: E402


class Relay:
    """Passes bytes between the game and the server; cut() ends every line and refuses new ones
    until restore()."""

    def __init__(self, server_port):
        self.server_port = server_port  # where new lines go
        self.spoil_tokens = False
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
            up = self.spoiling_pipe if self.spoil_tokens else self.pipe
            threading.Thread(target=up, args=(client, upstream), daemon=True).start()
            threading.Thread(target=self.pipe, args=(upstream, client), daemon=True).start()

    @staticmethod
    def shut(src, dst):
        """Ends both sides of a line once either has gone."""
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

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
        Relay.shut(src, dst)

    @staticmethod
    def spoiling_pipe(src, dst):
        """The game's side of a line, frame by frame: a resume's token is changed (same length,
        each hex digit another) before it reaches the server."""
        data = b""
        handshake = True
        try:
            while True:
                chunk = src.recv(65536)
                if not chunk:
                    break
                data += chunk
                if handshake:
                    end = data.find(b"\r\n\r\n")
                    if end < 0:
                        continue
                    dst.sendall(data[:end + 4])
                    data = data[end + 4:]
                    handshake = False
                while True:
                    frame, data = Relay.take_frame(data)
                    if frame is None:
                        break
                    dst.sendall(frame)
        except OSError:
            pass
        Relay.shut(src, dst)

    @staticmethod
    def take_frame(data):
        """One whole client frame from the front of data, its resume token spoiled; (None, data)
        until the frame is all there."""
        if len(data) < 2:
            return None, data
        length, at = data[1] & 0x7F, 2
        if length == 126:
            length, at = int.from_bytes(data[2:4], "big"), 4
        elif length == 127:
            length, at = int.from_bytes(data[2:10], "big"), 10
        if len(data) < at + 4 + length:
            return None, data
        key = data[at:at + 4]
        body = bytes(c ^ key[i % 4] for i, c in enumerate(data[at + 4:at + 4 + length]))
        token = re.search(rb'"token":"([0-9a-f]+)"', body)
        if token and b'"resume"' in body:
            spoilt = bytes(b"0123456789abcdef"[(int(chr(c), 16) + 1) % 16] for c in token.group(1))
            body = body[:token.start(1)] + spoilt + body[token.end(1):]
        masked = bytes(c ^ key[i % 4] for i, c in enumerate(body))
        end = at + 4 + length
        return data[:at + 4] + masked, data[end:]

    def cut(self):
        with self.lock:
            self.open = False
            for pair in self.lines:
                Relay.shut(*pair)
            self.lines = []

    def restore(self):
        with self.lock:
            self.open = True
            self.restored_at = time.monotonic()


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


def play(a, b, relay, out_dir, size, label="resume"):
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
            cut_for(relay, games, 3, out_dir, tag, label == "resume")
            until(games, lambda ta, tb: not away_texts(ta) and not away_texts(tb), "the line back", 10)
            a.shot("%s-%s-back" % (label, tag))
            b.shot("%s-%s-opponent-back" % (label, tag))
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


def start_cluster_server(server_program, redis_port, name):
    """A server of the cluster, once it says it has reached Redis."""
    return start_server(server_program, "--redis", "redis://127.0.0.1:%d" % redis_port, "--node-id", name,
                        ready=REDIS_REACHABLE)


def stop(processes):
    for p in processes:
        p.terminate()
        p.wait(timeout=10)


def with_games(program, out_dir, size, a_url, b_url, body):
    """Games a and b on those servers, entered into one match; body(a, b) plays it."""
    a = online_game("a", program, a_url, out_dir, 11, size, "light")
    b = online_game("b", program, b_url, out_dir, 22, size, "light")
    try:
        enter_match(a, b)
        body(a, b)
    finally:
        for g in (a, b):
            try:
                g.close()
            except Exception:
                g.proc.kill()


def whole_match(relay, out_dir, size, label, what):
    def body(a, b):
        ta, tb = play(a, b, relay, out_dir, size, label)
        expect(not undrawn(ta) and not undrawn(tb), "the match ended before its last edge was drawn")
        score = lambda t, seat: [n["text"] for n in shown(t, "score-%d" % seat)][-1]
        expect(score(ta, 0) == score(tb, 1) and score(ta, 1) == score(tb, 0),
               "the results differ: %s-%s and %s-%s" % (score(ta, 0), score(ta, 1), score(tb, 0), score(tb, 1)))
        print("%s: %s-%s and %s-%s" % (what, score(ta, 0), score(ta, 1), score(tb, 0), score(tb, 1)))
    return body


def main():
    args = sys.argv[1:]
    size = option(args, "--size", "450x800")
    if len(args) < 3:
        raise SystemExit(__doc__)
    program, server_program, out_dir = args[:3]
    os.makedirs(out_dir, exist_ok=True)
    ws = lambda port: "ws://127.0.0.1:%d" % port

    # 1. Two cuts of 3 s in one match.
    server, port = start_server(server_program)
    relay = Relay(port)
    try:
        with_games(program, out_dir, size, ws(relay.port), ws(port),
                   whole_match(relay, out_dir, size, "resume", "match with two cuts"))
    finally:
        stop([server])

    # 2. A cut longer than the time away.
    server, port = start_server(server_program, "--resume-window", "4")
    relay = Relay(port)

    def too_late(a, b):
        both((a, b), "wait 1")
        relay.cut()
        until((a, b), lambda ta, tb: "Network disconnected!" in texts(ta) and "Opponent disconnected" in texts(tb),
              "the match over on both sides", 20)
        relay.restore()
        both((a, b), "wait 0.8")
        a.shot("resume-too-late")
        b.shot("resume-too-late-opponent")
    try:
        with_games(program, out_dir, size, ws(relay.port), ws(port), too_late)
    finally:
        stop([server])

    # 3. A new line with a wrong token, well inside the time away.
    server, port = start_server(server_program)
    relay = Relay(port)

    def wrong_token(a, b):
        both((a, b), "wait 1")
        relay.spoil_tokens = True
        cut_for(relay, (a, b), 1, out_dir, "refused", False)
        ta, tb = until((a, b), lambda ta, tb: "Network disconnected!" in texts(ta), "the resume refused", 10)
        expect(any(t.startswith("Opponent reconnecting") for t in texts(tb)),
               "b no longer waits for a after a refused resume: %s" % texts(tb))
        a.shot("resume-refused")
        b.shot("resume-refused-opponent")
        print("a resume with a wrong token: refused")
    try:
        with_games(program, out_dir, size, ws(relay.port), ws(port), wrong_token)
    finally:
        stop([server])

    # 4. Two servers of a cluster: a's line comes back through the other one.
    redis, redis_port, folder = start_redis()
    servers = []
    try:
        first, first_port = start_cluster_server(server_program, redis_port, "first")
        servers.append(first)
        second, second_port = start_cluster_server(server_program, redis_port, "second")
        servers.append(second)
        relay = Relay(first_port)

        def through_the_other(a, b):
            relay.server_port = second_port  # lines from now on reach the other server
            whole_match(relay, out_dir, size, "cluster", "match across two servers")(a, b)
        with_games(program, out_dir, size, ws(relay.port), ws(first_port), through_the_other)
    finally:
        stop(servers + [redis])
        shutil.rmtree(folder, ignore_errors=True)
    print("resume end to end: ok")


if __name__ == "__main__":
    main()
