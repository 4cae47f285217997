"""Runs every shell transcript and code block of README.md and docs/*.md.

Each Markdown file gets a working directory of its own that looks like the
top of the source tree (its entries linked in, and the library and tools
of the build tree in build/src and build/tools), with
the tools on PATH, TZ=UTC and no network needed; its blocks run there in the
order they are written, so one may use the files another made.

- ```console: `$ command` lines and their output; the commands run in one
  bash session, each one's standard output and error compared with the
  lines after it.
- ```sh: a script run by bash; a command ending with status 2 or more fails
  it (1 is the tools' status for damage in their input).
- ```c, ```cpp: compiled against the built library with warnings as errors,
  and run when they hold a main() (a "file" block is run by the transcript
  that uses it).
- ```python: run by the interpreter the Python tests use, on the package of
  the build tree, with a time limit.
- ```text, ```json: output or data shown, not code (a transcript in one
  must be a console block, or be marked skip); as a "file" block, saved.

The environment comes from CTest (tests/docs.cmake): ZORVEL_SOURCE_DIR,
ZORVEL_TOOLS_DIR, ZORVEL_LIBRARY_DIR, ZORVEL_PYTHON,
ZORVEL_PYTHONPATH, CC, CXX.
"""

from __future__ import annotations

import os
import re
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path
from typing import Dict, List

import pytest

from doc_blocks import Block, read_blocks, read_transcript

SOURCE = Path(os.environ["ZORVEL_SOURCE_DIR"])
TOOLS_DIR = Path(os.environ["ZORVEL_TOOLS_DIR"])
LIBRARY_DIR = Path(os.environ["ZORVEL_LIBRARY_DIR"])
TIME_LIMIT = float(os.environ.get("ZORVEL_DOCS_TIME_LIMIT", 180))  # seconds a block may take on a loaded two-core machine
RUNNABLE = {"console", "sh", "c", "cpp", "python"}
NOT_CODE = {"text", "json"}

DOCUMENTS = [SOURCE / "README.md"] + sorted((SOURCE / "docs").glob("*.md"))
BLOCKS: List[Block] = [block for document in DOCUMENTS for block in read_blocks(document)]

_scratch = Path(tempfile.mkdtemp(prefix="zorvel-docs-"))
_directories: Dict[Path, Path] = {}


def working_directory(document: Path) -> Path:
    """The document's own copy of the top of the source tree."""
    if document not in _directories:
        directory = _scratch / document.stem
        directory.mkdir()
        for entry in SOURCE.iterdir():
            if entry.name not in (".git", "build") and not entry.name.startswith("build"):
                (directory / entry.name).symlink_to(entry)
        # The library and the tools of the build tree, linked one file at a
        # time: a block that built into "build" would replace the links,
        # never write into the real tree.
        for part, built, pattern in (("src", LIBRARY_DIR, "libzorvel.so*"), ("tools", TOOLS_DIR, "zorvel-*")):
            (directory / "build" / part).mkdir(parents=True)
            for file in built.glob(pattern):
                (directory / "build" / part / file.name).symlink_to(file)
        _directories[document] = directory
    return _directories[document]


def environment() -> Dict[str, str]:
    bin_dir = _scratch / "bin"
    if not bin_dir.exists():
        bin_dir.mkdir()
        (bin_dir / "python3").symlink_to(os.environ["ZORVEL_PYTHON"])
        (_scratch / "home").mkdir()
    env = {key: value for key, value in os.environ.items() if not key.startswith("ZORVEL_")}
    env.update(
        PATH=os.pathsep.join([str(bin_dir), str(TOOLS_DIR), env.get("PATH", "/usr/bin:/bin")]),
        PYTHONPATH=os.environ["ZORVEL_PYTHONPATH"],
        PYTHONDONTWRITEBYTECODE="1",
        HOME=str(_scratch / "home"),
        TZ="UTC",
        LC_ALL="C.UTF-8",
    )
    env.pop("LD_PRELOAD", None)
    return env


def run(argv: List[str], cwd: Path) -> subprocess.CompletedProcess:
    """Runs argv in a session of its own, standard input empty; whatever it
    left running is ended with it."""
    process = subprocess.Popen(argv, cwd=cwd, env=environment(), start_new_session=True,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, errors="replace")
    try:
        output, _ = process.communicate(timeout=TIME_LIMIT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
        pytest.fail(f"still running after {TIME_LIMIT} s; its output:\n{output}")
    finally:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return subprocess.CompletedProcess(argv, process.returncode, output, None)


def run_script(text: str, block: Block, cwd: Path) -> subprocess.CompletedProcess:
    script = cwd / f"block-{block.line}.sh"
    script.write_text(text)
    return run(["bash", "--noprofile", "--norc", script.name], cwd)


def check_used(block: Block) -> None:
    """A saved file must be used by a later block of the same document."""
    later = [b for b in BLOCKS if b.path == block.path and b.line > block.line]
    if not any(re.search(r"(?<![\w.-])" + re.escape(block.argument) + r"(?![\w-])", b.text) for b in later):
        pytest.fail(f"{block.where}: {block.argument} is saved but no block after it uses it")


def run_console(block: Block, cwd: Path) -> None:
    commands = read_transcript(block)
    script = ["exec 2>&1"]
    for index, command in enumerate(commands):
        script += [command.command, f"printf '\\n@@docs {index}@@\\n'"]
    result = run_script("\n".join(script) + "\n", block, cwd)
    pieces = re.split(r"\n@@docs \d+@@\n", "\n" + result.stdout)
    for index, command in enumerate(commands):
        got = pieces[index].strip("\n") if index < len(pieces) else "(never ran)"
        got = got.replace(str(cwd), ".")
        assert got == command.expected.strip("\n"), (
            f"line {command.line}: $ {command.command}\nexpected:\n{command.expected}\ngot:\n{got}")


def run_sh(block: Block, cwd: Path) -> None:
    prologue = "set -E\ntrap 'status=$?; [ $status -lt 2 ] || exit $status' ERR\n"
    result = run_script(prologue + block.text, block, cwd)
    assert result.returncode < 2, f"exit status {result.returncode}; output:\n{result.stdout}"


def compile_and_run(block: Block, cwd: Path) -> None:
    suffix = ".c" if block.language == "c" else ".cpp"
    stem = f"block-{block.line}"
    source = cwd / (block.argument if block.action == "file" else stem + suffix)
    source.write_text(block.text)
    has_main = re.search(r"^\s*int\s+main\s*\(", block.text, re.M) is not None
    if block.language == "c":
        compiler = [os.environ.get("CC", "cc"), "-std=c11", "-D_POSIX_C_SOURCE=200809L"]
    else:
        compiler = [os.environ.get("CXX", "c++"), "-std=c++17"]
    library = LIBRARY_DIR
    argv = compiler + ["-Wall", "-Wextra", "-Werror", f"-I{SOURCE / 'include'}", str(source)]
    if has_main:
        argv += ["-o", str(cwd / stem), f"-L{library}", "-lzorvel", f"-Wl,-rpath,{library}"]
    else:
        argv += ["-c", "-o", str(cwd / (stem + ".o"))]
    built = run(argv, cwd)
    assert built.returncode == 0, f"{' '.join(argv)}\n{built.stdout}"
    if block.action == "file":
        check_used(block)
    elif has_main:
        result = run([str(cwd / stem)], cwd)
        assert result.returncode == 0, f"exit status {result.returncode}; output:\n{result.stdout}"


def run_python(block: Block, cwd: Path) -> None:
    if block.action == "file":
        (cwd / block.argument).write_text(block.text)
        check_used(block)
        return
    script = cwd / f"block-{block.line}.py"
    script.write_text(block.text)
    result = run([os.environ["ZORVEL_PYTHON"], script.name], cwd)
    assert result.returncode == 0, f"exit status {result.returncode}; output:\n{result.stdout}"


def parameters():
    for block in BLOCKS:
        if block.language in NOT_CODE and not block.action and not block.text.startswith("$ "):
            continue  # output or data shown, counted in the summary
        marks = []
        if block.action == "skip":
            marks.append(pytest.mark.skip(reason=f"{block.where}: {block.argument}"))
        elif block.action == "xfail":
            marks.append(pytest.mark.xfail(reason=f"{block.where}: {block.argument}", strict=True))
        yield pytest.param(block, id=f"{block.where}-{block.language or 'plain'}", marks=marks)


@pytest.mark.parametrize("block", parameters())
def test_block(block: Block) -> None:
    if block.action == "file" and block.language in NOT_CODE:
        (working_directory(block.path) / block.argument).write_text(block.text)
        check_used(block)
        return
    assert block.language not in NOT_CODE, (
        f"{block.where}: a transcript in a {block.language} block: make it console, or mark it skip")
    assert block.language in RUNNABLE, (
        f"{block.where}: a block of language {block.language or '(none)'} this test cannot run: "
        "give it a language it runs, text or json, or <!-- docs: skip (why) --> before it")
    if block.action == "file" and block.language in ("console", "sh"):
        pytest.fail(f"{block.where}: only code is saved as a file")
    cwd = working_directory(block.path)
    if block.language == "console":
        run_console(block, cwd)
    elif block.language == "sh":
        run_sh(block, cwd)
    elif block.language in ("c", "cpp"):
        compile_and_run(block, cwd)
    else:
        run_python(block, cwd)


def teardown_module() -> None:
    shutil.rmtree(_scratch, ignore_errors=True)
