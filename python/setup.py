"""Builds zorvel._core with a static copy of the library compiled in.

The library's sources are those of the tree this package lives in
(``../include`` and ``../src``); they are compiled as position-independent
code with the library's own flags, so the installed package needs no
libzorvel on the machine.
"""

import os
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
TREE = HERE.parent
# What the tools and the extension share (the copy decode, the cuts of a
# recording into pieces and the threads that decode them, reads at an offset,
# the key-frame test, the live input), compiled into the extension with it.
MEDIA = TREE / "tools" / "recording"

# The library builds without exceptions and run-time type information, with
# its internal names hidden; the extension keeps the C runtime's defaults.
LIBRARY_FLAGS = ["-std=c++20", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden", "-O2"]
C_FLAGS = ["-std=c99", "-fvisibility=hidden", "-O2"]
EXTENSION_FLAGS = ["-std=c++20", "-fvisibility=hidden", "-O2"]


def library_sources():
    src = TREE / "src"
    if not (src / "zorvel.map").exists() or not (TREE / "include" / "zorvel.h").exists():
        raise SystemExit(
            "zorvel: the library's sources (include/ and src/) were not found beside python/; "
            "build the package from the zorvel source tree"
        )
    return sorted(str(p) for p in src.rglob("*.cpp")), sorted(str(p) for p in src.rglob("*.c"))


class BuildWithLibrary(build_ext):
    """Compiles the library's sources with their own flags, then the extension."""

    def build_extension(self, ext):
        cpp, c = library_sources()
        include = [str(TREE / "include"), str(TREE / "src")]
        macros = [("ZORVEL_STATIC", "1")]
        library_dir = os.path.join(self.build_temp, "library")

        media = [str(MEDIA / name) for name in ("key_frame.cpp", "nal_units.cpp", "document_text.cpp", "live_input.cpp", "read_at.cpp",
                                           "piece_cuts.cpp", "piece_threads.cpp")]

        def compile_one(source):
            if source in media:
                flags, where = EXTENSION_FLAGS, "media"
            elif source.endswith(".c"):
                flags, where = C_FLAGS, "c"
            else:
                flags, where = LIBRARY_FLAGS, "cpp"
            return self.compiler.compile([source], output_dir=os.path.join(library_dir, where),
                                         include_dirs=include, extra_postargs=flags, macros=macros)

        # One compiler a source at a time, on as many as the build may use.
        jobs = self.parallel if isinstance(self.parallel, int) and self.parallel > 0 else min(8, os.cpu_count() or 1)
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            objects = [o for produced in pool.map(compile_one, cpp + c + media) for o in produced]
        ext.extra_objects = objects + list(ext.extra_objects or [])
        ext.extra_compile_args = EXTENSION_FLAGS
        ext.include_dirs = [str(TREE / "include"), str(MEDIA)] + list(ext.include_dirs or [])
        ext.define_macros = [("ZORVEL_STATIC", "1")] + list(ext.define_macros or [])
        super().build_extension(ext)


def version():
    numbers = {}
    for line in (TREE / "include" / "zorvel.h").read_text().splitlines():
        for part in ("MAJOR", "MINOR", "PATCH"):
            prefix = f"#define ZORVEL_VERSION_{part} "
            if line.startswith(prefix):
                numbers[part] = line[len(prefix):].strip()
    return "{MAJOR}.{MINOR}.{PATCH}".format(**numbers)


setup(
    version=version(),
    ext_modules=[
        Extension(
            "zorvel._core",
            sources=sorted(str(p.relative_to(HERE)) for p in (HERE / "src").glob("*.cpp")),
            depends=sorted(str(p.relative_to(HERE)) for p in (HERE / "src").glob("*.h")),
            language="c++",
        )
    ],
    cmdclass={"build_ext": BuildWithLibrary},
)
