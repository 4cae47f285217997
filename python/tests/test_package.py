"""The package as an installed user meets it."""

import pydoc
import re
from pathlib import Path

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
