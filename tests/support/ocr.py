"""Words read by OCR (tesseract) off a window that no accessibility bus
reaches, as Wine's, or off a picture: the words with their places and
sizes, one word among them, and a wait that reads again until they answer.

Reading a window needs ImageMagick (import, convert) and tesseract-ocr, a
picture tesseract-ocr only: require() skips a test module that reads words
where they are not installed."""

import os
import shutil
import subprocess

from tests.support import run
from tests.support.xsession import wait_for

# The programs that reading a window takes.
PROGRAMS = ("import", "convert", "tesseract")
# Grey levels that OCR takes as black, lightest last.
THRESHOLDS = ("50%", "60%", "70%", "80%")


def require(programs=PROGRAMS):
    """Ends the test module as skipped (run.skip) if one of programs is not on
    the PATH, naming those that are missing."""
    missing = [program for program in programs if not shutil.which(program)]
    if missing:
        run.skip("OCR needs %s, not installed (imagemagick, tesseract-ocr)" % ", ".join(missing))


def read_words(window_id, env, workdir, scale=3, thresholds=THRESHOLDS):
    """Words on the window with their centres and heights in window pixels, by
    OCR of the window enlarged scale times (tesseract reads the 96-DPI
    window's small text best enlarged three times)."""
    shot = os.path.join(workdir, "shot.png")
    scaled = os.path.join(workdir, "scaled.png")
    subprocess.run(["import", "-window", hex(window_id), shot], env=env, check=True)
    words = []
    # Which threshold keeps a word readable depends on the font that Wine
    # picks, on the style (Fusion draws lighter text) and on the dotted focus
    # frame around the button's text: read the words that any of them gives,
    # looking for sparse words rather than a page.
    for threshold in thresholds:
        subprocess.run(["convert", shot, "-colorspace", "Gray", "-resize", "%g%%" % (100 * scale),
                        "-threshold", threshold, scaled], check=True)
        tsv = subprocess.run(["tesseract", scaled, "-", "--psm", "11", "tsv"],
                             capture_output=True, text=True, check=True).stdout
        for line in tsv.splitlines()[1:]:
            fields = line.split("\t")
            if len(fields) == 12 and fields[11].strip():
                left, top, width, height = (int(v) for v in fields[6:10])
                words.append((fields[11].strip(), int((left + width / 2) / scale),
                              int((top + height / 2) / scale), height / scale))
    return words


def picture_words(path):
    """The words that OCR reads on the picture file at path, as sparse words."""
    return subprocess.run(["tesseract", path, "-", "--psm", "11"], capture_output=True,
                          text=True, check=True).stdout.split()


def find_word(words, text):
    """The first of words (read_words) that is text, or None."""
    return next((w for w in words if w[0] == text), None)


def bare_words(words):
    """The texts of words that read_words read, without the punctuation
    after them, which OCR reads in one font and not in another."""
    return [w[0].rstrip(".,:;") for w in words]


def wait_for_ocr(server, predicate, what, **kwargs):
    """xsession.wait_for with a screenshot of server's screen on failure."""
    # OCR takes a while: look twice a second.
    return wait_for(predicate, what, interval=0.5, screenshot=server.screenshot, **kwargs)
