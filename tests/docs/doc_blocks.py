"""The fenced blocks of a Markdown file, with the annotation before each.

A block is a fence (```lang ... ```) at the start of a line. The line before
it (blank lines between allowed) may be an annotation that tells the test
what to do with it, visible in the source and nowhere on the rendered page:

    <!-- docs: skip (why) -->    not run: it installs packages, needs the
                                 network, a camera, minutes of benchmarks...
    <!-- docs: xfail (why) -->   run, and expected to fail (a known bug)
    <!-- docs: file NAME -->     saved as NAME in the working directory for
                                 the blocks after it (which must use it)
"""

from __future__ import annotations

import re
from dataclasses import dataclass
from pathlib import Path
from typing import List, Optional

FENCE = re.compile(r"^```\s*([A-Za-z0-9_+-]*)\s*$")
ANNOTATION = re.compile(r"^<!--\s*docs:\s*(skip|xfail|file)\b\s*(.*?)\s*-->\s*$")


@dataclass
class Block:
    path: Path          # the Markdown file
    line: int           # the line of the opening fence, from 1
    language: str       # "" for a fence without one
    text: str           # the lines between the fences
    action: str = ""    # "", "skip", "xfail" or "file"
    argument: str = ""  # the reason, or the file name

    @property
    def where(self) -> str:
        return f"{self.path.name}:{self.line}"


def read_blocks(path: Path) -> List[Block]:
    lines = path.read_text(encoding="utf-8").split("\n")
    blocks: List[Block] = []
    annotation: Optional[re.Match] = None
    index = 0
    while index < len(lines):
        line = lines[index]
        fence = FENCE.match(line)
        if fence:
            end = index + 1
            while end < len(lines) and lines[end].rstrip() != "```":
                end += 1
            if end == len(lines):
                raise ValueError(f"{path.name}:{index + 1}: a fence that is never closed")
            block = Block(path, index + 1, fence.group(1), "\n".join(lines[index + 1:end]) + "\n")
            if annotation:
                block.action = annotation.group(1)
                block.argument = annotation.group(2).strip()
                if block.action in ("skip", "xfail"):
                    if not re.fullmatch(r"\(.+\)", block.argument):
                        raise ValueError(f"{block.where}: {block.action} needs a reason in brackets")
                    block.argument = block.argument[1:-1]
                elif not re.fullmatch(r"[\w.-]+", block.argument):
                    raise ValueError(f"{block.where}: file needs a plain file name")
            blocks.append(block)
            annotation = None
            index = end + 1
            continue
        if line.strip():
            match = ANNOTATION.match(line.strip())
            if line.strip().startswith("<!-- docs:") and not match:
                raise ValueError(f"{path.name}:{index + 1}: an annotation this test does not know")
            annotation = match
        index += 1
    return blocks


@dataclass
class Command:
    line: int           # of the "$ " line
    command: str        # with its continuation lines and here-documents
    expected: str       # the output lines after it, up to the next "$ "


HEREDOC = re.compile(r"<<-?\s*(['\"]?)(\w+)\1")


def read_transcript(block: Block) -> List[Command]:
    """`$ command` lines, each followed by its output, as a terminal shows them."""
    lines = block.text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    commands: List[Command] = []
    index = 0
    while index < len(lines):
        if not lines[index].startswith("$ "):
            raise ValueError(f"{block.path.name}:{block.line + 1 + index}: output before any command")
        start = index
        command = [lines[index][2:]]
        index += 1
        # A line that ends with a backslash goes on; a here-document runs to its word.
        while command[-1].endswith("\\") and index < len(lines):
            command.append(lines[index])
            index += 1
        for word in [m.group(2) for m in HEREDOC.finditer("\n".join(command))]:
            while index < len(lines) and lines[index] != word:
                command.append(lines[index])
                index += 1
            if index == len(lines):
                raise ValueError(f"{block.path.name}:{block.line + 1 + start}: here-document without {word}")
            command.append(lines[index])
            index += 1
        output = []
        while index < len(lines) and not lines[index].startswith("$ "):
            output.append(lines[index])
            index += 1
        commands.append(Command(block.line + 1 + start, "\n".join(command), "\n".join(output)))
    return commands
