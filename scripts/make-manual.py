#!/usr/bin/env python3
"""Builds the program's manual doc/QUILLET.DOC from its editable form doc/manual.txt.

Usage: python3 scripts/make-manual.py   (from anywhere; paths are taken from this file's place)

doc/manual.txt is plain ASCII with these line forms:
  @page Title   starts a new page whose first line is the heading "Title"
  @head Title   a further heading inside the current page
  @contents     the contents page: written here from the headings of every later page
  anything else body text of at most 70 characters ("" is an empty line)
Lines before the first @contents or @page make page 1 (the title page; its first line may be
an @head).

QUILLET.DOC, as the menu's document viewer reads it: lines end in CR LF; a form feed ends
every page but the last and stands on its own right after the last CR LF of the page; every
line has a left margin of nine blanks that the viewer does not show, so 70 characters remain
(columns 10 to 79). A heading is exactly 79 characters: the title, a blank and hyphens up to
column 79. On page 2, lines 1 to 5 are the contents page's own heading area and every line
from line 6 on is an entry of exactly 79 characters: the title, a blank, dot leaders, a blank
and the page number in the last two columns. The first three lines of a page are the heading
and two empty lines, because the viewer shows a page's first line in place of its second
and third.
"""
import pathlib
import sys

MARGIN = " " * 9
WIDTH = 79
MAX_LINES = 60


def heading(title):
    line = MARGIN + title + " "
    if title != title.strip() or title.endswith("-") or len(line) > WIDTH - 3:
        sys.exit(f"bad heading title: {title!r}")
    return line + "-" * (WIDTH - len(line))


def entry(title, page):
    head = MARGIN + title + " "
    dots = WIDTH - 2 - len(head) - 1
    if title.endswith(".") or dots < 3:
        sys.exit(f"bad contents title: {title!r}")
    return head + "." * dots + " " + f"{page:2d}"


def body(text, where):
    if len(text) > WIDTH - len(MARGIN) or any(not (32 <= ord(c) <= 126) for c in text):
        sys.exit(f"bad line in {where}: {text!r}")
    line = (MARGIN + text).rstrip() if text.strip() else ""
    if len(line) == WIDTH and line.endswith("-"):
        sys.exit(f"line reads as a heading in {where}: {text!r}")
    return line


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    source = (root / "doc" / "manual.txt").read_text(encoding="ascii").splitlines()
    pages = [[]]  # each page: list of ("head", title) or ("text", text) or ("contents",)
    for raw in source:
        if raw.startswith("@page "):
            pages.append([("head", raw[6:]), ("text", ""), ("text", "")])
        elif raw.startswith("@head "):
            pages[-1].append(("head", raw[6:]))
        elif raw == "@contents":
            pages.append([("contents",)])
        else:
            pages[-1].append(("text", raw))
    titles = []  # (title, page) of every heading on pages 3 and later
    for number, page in enumerate(pages, start=1):
        for item in page:
            if item[0] == "head" and number >= 3:
                if any(t == item[1] for t, _ in titles):
                    sys.exit(f"heading used twice: {item[1]!r}")
                titles.append((item[1], number))
    out_pages = []
    for number, page in enumerate(pages, start=1):
        lines = []
        for item in page:
            if item[0] == "head":
                lines.append(heading(item[1]))
            elif item[0] == "text":
                lines.append(body(item[1], f"page {number}"))
            else:
                lines += [heading("Contents"), "", "",
                          body("Choose a line with Up and Down, then Enter opens its page.",
                               "contents"), ""]
                lines += [entry(t, p) for t, p in titles]
        while lines and lines[-1] == "":
            lines.pop()
        if len(lines) > MAX_LINES:
            sys.exit(f"page {number} has {len(lines)} lines")
        out_pages.append("".join(line + "\r\n" for line in lines))
    (root / "doc" / "QUILLET.DOC").write_bytes("\f".join(out_pages).encode("ascii"))
    print(f"doc/QUILLET.DOC: {len(out_pages)} pages, {len(titles)} contents entries")


if __name__ == "__main__":
    main()
