#!/usr/bin/env python3
"""The manual page and the bash completion keep up with the program.

    docs_test.py PROGRAM SOURCE_DIR VERSION

The manual page (docs/qxd7_demo.1) renders without a warning, names VERSION,
and has an entry for every connection option, every command word and every
command option; every option that the usage text of PROGRAM shows is one of
those.  The completion (completion/qxd7_demo.bash), sourced alone into a
plain bash, offers exactly the expected words in a table of cases.
Exit status 77 (skipped) where man or bash is missing.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

CONNECTION_OPTIONS = ["--id", "--timeout", "--interface", "--dll", "--channel", "--bitrate", "--trace",
                      "--result", "--junit", "--station", "--operator", "--part", "--lot", "--dry-run", "--help",
                      "--version"]
COMMANDS = ["move-mm", "move-raw", "pwm", "pwm-zero", "clear", "read", "watch", "scan", "sleep", "run", "sn",
            "version", "shell", "help", "quit", "exit", "report", "units"]
MOVE_OPTIONS = ["--speed", "--current", "--mode", "--wait", "--tolerance", "--settle", "--interval", "--csv",
                "--plot"]
COMMAND_OPTIONS = {"move-mm": MOVE_OPTIONS, "move-raw": MOVE_OPTIONS,
                   "watch": ["--count", "--interval", "--csv", "--plot"], "scan": ["--from", "--to"],
                   "report": ["--since", "--until", "--station", "--part", "--csv", "--html"],
                   "units": ["--poll", "--gone", "--count", "--confirm", "--session"]}
ALL_OPTIONS = set(CONNECTION_OPTIONS).union(*COMMAND_OPTIONS.values())

FILES = ["seq.txt", "a b.txt", "trace.log", "sub"]  # "sub" is a directory


def completion_cases():
    interfaces = set(os.listdir("/sys/class/net")) if os.path.isdir("/sys/class/net") else set()
    files = set(FILES)
    cases = [
        # words after "qxd7_demo", the last one being completed -> the offer
        (["--dry-run", "w"], {"watch"}),
        ([""], set(COMMANDS)),
        (["s"], {"scan", "sleep", "sn", "shell"}),
        (["--"], set(CONNECTION_OPTIONS)),
        (["--id", "3", "--dry-run", "--"], set(CONNECTION_OPTIONS) - {"--id", "--dry-run"}),
        (["--interface", ""], interfaces),
        (["--interface", "lo"], {name for name in interfaces if name.startswith("lo")}),
        (["--bitrate", ""], {"125000", "250000", "500000", "1000000"}),
        (["--bitrate", "5"], {"500000"}),
        (["--timeout", ""], set()),
        (["--id", ""], set()),
        (["--dll", ""], files),
        (["--dll", "a"], {"a b.txt"}),
        (["--trace", "t"], {"trace.log"}),
        (["--result", "s"], {"seq.txt", "sub"}),
        (["--junit", "a"], {"a b.txt"}),
        (["--station", ""], set()),
        (["--station", "line-3", "--result", "r.json", "r"], {"read", "run", "report"}),
        (["--dll", "x.so", "r"], {"read", "run", "report"}),
        (["--interface", "vcan0", "--timeout", "0.5", "re"], {"read", "report"}),
        (["move-mm", ""], set()),
        (["move-raw", "100", "--mode", ""], {"psc", "ps"}),
        (["move-mm", "10", "--speed", "100", "--"], set(MOVE_OPTIONS) - {"--speed"}),
        (["move-mm", "10", "--wait", ""], set()),
        (["move-mm", "10", "--settle", ""], set()),
        (["move-mm", "10", "--wait", "5", "--csv", "s"], {"seq.txt", "sub"}),
        (["watch", "--plot", ""], files),
        (["watch", "--count", "5", "--"], {"--interval", "--csv", "--plot"}),
        (["scan", "--from", "1", ""], {"--to"}),
        (["run", ""], files | {"-"}),
        (["run", "-"], {"-"}),
        (["run", "seq.txt", ""], set()),
        (["pwm", ""], set()),
        (["sleep", "1", ""], set()),
        (["read", ""], set()),
        (["--dry-run", "read", "--"], set()),
        (["report", "s"], {"seq.txt", "sub"}),
        (["report", "sub", "a"], {"a b.txt"}),
        (["report", "sub", "--since", ""], set()),
        (["report", "sub", "--html", "t"], {"trace.log"}),
        (["report", "sub", "--csv", "x.csv", "--"], {"--since", "--until", "--station", "--part", "--html"}),
        (["units", "s"], {"seq.txt", "sub"}),
        (["units", "seq.txt", "--session", "t"], {"trace.log"}),
    ]
    for command, options in COMMAND_OPTIONS.items():
        words = ([command, "10", ""] if command.startswith("move") else [command, "seq.txt", ""] if command == "units"
                 else [command, "--" if command == "report" else ""])
        cases.append((words, set(options)))
    return cases


def run_man(page, width):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH=str(width), MAN_KEEP_FORMATTING="")
    return subprocess.run(["man", "--warnings", "-l", page], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env, universal_newlines=True)


def sections(text):
    """Rendered manual page -> {SECTION: text}."""
    found, name = {}, None
    for line in re.sub(r".\x08", "", text).splitlines():
        if re.match(r"^[A-Z][A-Z ]+$", line):
            name = line.strip()
            found[name] = []
        elif name:
            found[name].append(line)
    return {key: "\n".join(lines) for key, lines in found.items()}


def check_manual(program, source_dir, version, failures):
    page = os.path.join(source_dir, "docs", "qxd7_demo.1")
    rendered = run_man(page, 80)
    if rendered.returncode != 0 or rendered.stderr:
        failures.append("man --warnings -l %s (LC_ALL=C.UTF-8):\n%s" % (page, rendered.stderr))
    with open(page, encoding="utf-8") as source:
        header = re.search(r"^\.TH .*$", source.read(), re.M)
    if not header or '"qxd7_demo %s"' % version not in header.group(0):
        failures.append("the .TH line %r does not name qxd7_demo %s" % (header and header.group(0), version))

    # Wide, so that no entry is broken across lines.
    parts = sections(run_man(page, 250).stdout)
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "CONNECTION OPTIONS", "COMMANDS", "EXIT STATUS",
                    "SIMULATOR"):
        if section not in parts:
            failures.append("the manual page has no section %s" % section)
    tags = lambda section: set(re.findall(r"^ {7}([^\s,]+(?:, [^\s,]+)*)", parts.get(section, ""), re.M))
    tag_words = lambda section: {word for tag in tags(section) for word in tag.split(", ")}
    for option in CONNECTION_OPTIONS:
        if option not in tag_words("CONNECTION OPTIONS"):
            failures.append("CONNECTION OPTIONS has no entry for %s" % option)
    for command in COMMANDS:
        if command not in tag_words("COMMANDS"):
            failures.append("COMMANDS has no entry for %s" % command)
    command_tags = set(re.findall(r"^ {14}(--[a-z-]+)", parts.get("COMMANDS", ""), re.M))
    command_text = parts.get("COMMANDS", "")
    for command, options in COMMAND_OPTIONS.items():
        for option in options:
            if option not in command_tags and not re.search(r"^ {7}%s .*%s" % (command, option), command_text,
                                                            re.M):
                failures.append("COMMANDS has no entry for %s %s" % (command, option))
    for status in ("0", "1", "130"):
        if status not in tag_words("EXIT STATUS"):
            failures.append("EXIT STATUS has no entry for %s" % status)

    usage = subprocess.run([program, "--help"], stdout=subprocess.PIPE, universal_newlines=True).stdout
    unknown = sorted(set(re.findall(r"--[a-z][a-z-]*", usage)) - ALL_OPTIONS)
    if unknown:
        failures.append("the usage text shows options that the manual page and the completion are not "
                        "checked for: %s (add them to both and to this test)" % ", ".join(unknown))


def complete(script, directory, words):
    shell = (
        '. "$0"\n'
        'COMP_WORDS=(qxd7_demo "$@"); COMP_CWORD=$#; COMP_LINE="qxd7_demo $*"; COMP_POINT=${#COMP_LINE}\n'
        'complete -p qxd7_demo\n'
        '_qxd7_demo qxd7_demo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"\n'
        'printf "%s\\n" "${COMPREPLY[@]}"\n')
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", shell, script] + words, cwd=directory,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    registration, _, offer = result.stdout.partition("\n")
    return result, registration, {word for word in offer.split("\n") if word}


def check_completion(source_dir, failures):
    script = os.path.join(source_dir, "completion", "qxd7_demo.bash")
    with tempfile.TemporaryDirectory() as directory:
        for name in FILES:
            if name == "sub":
                os.mkdir(os.path.join(directory, name))
            else:
                open(os.path.join(directory, name), "w").close()
        for words, expected in completion_cases():
            result, registration, offer = complete(script, directory, words)
            shown = "qxd7_demo " + " ".join(repr(word) if not word or " " in word else word for word in words)
            if result.returncode != 0 or result.stderr:
                failures.append("%s: status %d, stderr %r" % (shown, result.returncode, result.stderr))
            elif registration != "complete -F _qxd7_demo qxd7_demo":
                failures.append("the completion registers %r" % registration)
            elif offer != expected:
                failures.append("%s offers %s, expected %s" % (shown, sorted(offer), sorted(expected)))


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    missing = [tool for tool in ("man", "bash") if shutil.which(tool) is None]
    if missing:
        print("SKIP: %s not found (scripts/setup.sh installs man-db)" % " and ".join(missing))
        return 77
    program, source_dir, version = os.path.abspath(argv[1]), os.path.abspath(argv[2]), argv[3]
    failures = []
    check_manual(program, source_dir, version, failures)
    check_completion(source_dir, failures)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("manual page and completion: as expected (%d completion cases)" % len(completion_cases()))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
