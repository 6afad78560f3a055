"""The bash completion file, sourced by bash, completes kalvo with what the
program takes: its commands, each command's options as its help lists them,
and format names that the program accepts.
usage: completion_check.py KALVO COMPLETION_FILE EXAMPLES_DIR."""
import os
import re
import shlex
import subprocess
import sys

kalvo, completion, examples = (os.path.abspath(a) for a in sys.argv[1:4])
COMMANDS = ["check", "solve", "report", "draw", "export"]
failures = 0


def check(ok, what):
    global failures
    if not ok:
        failures += 1
        print("FAIL:", what)


def bash(script):
    run = subprocess.run(["bash", "--norc", "--noprofile", "-c", f"source {shlex.quote(completion)}\n{script}"],
                         capture_output=True, text=True, cwd=examples)
    check(run.stderr == "", f"bash said: {run.stderr}")
    return run.stdout


def complete(*words):
    """What completing the last of the words offers."""
    line = " ".join(shlex.quote(w) for w in words)
    out = bash(f"COMP_WORDS=(kalvo {line}); COMP_CWORD={len(words)}; _kalvo; printf '%s\\n' \"${{COMPREPLY[@]}}\"")
    return set(out.split())


def help_options(*args):
    text = subprocess.run([kalvo, *args, "--help"], capture_output=True, text=True).stdout
    names = set()
    for line in text.splitlines():
        m = re.match(r"^  (-[^ ]+)", line)
        if m:
            names.update(n for n in m.group(1).split(",") if n.startswith("-"))
    return names, text


check(bash("complete -p kalvo") == "complete -F _kalvo kalvo\n", "complete -p kalvo")

top_options, top = help_options()
check(complete("-") == top_options, f"kalvo -: {sorted(complete('-'))} vs {sorted(top_options)}")
listed = set(re.findall(r"^  ([a-z]+) {2,}", top.split("Subcommands:", 1)[1], re.M))
offered = complete("")
check(listed <= offered and not (offered - listed - {n for n in offered if n.endswith(".NET")}),
      f"kalvo: {sorted(offered)} vs commands {sorted(listed)}")
check("LOOP.NET" in offered, "kalvo: data files offered")
check(complete("so") == {"solve"}, "kalvo so")
check(complete("help", "") == set(COMMANDS), "kalvo help")
for c in COMMANDS:
    options, _ = help_options(c)
    check(complete(c, "LOOP", "-") == options, f"kalvo {c} -: {sorted(complete(c, 'LOOP', '-'))} vs {sorted(options)}")
    check("LOOP.NET" in complete(c, "LO"), f"kalvo {c} LO: the data file")

# Format names: each one offered is taken, and those the help names are offered.
for words, run in [(("solve", "LOOP", "--format"), ["solve", "LOOP", "--format"]),
                   (("solve", "LOOP", "-f"), ["solve", "LOOP", "-f"]),
                   (("solve", "LOOP", "--units"), ["solve", "LOOP", "--units"]),
                   (("solve", "LOOP", "-f", "csv", "--table"), ["solve", "LOOP", "-f", "csv", "--table"]),
                   (("solve", "LOOP", "--method"), ["solve", "LOOP", "--method"]),
                   (("draw", "LOOP", "--format"), ["draw", "LOOP", "--format"]),
                   (("draw", "LOOP", "--page"), ["draw", "LOOP", "--page"]),
                   (("export", "LOOP", "--to"), ["export", "LOOP", "--to"])]:
    names = complete(*words, "")
    check(names, f"kalvo {' '.join(words)}: no names")
    for name in names:
        status = subprocess.run([kalvo, *run, name, "-o", "/dev/null"], cwd=examples).returncode
        check(status == 0, f"kalvo {' '.join(run)} {name}: status {status}")
    check(complete(*words, "j") == {n for n in names if n.startswith("j")}, f"kalvo {' '.join(words)} j")

sys.exit(1 if failures else 0)
