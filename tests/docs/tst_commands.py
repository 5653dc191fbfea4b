#!/usr/bin/python3
"""The by-hand commands wherever they are written, and the ctest tests that
they document.

Usage: python3 -m tests.docs.tst_commands SOURCE-DIR [unittest options]

The ctest tests are those that `ctest --show-only=json-v1` lists, the Stress
configuration's included, in the build folder of the ctest that runs this
module, or by hand in every build folder of SOURCE-DIR/build. Each is
documented: README.md, docs/*.md or an opening comment of the tree (a Python
module's docstring; the first comment of a C++ file or a script) names what
it runs: its module, script or test executable, or for a tool of the system
the test itself. Each Python module that a test runs, run by hand with no
arguments, prints its opening comment, with a line `Usage: python3 -m MODULE
ARGUMENTS [unittest options]`, and fails; a module that takes options only is
run with --help and succeeds. A Usage line's arguments (the words outside
brackets) are as many as the test gives its module, script or executable
before any option, unittest names left out.

Every command in an indented block of README.md and docs/*.md has a row in
the table of docs/testing.md under TABLE_HEADING, whose second column names
the steps of scripts/test.sh (step `NAME`) and ctest tests (test `NAME`)
that run it; every row is a command that a document still shows. Every step,
test, preset, file, module and unittest name that a shown command or a Usage
line names exists in the tree.
"""
import ast
import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import unittest

from tests.support import run

SOURCE = None
TABLE_HEADING = "## Where each command runs"
# A unittest class or one of its methods, as a test's argument names them.
UNITTEST_NAME = re.compile(r"^[A-Z][a-z]\w*(\.test_\w+)?$")
# Files of the tree that a command names, with or without a leading ./
TREE_PATH = re.compile(r"(?<![\w/.$-])(?:\./)?((?:app|bench|cmake|docs|icons|ipv4check|mainwindow|"
                       r"packaging|scripts|tests)/[\w./-]*\w)")
# The folders whose files' opening comments document what the tests run.
COMMENTED = ("bench", "scripts", "tests")
# The configurations that only some tests run in, besides the default.
CONFIGURATIONS = ("", "Stress")


def shown_commands(path):
    """The lines of the indented code blocks in a Markdown file."""
    commands = []
    previous_blank = True
    in_block = False
    with open(path) as f:
        for line in f.read().splitlines():
            if not line.strip():
                previous_blank = True
                continue
            code = re.match(r"^ {4,}(\S.*)$", line)
            in_block = bool(code) and (in_block or previous_blank)
            if in_block:
                commands.append(code.group(1).strip())
            previous_blank = False
    return commands


def table_rows(lines):
    """The cells of each row of the Markdown tables in lines."""
    rows, header = [], None
    for line in lines:
        if not line.startswith("|"):
            header = None
            continue
        cells = [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
        if header is None:
            header = cells
        elif not all(re.fullmatch(r":?-+:?", c) for c in cells):
            rows.append(cells)
    return rows


def code(cell):
    """The text of a cell that is one code span, else None."""
    match = re.fullmatch(r"`([^`]+)`", cell)
    return match.group(1) if match else None


def table_commands(path):
    """The commands in the first column of the table under TABLE_HEADING,
    with the second column."""
    with open(path) as f:
        text = f.read()
    if TABLE_HEADING not in text:
        return None
    section = text.split(TABLE_HEADING, 1)[1].split("\n## ", 1)[0]
    return {code(cells[0]): cells[1] for cells in table_rows(section.splitlines())
            if len(cells) == 2 and code(cells[0])}


def opening_comment(path):
    """A Python module's docstring, or the comment that opens a C++ file or a
    script (after its #! line); "" where there is none."""
    with open(path, errors="replace") as f:
        text = f.read()
    if path.endswith(".py"):
        try:
            return ast.get_docstring(ast.parse(text)) or ""
        except SyntaxError:
            return ""
    if path.endswith((".cpp", ".h")):
        block = re.match(r"\s*/\*(.*?)\*/", text, re.S)
        if block:
            return block.group(1)
        marker = "//"
    else:
        marker = "#"
    lines = []
    for number, line in enumerate(text.splitlines()):
        if number == 0 and line.startswith("#!"):
            continue
        if not line.startswith(marker):
            break
        lines.append(line[len(marker):].strip())
    return "\n".join(lines)


def opening_comments(source):
    """Each file of COMMENTED with an opening comment: relative path -> comment."""
    comments = {}
    for folder in COMMENTED:
        for path in glob.glob(os.path.join(source, folder, "**", "*"), recursive=True):
            if path.endswith((".py", ".cpp", ".h", ".sh", ".cmake")) and os.path.isfile(path):
                comment = opening_comment(path)
                if comment:
                    comments[os.path.relpath(path, source)] = comment
    return comments


def usage_lines(comment):
    """The commands of a comment's `Usage:` lines."""
    return [line.strip() for line in re.findall(r"(?m)^\s*Usage:[ \t]+(.+)$", comment)]


def positional(words):
    """The arguments before the first option, unittest names left out."""
    given = []
    for word in words:
        if word.startswith("-"):
            break
        if not UNITTEST_NAME.match(word):
            given.append(word)
    return given


def what_runs(words, source, builds):
    """What a command runs, as a key that documents name (a module, a tree
    file, a test executable's name, else None for a tool of the system), and
    the words that it passes."""
    words = list(words)
    while words and re.match(r"^\w+=", words[0]):
        words.pop(0)
    if words and os.path.basename(words[0]).startswith("wine"):
        words.pop(0)
    if not words:
        return None, []
    if "-m" in words[:3] and os.path.basename(words[0]).startswith("python3"):
        at = words.index("-m")
        return words[at + 1], words[at + 2:]
    if os.path.basename(words[0]) in ("bash", "sh") and len(words) > 1:
        words.pop(0)
    program = words[0]
    absolute = os.path.abspath(os.path.join(source, program))
    if absolute.startswith(tuple(os.path.abspath(b) + os.sep for b in builds)) or program.startswith("build/"):
        return re.sub(r"\.exe$", "", os.path.basename(program)), words[1:]
    if os.path.isfile(absolute) and absolute.startswith(os.path.abspath(source) + os.sep):
        return os.path.relpath(absolute, os.path.abspath(source)), words[1:]
    return None, words[1:]


def usage_arguments(command):
    """The arguments of a Usage line: its words after the program, bracketed
    groups left out."""
    words = re.sub(r"\[[^\]]*\]", " ", command).split()
    while words and re.match(r"^\w+=", words[0]):
        words.pop(0)
    if words[:2] and words[1:2] == ["-m"]:
        return words[3:]
    if words and words[0] in ("bash", "sh", "wine"):
        words.pop(0)
    return words[1:]


def build_folders(source):
    """The build folder of the ctest that runs this module, else every build
    folder of the tree."""
    parent = "/proc/%d" % os.getppid()
    try:
        if os.path.basename(os.readlink(parent + "/exe")) == "ctest":
            folder = os.readlink(parent + "/cwd")
            if os.path.isfile(os.path.join(folder, "CTestTestfile.cmake")):
                return [folder]
    except OSError:
        pass
    return sorted(os.path.dirname(p) for p in glob.glob(os.path.join(source, "build", "*", "CTestTestfile.cmake")))


def ctest_tests(folders):
    """Each ctest test of the folders: name -> (build folder, command)."""
    ctest = shutil.which("ctest")
    tests = {}
    for folder in folders:
        for configuration in CONFIGURATIONS:
            listing = subprocess.run([ctest, "--show-only=json-v1"] + (["-C", configuration] if configuration else []),
                                     cwd=folder, check=True, stdout=subprocess.PIPE, text=True).stdout
            for test in json.loads(listing)["tests"]:
                tests.setdefault(test["name"], (folder, test.get("command")))
    return tests


def workflow_presets(source):
    """The names of the workflow presets of CMakePresets.json, in its order."""
    with open(os.path.join(source, "CMakePresets.json")) as f:
        return [p["name"] for p in json.load(f).get("workflowPresets", [])]


def steps_of_test_script(path, workflows):
    """The step names of scripts/test.sh's summary table: the names given to
    leg, step and not_run, with the values of the for loops around them; a
    loop over a variable set from workflow_presets (scripts/packages.sh) goes
    over workflows."""
    names, loops, from_presets = set(), [], set()
    with open(path) as f:
        for line in f:
            if line.lstrip().startswith("#"):
                continue
            from_presets.update(re.findall(r"\b(\w+)=\$\(workflow_presets\)", line))
            loop = re.match(r"\s*for (\w+) in ([^;]+); do\s*$", line)
            if loop:
                values = loop.group(2).split()
                variable = re.fullmatch(r"\$\{?(\w+)\}?", values[0]) if len(values) == 1 else None
                if variable and variable.group(1) in from_presets:
                    values = workflows
                loops.append((loop.group(1), values))
                continue
            if re.match(r"\s*done\b", line) and loops:
                loops.pop()
                continue
            for call in re.finditer(r'(?:^\s*|[;&|(]\s*|\b(?:then|do|else)\s+)(?:leg|step|not_run) +("([^"]*)"|[^\s"$]\S*)', line):
                name = call.group(2) if call.group(2) is not None else call.group(1)
                variables = [v for v in re.findall(r"\$\{?(\w+)\}?", name)]
                if not variables:
                    names.add(name)
                elif len(loops) == 1 and variables == [loops[0][0]]:
                    names.update(re.sub(r"\$\{?\w+\}?", value, name) for value in loops[0][1])
    return names


class CommandsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.documents = [os.path.join(SOURCE, "README.md")] + sorted(
            glob.glob(os.path.join(SOURCE, "docs", "*.md")))
        cls.texts = {}
        for document in cls.documents:
            with open(document) as f:
                cls.texts[os.path.relpath(document, SOURCE)] = f.read()
        cls.comments = opening_comments(SOURCE)
        cls.rows = table_commands(os.path.join(SOURCE, "docs", "testing.md"))
        cls.builds = build_folders(SOURCE)
        cls.tests = ctest_tests(cls.builds)
        # What each test runs: name -> (key, words that it passes, its command).
        cls.runs = {name: what_runs(command, SOURCE, cls.builds) + (command,)
                    for name, (_, command) in cls.tests.items() if command}
        # The Usage lines of the opening comments: key -> [(file, command)].
        cls.usages = {}
        for path, comment in cls.comments.items():
            for command in usage_lines(comment):
                key, _ = what_runs(command.split(), SOURCE, [])
                if key:
                    cls.usages.setdefault(key, []).append((path, command))

    def shown(self):
        """(where, command) of every command shown in a block or a Usage line."""
        for document in self.documents:
            for command in shown_commands(document):
                yield os.path.relpath(document, SOURCE), command
        for key, lines in self.usages.items():
            for path, command in lines:
                yield path, command

    def test_tests_found(self):
        self.assertTrue(self.builds, "no build folder under %s/build" % SOURCE)
        self.assertIn("docs_commands", self.tests, "ctest lists no tests of the tree")

    def test_every_test_is_documented(self):
        written = list(self.texts.values()) + list(self.comments.values())
        for name, (_, command) in sorted(self.tests.items()):
            with self.subTest(test=name):
                key = self.runs[name][0] if name in self.runs else None
                named = key or name
                pattern = re.compile(r"(?<![\w.-])%s(?![\w-])" % re.escape(named))
                self.assertTrue(any(pattern.search(text) for text in written),
                                "no document or opening comment names %s" % named)

    def test_modules_print_their_usage(self):
        modules = {}
        for name, (key, _, command) in sorted(self.runs.items()):
            if "-m" in command[:3]:
                modules.setdefault(key, (command[0], name))
        self.assertTrue(modules, "no test runs a Python module")
        for module, (python, name) in sorted(modules.items()):
            with self.subTest(module=module, test=name):
                lines = [c for _, c in self.usages.get(module, ()) if c.startswith("python3 -m %s " % module)]
                self.assertTrue(lines, "its opening comment has no line 'Usage: python3 -m %s ...'" % module)
                options_only = not usage_arguments(lines[0])
                ran = subprocess.run([python, "-B", "-m", module] + (["--help"] if options_only else []),
                                     cwd=SOURCE, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, timeout=120)
                self.assertIn(" ".join(("Usage: " + lines[0]).split()), " ".join(ran.stdout.split()),
                              "run by hand, it does not print its usage")
                if options_only:
                    self.assertEqual(ran.returncode, 0, "run with --help, it fails")
                else:
                    self.assertNotEqual(ran.returncode, 0, "run without its arguments, it succeeds")

    def test_usage_lines_take_the_tests_arguments(self):
        checked = 0
        for name, (key, words, _) in sorted(self.runs.items()):
            for path, command in self.usages.get(key, ()):
                with self.subTest(test=name, usage=path):
                    checked += 1
                    expected = usage_arguments(command)
                    given = positional(words)
                    self.assertEqual(len(given), len(expected),
                                     "the test gives %s, the Usage line names %s" % (given, expected))
        self.assertGreater(checked, 0, "no test's Usage line found")

    def test_every_shown_command_has_a_runner(self):
        self.assertIsNotNone(self.rows, "docs/testing.md has no '%s' table" % TABLE_HEADING)
        for document in self.documents:
            for command in shown_commands(document):
                with self.subTest(document=os.path.relpath(document, SOURCE), command=command):
                    self.assertIn(command, self.rows, "not in the table of docs/testing.md")
                    self.assertTrue(self.rows[command], "no runner named")

    def test_every_row_is_still_shown(self):
        shown = {c for document in self.documents for c in shown_commands(document)}
        for command in self.rows or ():
            with self.subTest(command=command):
                self.assertIn(command, shown, "a row for a command that no document shows")

    def test_runners_exist(self):
        steps = steps_of_test_script(os.path.join(SOURCE, "scripts", "test.sh"), workflow_presets(SOURCE))
        self.assertIn("qt6", steps, "no steps read from scripts/test.sh")
        for command, runner in (self.rows or {}).items():
            for kind, name in re.findall(r"\b(step|test)s? `([^`]+)`", runner):
                with self.subTest(command=command, runner=name):
                    if kind == "step":
                        self.assertIn(name, steps, "no such step in scripts/test.sh")
                    else:
                        registered = r"(?:NAME\s+|addrcheck_add_\w+_test\(\s*)%s\b" % re.escape(name)
                        self.assertTrue(name in self.tests or re.search(registered, self.cmake_text()),
                                        "no such ctest test")

    def cmake_text(self):
        """Every CMakeLists.txt of the tree, for the names of every leg's tests."""
        text = ""
        for path in glob.glob(os.path.join(SOURCE, "**", "CMakeLists.txt"), recursive=True):
            if not os.path.relpath(path, SOURCE).startswith("build" + os.sep):
                with open(path) as f:
                    text += f.read()
        return text

    def test_named_files_presets_and_unittest_names_exist(self):
        with open(os.path.join(SOURCE, "CMakePresets.json")) as f:
            presets = {kind: {p["name"] for p in entries}
                       for kind, entries in json.load(f).items() if isinstance(entries, list)}
        for where, command in self.shown():
            with self.subTest(where=where, command=command):
                for path in TREE_PATH.findall(command):
                    self.assertTrue(os.path.exists(os.path.join(SOURCE, path)), path + " does not exist")
                for kind, pattern in (("workflowPresets", r"cmake --workflow --preset ([\w.-]+)"),
                                      ("buildPresets", r"cmake --build --preset ([\w.-]+)"),
                                      ("testPresets", r"ctest --preset ([\w.-]+)"),
                                      ("configurePresets", r"cmake --preset ([\w.-]+)"),
                                      ("configurePresets", r"(?:--test-dir|cmake --build) build/([\w-]+)")):
                    for preset in re.findall(pattern, command):
                        self.assertIn(preset, presets.get(kind, ()), "no such preset in CMakePresets.json")
                module = re.search(r"python3 (?:-B )?-m (\S+)(.*)", command)
                if not module:
                    continue
                path = os.path.join(SOURCE, module.group(1).replace(".", "/") + ".py")
                self.assertTrue(os.path.exists(path), module.group(1) + " is no module of the tree")
                with open(path) as f:
                    text = f.read()
                given = shlex.split(re.sub(r"\[[^\]]*\]", " ", module.group(2)))
                for word in given:
                    if UNITTEST_NAME.match(word):
                        case, _, method = word.partition(".")
                        self.assertTrue(re.search(r"(?m)^class %s\b" % case, text),
                                        "no test case %s in %s" % (case, module.group(1)))
                        if method:
                            self.assertTrue(re.search(r"(?m)^    def %s\(" % method, text),
                                            "no test %s in %s" % (word, module.group(1)))
                usage = [c for _, c in self.usages.get(module.group(1), ())
                         if c.startswith("python3 -m %s " % module.group(1))]
                if usage and where.endswith(".md"):
                    self.assertEqual(len(positional(given)), len(usage_arguments(usage[0])),
                                     "the module's Usage line takes " + usage[0])


if __name__ == "__main__":
    run.main(globals(), "SOURCE")
