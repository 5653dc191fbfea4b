#!/usr/bin/python3
"""Every command that README.md and docs/*.md show says what runs it, and
what it names exists.

Usage: python3 -m tests.docs.tst_commands SOURCE-DIR [unittest options]

A command in a code block has a row in the table of docs/testing.md under
TABLE_HEADING, whose second column names the steps of scripts/test.sh
(step `NAME`) and ctest tests (test `NAME`) that run it; every row is a
command that a document still shows. A command in the "by hand" column of a
suite table runs the same program as that row's ctest test, with the same
unittest names; every ctest test of the tree has such a row. Every step,
test, preset, file, module and unittest name that a command or a runner
names exists in the tree.
"""
import glob
import json
import os
import re
import shlex
import sys
import unittest

SOURCE = None
TABLE_HEADING = "## Where each command runs"
# A unittest class or one of its methods, as a test's argument names them.
UNITTEST_NAME = re.compile(r"^[A-Z][a-z]\w*(\.test_\w+)?$")
# Files of the tree that a command names, with or without a leading ./
TREE_PATH = re.compile(r"(?<![\w/.$-])(?:\./)?((?:app|bench|cmake|docs|icons|ipv4check|mainwindow|"
                       r"packaging|scripts|tests)/[\w./-]*\w)")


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
    """The cells of each row of the Markdown tables in lines, with the
    header's cells: (header, cells) pairs."""
    rows, header = [], None
    for line in lines:
        if not line.startswith("|"):
            header = None
            continue
        cells = [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
        if header is None:
            header = [c.lower() for c in cells]
        elif not all(re.fullmatch(r":?-+:?", c) for c in cells):
            rows.append((header, cells))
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
    return {code(cells[0]): cells[1] for _, cells in table_rows(section.splitlines())
            if len(cells) == 2 and code(cells[0])}


def by_hand_rows(path):
    """(ctest name, command or None) of each row of the tables whose header
    has a "ctest" and a "by hand" column."""
    with open(path) as f:
        rows = table_rows(f.read().splitlines())
    found = []
    for header, cells in rows:
        if "ctest" in header and "by hand" in header:
            name, command = cells[header.index("ctest")], cells[header.index("by hand")]
            found.append((code(name) or name, code(command)))
    return found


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


def cmake_calls(text, command):
    """The argument texts of each call of a CMake command."""
    calls = []
    for match in re.finditer(r"(?<![\w])" + command + r"\s*\(", text):
        depth, i = 1, match.end()
        while depth and i < len(text):
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        calls.append(text[match.end():i - 1])
    return calls


def ctest_tests(source):
    """Each ctest test of the tree: name -> (programs that it may run,
    unittest names that it passes)."""
    files = glob.glob(os.path.join(source, "tests", "**", "CMakeLists.txt"), recursive=True)
    files.append(os.path.join(source, "bench", "CMakeLists.txt"))
    tools = {}
    texts = {}
    for path in files:
        with open(path) as f:
            texts[path] = re.sub(r"(?m)#.*$", "", f.read())
        for call in cmake_calls(texts[path], "find_program"):
            words = call.split()
            tools[words[0]] = words[1]
    tests = {}
    for path, text in texts.items():
        folder = os.path.relpath(os.path.dirname(path), source)
        for call in cmake_calls(text, "add_test"):
            name = re.search(r"NAME\s+(\S+)", call).group(1)
            if "$" in name:
                continue
            words = call.split("COMMAND", 1)[1].split()
            words = [w.replace("${CMAKE_CURRENT_SOURCE_DIR}", folder).replace("${PROJECT_SOURCE_DIR}/", "")
                     for w in words]
            scripts = [w for w in words if re.search(r"\.(py|sh|cmake)$", w)]
            if scripts:
                program = os.path.normpath(scripts[0])
                after = words[words.index(scripts[0]) + 1:]
            else:
                program = words[0]
                program = re.sub(r"^\$<TARGET_FILE:(\w+)>$", r"\1", program)
                variable = re.fullmatch(r"\$\{(\w+)\}", program)
                if variable:
                    program = tools.get(variable.group(1), program)
                after = words[1:]
            tests[name] = ({program}, [w for w in after if UNITTEST_NAME.match(w)])
        for call in cmake_calls(text, "addrcheck_add_python_test"):
            name = re.search(r"NAME\s+(\S+)", call).group(1)
            if "$" in name:
                continue
            module = re.search(r"MODULE\s+(\S+)", call).group(1)
            given = re.search(r"\bARGS\s+(.*?)(?:\b(?:ENVIRONMENT|CONFIGURATIONS|PROPERTIES)\b|$)", call, re.S)
            tests[name] = ({module.replace(".", "/") + ".py"},
                           [w for w in (given.group(1).split() if given else []) if UNITTEST_NAME.match(w)])
        for call in re.findall(r"addrcheck_add_(?:qt|widget)_test\((\w+)\)", text):
            tests[call] = ({call, "tests/windows/run_qtest_under_wine.py"}, [])
    return tests


def program_of(command):
    """What a command run by hand runs: a tree file for a script or module, a
    target's name for an executable in a build folder, else the tool's name;
    and the unittest names that it passes."""
    words = shlex.split(command)
    while words and re.match(r"^\w+=", words[0]):
        words.pop(0)
    if words[:1] == ["wine"]:
        words.pop(0)
    if words[:2] in (["python3", "-m"], ["/usr/bin/python3", "-m"]):
        return words[2].replace(".", "/") + ".py", [w for w in words[3:] if UNITTEST_NAME.match(w)]
    if words[:1] == ["bash"]:
        return os.path.normpath(words[1]), []
    if words[0].startswith("build/"):
        return re.sub(r"\.exe$", "", os.path.basename(words[0])), []
    return words[0], []


class CommandsTest(unittest.TestCase):
    def setUp(self):
        self.documents = [os.path.join(SOURCE, "README.md")] + sorted(
            glob.glob(os.path.join(SOURCE, "docs", "*.md")))
        self.rows = table_commands(os.path.join(SOURCE, "docs", "testing.md"))
        self.assertIsNotNone(self.rows, "docs/testing.md has no '%s' table" % TABLE_HEADING)
        self.by_hand = [(os.path.relpath(d, SOURCE), name, command)
                        for d in self.documents for name, command in by_hand_rows(d)]
        self.tests = ctest_tests(SOURCE)

    def shown(self):
        """(document, command) of every command shown in a block or by hand."""
        for document in self.documents:
            for command in shown_commands(document):
                yield os.path.relpath(document, SOURCE), command
        for document, _, command in self.by_hand:
            if command:
                yield document, command

    def test_every_shown_command_has_a_runner(self):
        for document in self.documents:
            for command in shown_commands(document):
                with self.subTest(document=os.path.relpath(document, SOURCE), command=command):
                    self.assertIn(command, self.rows, "not in the table of docs/testing.md")
                    self.assertTrue(self.rows[command], "no runner named")

    def test_every_row_is_still_shown(self):
        shown = {c for document in self.documents for c in shown_commands(document)}
        for command in self.rows:
            with self.subTest(command=command):
                self.assertIn(command, shown, "a row for a command that no document shows")

    def test_runners_exist(self):
        steps = steps_of_test_script(os.path.join(SOURCE, "scripts", "test.sh"), workflow_presets(SOURCE))
        self.assertIn("qt6", steps, "no steps read from scripts/test.sh")
        for command, runner in self.rows.items():
            for kind, name in re.findall(r"\b(step|test)s? `([^`]+)`", runner):
                with self.subTest(command=command, runner=name):
                    if kind == "step":
                        self.assertIn(name, steps, "no such step in scripts/test.sh")
                    else:
                        self.assertIn(name, self.tests, "no such ctest test")

    def test_by_hand_runs_what_its_test_runs(self):
        self.assertTrue(self.by_hand, "no suite tables with a 'by hand' column")
        for document, name, command in self.by_hand:
            with self.subTest(document=document, test=name, command=command):
                self.assertIn(name, self.tests, "no such ctest test")
                if command is None:
                    continue
                programs, names = self.tests[name]
                program, given = program_of(command)
                self.assertIn(program, programs, "the test runs something else")
                self.assertEqual(given, names, "the test passes other unittest names")

    def test_every_test_has_a_row(self):
        rows = {name for _, name, _ in self.by_hand}
        for name in self.tests:
            with self.subTest(test=name):
                self.assertIn(name, rows, "no row in a suite table of docs/")

    def test_named_files_presets_and_unittest_names_exist(self):
        with open(os.path.join(SOURCE, "CMakePresets.json")) as f:
            presets = {kind: {p["name"] for p in entries}
                       for kind, entries in json.load(f).items() if isinstance(entries, list)}
        for document, command in self.shown():
            with self.subTest(document=document, command=command):
                for path in TREE_PATH.findall(command):
                    self.assertTrue(os.path.exists(os.path.join(SOURCE, path)), path + " does not exist")
                for kind, pattern in (("workflowPresets", r"cmake --workflow --preset ([\w.-]+)"),
                                      ("buildPresets", r"cmake --build --preset ([\w.-]+)"),
                                      ("testPresets", r"ctest --preset ([\w.-]+)"),
                                      ("configurePresets", r"cmake --preset ([\w.-]+)"),
                                      ("configurePresets", r"(?:--test-dir|cmake --build) build/([\w-]+)")):
                    for preset in re.findall(pattern, command):
                        self.assertIn(preset, presets.get(kind, ()), "no such preset in CMakePresets.json")
                module = re.search(r"python3 -m (\S+)(.*)", command)
                if module:
                    path = os.path.join(SOURCE, module.group(1).replace(".", "/") + ".py")
                    self.assertTrue(os.path.exists(path), module.group(1) + " is no module of the tree")
                    with open(path) as f:
                        text = f.read()
                    for given in shlex.split(module.group(2)):
                        if UNITTEST_NAME.match(given):
                            case, _, method = given.partition(".")
                            self.assertTrue(re.search(r"(?m)^class %s\b" % case, text),
                                            "no test case %s in %s" % (case, module.group(1)))
                            if method:
                                self.assertTrue(re.search(r"(?m)^    def %s\(" % method, text),
                                                "no test %s in %s" % (given, module.group(1)))


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main()
