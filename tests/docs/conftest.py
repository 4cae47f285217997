"""The count of blocks run, skipped and expected to fail, after the results."""

import pytest

_outcomes = {}


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    block = getattr(item, "callspec", None) and item.callspec.params.get("block")
    if block is None or (report.when != "call" and not report.skipped):
        return
    if report.skipped and hasattr(report, "wasxfail"):
        _outcomes[block.where] = ("expected failure", block)
    elif report.skipped:
        _outcomes[block.where] = ("skipped", block)
    elif report.when == "call":
        _outcomes[block.where] = ("failed" if report.failed else "run", block)


def pytest_terminal_summary(terminalreporter):
    from test_docs import BLOCKS, NOT_CODE

    counts = {}
    for outcome, block in _outcomes.values():
        kind = "saved" if outcome == "run" and block.action == "file" else outcome
        counts.setdefault(kind, {}).setdefault(block.language, 0)
        counts[kind][block.language] += 1
    shown = sum(1 for b in BLOCKS if b.language in NOT_CODE and not b.action and not b.text.startswith("$ "))
    lines = []
    for kind in ("run", "saved", "skipped", "expected failure", "failed"):
        if kind in counts:
            total = sum(counts[kind].values())
            detail = ", ".join(f"{n} {lang}" for lang, n in sorted(counts[kind].items()))
            lines.append(f"{kind}: {total} ({detail})")
    lines.append(f"output or data shown, not code: {shown}")
    terminalreporter.write_sep("=", "documentation blocks")
    for line in lines:
        terminalreporter.write_line(line)
