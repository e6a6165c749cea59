#!/usr/bin/env python3
"""A put into collection killed (SIGKILL) at random moments, each run started again after.

    bench/apply_kill.py CLI ROMS RESFILE WORK [--kills 20] [--seed 1] [--output merged]
                        [--names FILE]

ROMS is a collection (copied, never touched), RESFILE its game database, WORK an empty scratch
folder (removed at the end). A run is `CLI --home WORK/x/app --rompath WORK/x/roms --classic
--neogeo --bios-sets --output OUTPUT --apply --yes`. First one run that is not cut off gives the
collection as it must end. Then, for each kill, a fresh copy: the run is started, killed at a
random moment while its journal says the moves are under way, and started again the same way.

It checks, and prints each figure beside its floor:
- after each kill: every file that was in the collection (as a multiset of SHA-1s) is in the
  collection, the backups (app/Old ROMs/) or New ROMs/;
- after each kill: each zip the run not cut off replaced under its own name holds its old bytes
  or its new ones (a name that stands empty or holds anything else counts);
- after each restart: the same, and the collection holds exactly the files (by path and SHA-1) of
  the run not cut off;
- a second put into collection after the run not cut off changes nothing;
- with MAME (when /usr/games/mame is there): -verifyroms on the collection calls every set good
  that the report calls complete, of the sets named in FILE (one a line; by default every set of
  the resource file, BIOS and device sets that no game uses and sets that need no file
  included, which MAME may not call good).
"""

import argparse
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from collections import Counter

MAME = "/usr/games/mame"


def sha1(path):
    h = hashlib.sha1()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def tree(root):
    """{path below root: sha1} of every regular file (links are not followed)."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                files[os.path.relpath(path, root)] = sha1(path)
    return files


def everything(home):
    """The multiset of the SHA-1s of the collection, the backups and New ROMs/."""
    found = Counter()
    for root in ("roms", "app/Old ROMs", "app/New ROMs"):
        found.update(tree(os.path.join(home, root)).values())
    return found


def prepare(home, roms, res):
    shutil.rmtree(home, ignore_errors=True)
    shutil.copytree(roms, os.path.join(home, "roms"), symlinks=True)
    os.makedirs(os.path.join(home, "app"))
    shutil.copy(res, os.path.join(home, "app", "Setwright.res"))


def command(cli, home, output):
    return [cli, "--home", os.path.join(home, "app"), "--rompath", os.path.join(home, "roms"),
            "--classic", "--neogeo", "--bios-sets", "--save-missing-roms", "--output", output,
            "--apply", "--yes"]


def journal_unfinished(home):
    path = os.path.join(home, "app", "Setwright.journal")
    if not os.path.exists(path):
        return False
    text = open(path, "rb").read().decode("utf-8", "replace")
    return "\nplanned\t" in text and "\napplied\t" not in text


def run_until_journal(cmd, home):
    """Starts the run; returns it once its journal is there (or it has ended)."""
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    journal = os.path.join(home, "app", "Setwright.journal")
    while proc.poll() is None and not os.path.exists(journal):
        time.sleep(0.0005)
    return proc


def listed_sets(report):
    """The sets Missing Games.txt lists (the set column of each section's lines)."""
    listed, in_list, neogeo = set(), False, False
    if not os.path.exists(report):
        return listed
    for line in open(report, encoding="utf-8", errors="replace").read().splitlines():
        m = re.match(r"^(Classic|NeoGeo) : \d+ of \d+ sets", line)
        if m:
            neogeo, in_list = m.group(1) == "NeoGeo", False
        elif re.match(r"^-+( +-+)*$", line):
            in_list = True
        elif in_list and not line.strip():
            in_list = False
        elif in_list:
            words = line.split()
            listed.add(words[0] if neogeo else words[1])
    return listed


def checked_sets(res):
    """Every set of the filtered resource file."""
    names = []
    for line in open(res, encoding="utf-8", errors="replace"):
        m = re.match(r"^\tname (\S+)$", line.rstrip("\r\n"))
        if m:
            names.append(m.group(1))
    return names


def mame_check(home, names, jobs=8):
    """(sets the report calls complete, those MAME calls good, the others with MAME's word)."""
    app = os.path.join(home, "app")
    names = names or checked_sets(os.path.join(app, "Setwright.res"))
    claimed = sorted(set(names) - listed_sets(os.path.join(app, "Missing Games.txt")))
    words = {}
    size = max(1, (len(claimed) + jobs - 1) // jobs)
    chunks = [claimed[i:i + size] for i in range(0, len(claimed), size)]
    procs = []
    for chunk in chunks:
        cwd = tempfile.mkdtemp()
        procs.append((cwd, subprocess.Popen(
            [MAME, "-noreadconfig", "-inipath", cwd, "-verifyroms", "-rompath",
             os.path.join(home, "roms")] + chunk, cwd=cwd, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, text=True, errors="replace")))
    for cwd, proc in procs:
        out, _ = proc.communicate()
        shutil.rmtree(cwd, ignore_errors=True)
        for line in out.splitlines():
            m = re.match(r"^romset (\S+)(?: \[[^\]]*\])? is (good|best available|bad)", line)
            if m:
                words[m.group(1)] = m.group(2)
    bad = {n: words.get(n, "not found") for n in claimed if words.get(n) not in ("good", "best available")}
    return len(claimed), len(claimed) - len(bad), bad


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cli")
    ap.add_argument("roms")
    ap.add_argument("res")
    ap.add_argument("work")
    ap.add_argument("--kills", type=int, default=20)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--output", default="merged")
    ap.add_argument("--names")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    os.makedirs(a.work, exist_ok=True)
    failures = 0

    ref = os.path.join(a.work, "whole")
    prepare(ref, a.roms, a.res)
    old_tree = tree(os.path.join(ref, "roms"))
    before = Counter(old_tree.values())
    proc = run_until_journal(command(a.cli, ref, a.output), ref)
    t0 = time.monotonic()
    while proc.poll() is None and journal_unfinished(ref):
        time.sleep(0.0005)
    window = time.monotonic() - t0
    status = proc.wait()
    whole = tree(os.path.join(ref, "roms"))
    replaced = {p: (old_tree[p], whole[p]) for p in whole
                if p in old_tree and old_tree[p] != whole[p]}
    print("zips replaced under their own name: %d" % len(replaced))
    backups = os.listdir(os.path.join(ref, "app", "Old ROMs"))
    print("run not cut off: exit %d, the moves took %.3f s from the journal to its last record" %
          (status, window))
    lost = before - everything(ref)
    print("  files lost: %d (floor 0)" % sum(lost.values()))
    failures += status != 0 or bool(lost)

    again = subprocess.run(command(a.cli, ref, a.output), capture_output=True, text=True)
    changed = tree(os.path.join(ref, "roms")) != whole or \
        os.listdir(os.path.join(ref, "app", "Old ROMs")) != backups
    print("second put into collection: exit %d, collection or backups changed: %s (floor: no)" %
          (again.returncode, "yes" if changed else "no"))
    failures += again.returncode != 0 or changed

    hit = neither_total = 0
    for k in range(a.kills):
        home = os.path.join(a.work, "cut")
        prepare(home, a.roms, a.res)
        proc = run_until_journal(command(a.cli, home, a.output), home)
        time.sleep(rng.uniform(0, window))
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        cut = journal_unfinished(home)
        hit += cut
        lost_killed = before - everything(home)
        killed_tree = tree(os.path.join(home, "roms"))
        neither = sum(killed_tree.get(p) not in pair for p, pair in replaced.items())
        neither_total += neither
        restart = subprocess.run(command(a.cli, home, a.output), capture_output=True, text=True)
        lost_after = before - everything(home)
        same = tree(os.path.join(home, "roms")) == whole
        ok = not lost_killed and not lost_after and same and restart.returncode == 0 and \
            not neither
        failures += not ok
        print("kill %2d: %s; lost after the kill %d, after the restart %d (floor 0); replaced "
              "names holding neither zip after the kill %d (floor 0); restart exit %d; "
              "collection as the run not cut off: %s" %
              (k + 1, "moves cut off" if cut else "not during the moves", sum(lost_killed.values()),
               sum(lost_after.values()), neither, restart.returncode, "yes" if same else "NO"))
    print("kills that cut the moves off: %d of %d" % (hit, a.kills))
    print("replaced names holding neither zip, over all kills: %d (floor 0)" % neither_total)

    if os.path.exists(MAME):
        names = open(a.names).read().split() if a.names else None
        claimed, good, bad = mame_check(ref, names)
        print("MAME -verifyroms on the collection: %d of %d sets the report calls complete are "
              "good (floor: all)" % (good, claimed))
        for name, word in sorted(bad.items())[:20]:
            print("  %s: %s" % (name, word))
        failures += bool(bad)
    shutil.rmtree(a.work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
