"""One real game process driven headless through its script on standard input, and the helpers
for reading the node tree it dumps. Shared by the end-to-end scripts."""
import json
import os
import subprocess
import tempfile


class HeadlessGame:
    """The game started with --headless --script - in a data folder of its own (removed on close).

    settings, when given, is written as the settings file before the start, and files (name to
    text) into the data folder beside it; name tells two games apart in messages and shot names."""

    def __init__(self, program, args, out_dir, name="", settings=None, files=None):
        self.name = name
        self.out_dir = out_dir
        self.data = tempfile.TemporaryDirectory(prefix="tessaly-e2e-")
        self.data_dir = self.data.name
        if settings is not None:
            with open(os.path.join(self.data_dir, "settings.json"), "w") as f:
                json.dump(settings, f)
        for file_name, text in (files or {}).items():
            with open(os.path.join(self.data_dir, file_name), "w") as f:
                f.write(text)
        self.proc = subprocess.Popen(
            [program, "--headless", "--script", "-", "--data-dir", self.data_dir] + list(args),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = 0
        self.pending = []  # numbers of the lines sent and not answered yet

    def send(self, line):
        self.lines += 1
        self.pending.append(self.lines)
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def answer(self, line="?"):
        got = self.proc.stdout.readline().strip()
        if got != "ok %d" % self.pending.pop(0):
            who = self.name + ": " if self.name else ""
            raise SystemExit("%s'%s' failed (the game answered %r)" % (who, line, got))

    def run(self, line):
        self.send(line)
        self.answer(line)

    def tree(self):
        path = os.path.join(self.data_dir, "tree.json")
        self.run("dump " + path)
        with open(path) as f:
            return json.load(f)

    def shot(self, name):
        suffix = "-" + self.name if self.name else ""
        self.run("shot " + os.path.join(self.out_dir, name + suffix + ".png"))

    def close(self):
        self.proc.stdin.close()
        status = self.proc.wait(timeout=30)
        self.data.cleanup()
        return status


def nodes(tree):
    stack = [tree["root"]]
    while stack:
        node = stack.pop()
        yield node
        stack.extend(node.get("children", []))


def shown(tree, name):
    """The visible nodes of that name."""
    return [n for n in nodes(tree) if n.get("name") == name and n.get("visible")]


def undrawn_edges(tree):
    # An edge shows (opacity 255) once it is drawn.
    return [n for n in nodes(tree) if n["type"] == "ConnectingEdge" and n["opacity"] == 0]


def centre(node):
    x, y, w, h = node["box"]
    return x + w / 2, y + h / 2
