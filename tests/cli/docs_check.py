"""The documents say what the program does: the README's status table and
the man page's options against `kalvo --help` and each command's help.
usage: docs_check.py KALVO SOURCE_DIR."""
import re
import subprocess
import sys

kalvo, source = sys.argv[1], sys.argv[2]
COMMANDS = ["check", "solve", "report", "draw", "export"]
failures = 0


def check(ok, what):
    global failures
    if not ok:
        failures += 1
        print("FAIL:", what)


def help_text(*args):
    run = subprocess.run([kalvo, *args, "--help"], capture_output=True, text=True)
    check(run.returncode == 0 and run.stderr == "", f"kalvo {' '.join(args)} --help: status 0, nothing on stderr")
    return run.stdout


def help_options(text):
    """Every option name of a help text, short and long: {"-t", "--tolerance", ...}."""
    names = set()
    for line in text.splitlines():
        m = re.match(r"^  (-[^ ]+)", line)
        if m:
            names.update(n for n in m.group(1).split(",") if n.startswith("-"))
    return names


def help_statuses(text):
    return dict(re.findall(r"^  ([012])  (.+)$", text.split("Exit status:", 1)[1], re.M))


top = help_text()
helps = {c: help_text(c) for c in COMMANDS}

# The README's status table: each meaning starts with the help's words.
readme = open(f"{source}/README.md", encoding="utf-8").read()
table = dict(re.findall(r"^\| ([012]) \| (.+) \|$", readme, re.M))
statuses = help_statuses(top)
check(sorted(table) == sorted(statuses) == ["0", "1", "2"], f"statuses: README {sorted(table)}, help {sorted(statuses)}")
for status, meaning in statuses.items():
    check(table.get(status, "").startswith(meaning),
          f"README status {status}: {table.get(status)!r} does not start with the help's {meaning!r}")
# Each command's help lists its own statuses, the same 2 everywhere.
for c in COMMANDS:
    own = help_statuses(helps[c])
    check(sorted(own) == ["0", "1", "2"], f"{c}: statuses {sorted(own)}")
    check(own.get("2") == statuses["2"], f"{c}: status 2 {own.get('2')!r}")
check(help_statuses(helps["check"])["0"] != statuses["0"], "check's status 0 is its own")

# The man page's OPTIONS: each entry names its options and, in parentheses,
# the commands that take them; every option of every help is there.
man = open(f"{source}/doc/kalvo.1", encoding="utf-8").read()
section = man.split("\n.SH OPTIONS\n", 1)[1].split("\n.SH ", 1)[0]
documented = {}  # option -> set of "kalvo" and command names
for entry in section.split(".TP\n")[1:]:
    head, body = entry.split("\n", 1)
    takers = re.match(r"\(([^)]*)\)", body)
    check(takers is not None, f"man entry {head!r}: no (commands)")
    if takers is None:
        continue
    who = set()
    for w in takers.group(1).split(", "):
        who |= set(COMMANDS) if w == "every command" else {w}
    for name in re.findall(r"(?<![\w-])(--[a-z][a-z-]*|-[a-zA-Z])\b", head.replace("\\-", "-")):
        documented[name] = who
actual = {}
for who, text in [("kalvo", top)] + list(helps.items()):
    for name in help_options(text):
        actual.setdefault(name, set()).add(who)
for name in sorted(set(actual) | set(documented)):
    check(documented.get(name) == actual.get(name),
          f"option {name}: man page says {sorted(documented.get(name, []))}, help {sorted(actual.get(name, []))}")

# The man page's defaults are the help's.
for name, default in re.findall(r"^  (?:-\w,)?(--[a-z-]+) \S+ +.*\(default ([^)]+)\)", helps["solve"], re.M):
    entry = next((e for e in section.split(".TP\n") if name.replace("-", "\\-") in e.split("\n", 1)[0]), "")
    check(f"(default {default})" in entry.replace("\n", " "), f"man page default of {name}: not {default}")

sys.exit(1 if failures else 0)
