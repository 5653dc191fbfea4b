#!/usr/bin/python3
"""Every link between README.md and docs/*.md leads to a file of the tree
and, where it names one, to a heading of that file.

Usage: python3 -m tests.docs.tst_links SOURCE-DIR [unittest options]

Headings are named as GitHub names their anchors: lower case, punctuation
but hyphens dropped, spaces made hyphens.
"""
import glob
import os
import re
import unittest

from tests.support import run

SOURCE = None
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")


def anchors(path):
    """The anchors of the headings of a Markdown file."""
    names = set()
    in_fence = False
    with open(path) as f:
        for line in f:
            if line.startswith("```"):
                in_fence = not in_fence
            heading = re.match(r"#{1,6} (.+)", line)
            if heading and not in_fence:
                names.add(re.sub(r"[^\w\- ]", "", heading.group(1).strip().lower()).replace(" ", "-"))
    return names


class LinksTest(unittest.TestCase):
    def test_links_resolve(self):
        documents = [os.path.join(SOURCE, "README.md")] + sorted(glob.glob(os.path.join(SOURCE, "docs", "*.md")))
        checked = 0
        for document in documents:
            with open(document) as f:
                text = f.read()
            for target in LINK.findall(text):
                if re.match(r"^[a-z]+:", target):
                    continue
                path, _, anchor = target.partition("#")
                resolved = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
                with self.subTest(document=os.path.relpath(document, SOURCE), link=target):
                    checked += 1
                    self.assertTrue(os.path.exists(resolved), "no such file")
                    self.assertTrue(os.path.realpath(resolved).startswith(os.path.realpath(SOURCE) + os.sep),
                                    "outside the tree")
                    if anchor:
                        self.assertIn(anchor, anchors(resolved), "no such heading")
        self.assertGreater(checked, 0, "no links found")


if __name__ == "__main__":
    run.main(globals(), "SOURCE")
