#!/usr/bin/python3
"""Every command that README.md and docs/*.md show has a row in the table of
docs/testing.md that says what runs it, and every row is a command that the
documents still show.

Usage: tst_commands.py SOURCE-DIR [unittest options]
"""
import glob
import os
import re
import sys
import unittest

SOURCE = None
TABLE_HEADING = "## Where each command runs"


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


def table_commands(path):
    """The commands in the first column of the table under TABLE_HEADING."""
    with open(path) as f:
        text = f.read()
    if TABLE_HEADING not in text:
        return None
    rows = {}
    for line in text.split(TABLE_HEADING, 1)[1].split("\n## ", 1)[0].splitlines():
        cell = re.match(r"^\| `(.+?)` \|(.+)\|$", line)
        if cell:
            rows[cell.group(1)] = cell.group(2).strip()
    return rows


class CommandsTest(unittest.TestCase):
    def setUp(self):
        self.documents = [os.path.join(SOURCE, "README.md")] + sorted(
            glob.glob(os.path.join(SOURCE, "docs", "*.md")))
        self.rows = table_commands(os.path.join(SOURCE, "docs", "testing.md"))
        self.assertIsNotNone(self.rows, "docs/testing.md has no '%s' table" % TABLE_HEADING)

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


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main()
