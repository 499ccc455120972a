#!/usr/bin/env python3
"""The installed game and server, checked with the ecosystem's own tools.

check_packages.py install BUILD_DIR SOURCE_DIR
    installs into a temporary folder (DESTDIR), checks that every file is in its place, runs
    desktop-file-validate, appstreamcli and systemd-analyze on the files, and has the installed
    game take the metainfo's screenshot from its installed path, without --assets.
check_packages.py debs BUILD_DIR SOURCE_DIR
    builds the two .deb files with CPack and checks them with lintian (no error allowed).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile


def run(args, **kw):
    done = subprocess.run(args, capture_output=True, text=True, **kw)
    if done.returncode != 0:
        raise SystemExit("%s failed (%d):\n%s%s" % (" ".join(args), done.returncode, done.stdout, done.stderr))
    return done


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s is not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def check_install(build, source, tmp):
    root = os.path.join(tmp, "root")
    run(["cmake", "--install", build], env=dict(os.environ, DESTDIR=root))
    usr = os.path.join(root, "usr")
    expected = [
        "usr/games/tessaly",
        "usr/bin/tessaly-server",
        "usr/share/applications/tessaly.desktop",
        "usr/share/icons/hicolor/scalable/apps/tessaly.svg",
        "usr/share/metainfo/example.tessaly.Tessaly.metainfo.xml",
        "usr/share/man/man6/tessaly.6.gz",
        "usr/share/man/man8/tessaly-server.8.gz",
        "usr/lib/systemd/system/tessaly-server.service",
        "etc/default/tessaly-server",
        "usr/share/doc/tessaly/copyright",
        "usr/share/doc/tessaly/changelog.Debian.gz",
        "usr/share/doc/tessaly-server/copyright",
        "usr/share/doc/tessaly-server/changelog.Debian.gz",
    ]
    for size in (48, 64, 128, 256, 512):
        icon = "usr/share/icons/hicolor/%dx%d/apps/tessaly.png" % (size, size)
        expected.append(icon)
    # every asset the game loads, under the folder it finds from its own path
    assets = os.path.join(source, "assets")
    for folder, _, files in os.walk(assets):
        for name in files:
            if not name.endswith(".md"):
                rel = os.path.relpath(os.path.join(folder, name), assets)
                expected.append(os.path.join("usr/share/games/tessaly", rel))
    missing = [p for p in expected if not os.path.isfile(os.path.join(root, p))]
    if missing:
        raise SystemExit("not installed: %s" % ", ".join(missing))
    for size in (48, 64, 128, 256, 512):
        got = png_size(os.path.join(usr, "share/icons/hicolor/%dx%d/apps/tessaly.png" % (size, size)))
        if got != (size, size):
            raise SystemExit("the %d px icon is %dx%d" % (size, got[0], got[1]))
    for program in ("usr/games/tessaly", "usr/bin/tessaly-server"):
        if not os.access(os.path.join(root, program), os.X_OK):
            raise SystemExit(program + " is not executable")

    run(["desktop-file-validate", os.path.join(usr, "share/applications/tessaly.desktop")])
    metainfo = os.path.join(usr, "share/metainfo/example.tessaly.Tessaly.metainfo.xml")
    checked = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
    if re.search(r"^[EW]:", checked.stdout, re.M):
        raise SystemExit("appstreamcli validate:\n" + checked.stdout)

    # systemd-analyze resolves the unit's dependencies and program inside a root of its own:
    # the system's units, with the installed unit and server added.
    sysroot = os.path.join(tmp, "sysroot")
    shutil.copytree("/usr/lib/systemd/system", os.path.join(sysroot, "usr/lib/systemd/system"), symlinks=True)
    os.makedirs(os.path.join(sysroot, "usr/bin"))
    shutil.copy(os.path.join(usr, "lib/systemd/system/tessaly-server.service"),
                os.path.join(sysroot, "usr/lib/systemd/system"))
    shutil.copy(os.path.join(usr, "bin/tessaly-server"), os.path.join(sysroot, "usr/bin"))
    verified = run(["systemd-analyze", "verify", "--man=no", "--root=" + sysroot, "tessaly-server.service"])
    if verified.stdout.strip() or verified.stderr.strip():
        raise SystemExit("systemd-analyze verify:\n" + verified.stdout + verified.stderr)
    unit = open(os.path.join(usr, "lib/systemd/system/tessaly-server.service")).read()
    exec_start = re.search(r"^ExecStart=(.*)$", unit, re.M).group(1)
    if "app-key" in exec_start or not exec_start.startswith("/usr/bin/tessaly-server "):
        raise SystemExit("the unit starts: " + exec_start)

    # The installed game, started from its installed path in a folder of its own, takes the
    # screenshot the metainfo names at the size it gives.
    shots = os.path.join(tmp, "shots")
    os.makedirs(shots)
    meta = open(metainfo).read()
    images = re.findall(r'<image type="source" width="(\d+)" height="(\d+)">[^<]*/([^/<]+)</image>', meta)
    if not images:
        raise SystemExit("the metainfo names no screenshot")
    width, height, _ = images[0]
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    game = run([os.path.join(root, "usr/games/tessaly"), "--headless", "--script",
                os.path.join(source, "packaging/screenshots.script"), "--size", "%sx%s" % (width, height),
                "--data-dir", os.path.join(tmp, "data"), "--match", "quick:7x5:1:hard", "--seed", "7"],
               cwd=shots, env=env, timeout=120)
    # Without its assets the game still runs, but says what it could not load.
    if game.stderr.strip():
        raise SystemExit("the installed game complained:\n" + game.stderr)
    for w, h, name in images:
        shot = os.path.join(shots, name)
        if not os.path.isfile(shot):
            raise SystemExit("the screenshot script took no " + name)
        if png_size(shot) != (int(w), int(h)):
            raise SystemExit("%s is %dx%d, the metainfo says %sx%s" % ((name,) + png_size(shot) + (w, h)))
    print("install ok: %d files" % len(expected))


def check_debs(build, tmp):
    out = os.path.join(tmp, "debs")
    run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out])
    debs = {}
    for name in os.listdir(out):
        if name.endswith(".deb"):
            package = run(["dpkg-deb", "-f", os.path.join(out, name), "Package"]).stdout.strip()
            debs[package] = os.path.join(out, name)
    if sorted(debs) != ["tessaly", "tessaly-server"]:
        raise SystemExit("cpack made %s" % sorted(debs))
    wanted = {"tessaly": ["libsdl2-2.0-0", "libsdl2-mixer", "libsdl2-ttf", "libsdl2-image"],
              "tessaly-server": ["libhiredis", "libssl"]}
    for package, libraries in wanted.items():
        depends = run(["dpkg-deb", "-f", debs[package], "Depends"]).stdout
        for library in libraries:
            if library not in depends:
                raise SystemExit("%s does not depend on %s: %s" % (package, library, depends))
    # an operator's edits to the settings file survive an upgrade
    conffiles = run(["dpkg-deb", "-I", debs["tessaly-server"], "conffiles"]).stdout.split()
    if conffiles != ["/etc/default/tessaly-server"]:
        raise SystemExit("tessaly-server's conffiles: %s" % conffiles)
    checked = subprocess.run(["lintian", "--fail-on", "error", "--allow-root", debs["tessaly"], debs["tessaly-server"]],
                             capture_output=True, text=True)
    print(checked.stdout)
    if checked.returncode != 0 or re.search(r"^E:", checked.stdout, re.M):
        raise SystemExit("lintian found errors:\n" + checked.stdout + checked.stderr)
    print("debs ok")


def main():
    mode, build, source = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as tmp:
        if mode == "install":
            check_install(os.path.abspath(build), os.path.abspath(source), tmp)
        else:
            check_debs(os.path.abspath(build), tmp)


if __name__ == "__main__":
    main()
