"""The package as an installed user meets it."""

import pydoc
import re
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import zorvel


def test_version_is_the_library_version():
    header = (Path(__file__).resolve().parents[2] / "include" / "zorvel.h")
    if header.exists():
        parts = dict(re.findall(r"#define ZORVEL_VERSION_(MAJOR|MINOR|PATCH) (\d+)", header.read_text()))
        assert zorvel.__version__ == "{MAJOR}.{MINOR}.{PATCH}".format(**parts)
    assert re.fullmatch(r"\d+\.\d+\.\d+", zorvel.__version__)


def test_help_is_a_reference():
    text = pydoc.render_doc(zorvel, renderer=pydoc.plaintext)
    for name in zorvel.__all__:
        assert name in text, name
    for member in ("codec", "utc", "media_class", "motion_windows", "to_dict", "feed", "finish"):
        assert member in text, member
    undocumented = [name for name in zorvel.__all__
                    if not name.startswith("__") and callable(getattr(zorvel, name))
                    and not (getattr(zorvel, name).__doc__ or "").strip()]
    assert undocumented == []


def test_type_information_is_shipped():
    package = Path(zorvel.__file__).parent
    assert (package / "py.typed").exists()
    stub = (package / "__init__.pyi").read_text()
    for name in zorvel.__all__:
        assert name in stub, name


def test_the_exceptions_are_the_compiled_module_s():
    assert zorvel.MalformedPacket is zorvel._core.MalformedPacket
    assert zorvel.FileCutShortError is zorvel._core.FileCutShortError
    assert zorvel.MalformedPacket.__bases__ == (ValueError,)
    assert zorvel.FileCutShortError.__bases__ == (OSError,)
    cut = zorvel.FileCutShortError(b"/videos/\xffcam.zpk", 120)
    assert (str(cut), cut.args, cut.filename, cut.offset, cut.errno) == (
        "/videos/\udcffcam.zpk: the file was cut shorter while it was read: its bytes ended at offset 120",
        ("/videos/\udcffcam.zpk: the file was cut shorter while it was read: its bytes ended at offset 120",),
        b"/videos/\xffcam.zpk", 120, None)
    malformed = zorvel.MalformedPacket(reason="unknown-codec", message="the codec is unknown")
    assert (str(malformed), malformed.args, malformed.reason, malformed.message) == (
        "the codec is unknown (unknown-codec)", ("the codec is unknown (unknown-codec)",), "unknown-codec",
        "the codec is unknown")


# In a fresh interpreter: a reloaded package, then a subinterpreter that
# imports the package and goes away, leave the main interpreter's classes
# the ones its calls raise and hand out.
_RELOAD_AND_SUBINTERPRETER = textwrap.dedent("""
    import importlib, sys
    import zorvel
    bad = b"\\0\\0\\0\\x01x"  # a length word below 16
    recording = open(sys.argv[1], "rb").read()

    def check():
        try:
            zorvel.parse(bad)
        except zorvel.MalformedPacket as error:
            assert error.reason == "length-below-16", error
        else:
            raise AssertionError("no MalformedPacket")
        events = list(zorvel.read(recording))
        assert any(isinstance(event, zorvel.Packet) for event in events)
        assert all(type(event).__name__ != "Packet" or isinstance(event, zorvel.Packet) for event in events)

    before = zorvel.MalformedPacket
    importlib.reload(zorvel)
    assert zorvel.MalformedPacket is before
    check()
    try:
        import _xxsubinterpreters as interpreters
    except ImportError:
        print("no subinterpreters")
        sys.exit(0)
    try:
        interpreter = interpreters.create(isolated=False)
    except TypeError:
        interpreter = interpreters.create()
    interpreters.run_string(interpreter, "import zorvel\\n"
                            "try:\\n    zorvel.parse(%r)\\nexcept zorvel.MalformedPacket:\\n    pass\\n" % bad)
    interpreters.destroy(interpreter)
    check()
    print("subinterpreter")
""")


def test_a_reload_and_a_subinterpreter_keep_each_interpreter_s_classes(samples):
    done = subprocess.run([sys.executable, "-c", _RELOAD_AND_SUBINTERPRETER, str(samples / "recording.zpk")],
                          capture_output=True, text=True, timeout=120, check=False)
    assert done.returncode == 0, done.stderr
    if done.stdout.strip() != "subinterpreter":
        pytest.skip("this Python has no subinterpreters to try")
