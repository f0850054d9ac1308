#!/usr/bin/python3
"""Renders the manual pages as man does and checks that they cover the programs.

Usage: check_manuals.py BIN_DIR SOURCE_DIR MAN_DIR [--drop OPTION]

Fails when man warns about a page, when a command of orvant-dde or an option of either
program has no entry, or when an option of an orvant-dde command is not listed under
that command. The commands and options come from the programs themselves: their --help
texts and the option words their parsers compare against. --drop removes the entry of
OPTION from a copy of the pages first, to show that a missing entry is caught.
"""

import os
import pathlib
import re
import subprocess
import sys
import tempfile

OPTION_IN_TEXT = re.compile(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[a-z])(?![\w-])")
OPTION_LITERAL = re.compile(r'"(--[a-z][a-z0-9-]*|-[a-z])"')


def run(args, env=None):
    return subprocess.run(args, capture_output=True, text=True, env=env, timeout=30)


def help_text(*args):
    result = run(list(args) + ["--help"])
    if result.returncode != 0:
        sys.exit(f"{' '.join(args)} --help ended with status {result.returncode}")
    return result.stdout


def options_in(text):
    return set(OPTION_IN_TEXT.findall(text))


def option_literals(paths):
    found = set()
    for path in paths:
        found |= set(OPTION_LITERAL.findall(path.read_text(encoding="utf-8")))
    return found


def render(page):
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    env.pop("MAN_KEEP_FORMATTING", None)
    result = run(["man", "--warnings", "-l", str(page)], env)
    problems = []
    if result.stderr.strip():
        problems.append(f"{page.name}: man warns:\n{result.stderr.rstrip()}")
    if result.returncode != 0 or not result.stdout.strip():
        problems.append(f"{page.name}: man rendered nothing (status {result.returncode})")
    # A hyphen may come out as U+2010 or a minus sign; entries are compared as typed.
    text = result.stdout.replace("\u2010", "-").replace("\u2212", "-")
    return text, problems


def sections(text):
    """Section and subsection of every line, as {(section, subsection): [lines]}."""
    found = {}
    section = subsection = ""
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Z ]+$", line):
            section, subsection = line, ""
            continue
        if re.match(r"^ {3}\S", line):
            subsection = line.strip()
            continue
        found.setdefault((section, subsection), []).append(line)
    return found


def entries(lines):
    """The words that open an entry: "--unit ID" and "-h, --help" open --unit, -h, --help."""
    opened = set()
    for line in lines:
        match = re.match(r"^ {7}(\S.*)$", line)
        if not match:
            continue
        head = match.group(1)
        for word in re.split(r",\s*", head.split("  ")[0]):
            opened.add(re.split(r"[\s\[=]", word.strip(), maxsplit=1)[0])
    return opened


def drop_entry(page, option, into):
    """A copy of page without the tag of the .TP entry that names option; its text stays
    behind as a paragraph of the entry before."""
    roff = re.compile(re.escape(option.replace("-", "\\-")) + r'(\s|"|$)')
    lines = page.read_text(encoding="utf-8").splitlines()
    kept = []
    skip = 0
    for i, line in enumerate(lines):
        if skip:
            skip -= 1
            continue
        if line == ".TP" and i + 1 < len(lines) and roff.search(lines[i + 1]):
            skip = 1
            continue
        kept.append(line)
    copy = into / page.name
    copy.write_text("\n".join(kept) + "\n", encoding="utf-8")
    return copy


def main():
    bin_dir, source_dir, man_dir = (pathlib.Path(a) for a in sys.argv[1:4])
    dropped = sys.argv[5] if len(sys.argv) > 5 and sys.argv[4] == "--drop" else None
    graphic = str(bin_dir / "orvant-graphic")
    dde = str(bin_dir / "orvant-dde")
    problems = []

    graphic_options = options_in(help_text(graphic)) | option_literals(
        [source_dir / "core/app_options.cpp", source_dir / "app/main.cpp"])

    usage = help_text(dde)
    commands = re.findall(r"^\s+orvant-dde ([a-z][a-z-]*)", usage, re.MULTILINE)
    if not commands:
        problems.append("orvant-dde --help lists no commands")
    command_options = {c: options_in(help_text(dde, c)) - {"--help", "-h"} for c in commands}
    dde_options = options_in(usage) | option_literals(sorted((source_dir / "tools").glob("*.cpp")))
    for options in command_options.values():
        dde_options |= options

    with tempfile.TemporaryDirectory() as scratch:
        pages = {}
        for name in ("orvant-graphic", "orvant-dde"):
            page = man_dir / f"{name}.1"
            if dropped:
                page = drop_entry(page, dropped, pathlib.Path(scratch))
            text, render_problems = render(page)
            problems += render_problems
            pages[name] = sections(text)

    def entries_of(name, section, subsection=None):
        found = set()
        for (sec, sub), lines in pages[name].items():
            if sec == section and (subsection is None or sub == subsection):
                found |= entries(lines)
        return found

    documented = entries_of("orvant-graphic", "OPTIONS")
    for option in sorted(graphic_options - documented):
        problems.append(f"orvant-graphic.1: no entry for {option}")

    documented_commands = entries_of("orvant-dde", "COMMANDS")
    for command in commands:
        if command not in documented_commands:
            problems.append(f"orvant-dde.1: no entry for the command {command}")
    documented = entries_of("orvant-dde", "OPTIONS")
    for option in sorted(dde_options - documented):
        problems.append(f"orvant-dde.1: no entry for {option}")
    for command, options in sorted(command_options.items()):
        missing = options - entries_of("orvant-dde", "OPTIONS", command)
        for option in sorted(missing & documented):
            problems.append(f"orvant-dde.1: {option} is not listed under {command}")

    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"manual pages cover {len(graphic_options)} options of orvant-graphic, "
          f"{len(commands)} commands and {len(dde_options)} options of orvant-dde")
    return 0


if __name__ == "__main__":
    sys.exit(main())
