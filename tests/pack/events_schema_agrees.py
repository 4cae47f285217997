#!/usr/bin/env python3
"""The events script's documented schema and zorvel-pack agree: every script
of the table is accepted by both or refused by both, except the rules a JSON
Schema cannot state ("until" after "at", a window once in an event), which
the schema leaves to the tool.

    events_schema_agrees.py ZORVEL_PACK SCHEMA
Exit 77 (skipped) without the jsonschema module or the ffmpeg command."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("SKIP: the jsonschema module is missing (python3-jsonschema)")
    sys.exit(77)
if shutil.which("ffmpeg") is None:
    print("SKIP: the ffmpeg command is missing")
    sys.exit(77)

pack, schema_path = sys.argv[1], sys.argv[2]
with open(schema_path) as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)

window = {"window": 0, "alert": True, "level": 80, "rect": [0, 0, 100, 100]}
polygon = {"id": 3, "alert": True, "level": 90, "points": [1, 2, 3, 4, 5, 6, 7, 8]}
# (name, script, schema says valid, zorvel-pack accepts)
cases = [
    ("empty", {"events": []}, True, True),
    ("with_schema_key", {"$schema": "events-script.schema.json", "events": []}, True, True),
    ("every_element", {"events": [
        {"at": 0.5, "until": 2, "motion": [window], "polygons": [polygon], "temperature": True, "outputs": 5},
        {"at": 1, "document": "<event/>"}, {"at": 1, "document": {"a": 1}}, {"at": 1, "document": [1, 2]}]},
     True, True),
    ("whole_numbers_with_a_point", {"events": [{"at": 1, "outputs": 5.0, "motion": [dict(window, level=80.0)]}]},
     True, True),
    ("level_fraction", {"events": [{"at": 1, "motion": [dict(window, level=80.5)]}]}, False, False),
    ("fifty_polygons", {"events": [{"at": 0, "polygons": [polygon] * 50}]}, True, True),
    ("fifty_one_polygons", {"events": [{"at": 0, "polygons": [polygon] * 51}]}, False, False),
    ("no_events", {}, False, False),
    ("unknown_top_key", {"events": [], "extra": 1}, False, False),
    ("event_without_element", {"events": [{"at": 1}]}, False, False),
    ("event_without_at", {"events": [{"temperature": True}]}, False, False),
    ("at_negative", {"events": [{"at": -1, "temperature": True}]}, False, False),
    ("at_text", {"events": [{"at": "1", "temperature": True}]}, False, False),
    ("unknown_event_key", {"events": [{"at": 1, "temperature": True, "colour": 1}]}, False, False),
    ("window_three", {"events": [{"at": 1, "motion": [dict(window, window=3)]}]}, False, False),
    ("level_128", {"events": [{"at": 1, "motion": [dict(window, level=128)]}]}, False, False),
    ("coordinate_1024", {"events": [{"at": 1, "motion": [dict(window, rect=[0, 0, 0, 1024])]}]}, False, False),
    ("rect_three", {"events": [{"at": 1, "motion": [dict(window, rect=[0, 0, 0])]}]}, False, False),
    ("four_windows", {"events": [{"at": 1, "motion": [window] * 4}]}, False, False),
    ("window_without_rect", {"events": [{"at": 1, "motion": [{"window": 0}]}]}, False, False),
    ("point_65536", {"events": [{"at": 1, "polygons": [dict(polygon, points=[0] * 7 + [65536])]}]}, False, False),
    ("id_256", {"events": [{"at": 1, "polygons": [dict(polygon, id=256)]}]}, False, False),
    ("outputs_negative", {"events": [{"at": 1, "outputs": -1}]}, False, False),
    ("outputs_33_bits", {"events": [{"at": 1, "outputs": 4294967296}]}, False, False),
    ("temperature_number", {"events": [{"at": 1, "temperature": 1}]}, False, False),
    ("document_number", {"events": [{"at": 1, "document": 5}]}, False, False),
    ("document_with_until", {"events": [{"at": 1, "until": 2, "document": "x"}]}, False, False),
    # Beyond what a schema states: the tool refuses them.
    ("until_before_at", {"events": [{"at": 2, "until": 1, "temperature": True}]}, True, False),
    ("window_twice", {"events": [{"at": 1, "motion": [window, window]}]}, True, False),
]

failures = 0
with tempfile.TemporaryDirectory() as work:
    clip = os.path.join(work, "clip.h264")
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t",
                    "0.5", "-c:v", "libx264", "-bf", "0", "-f", "h264", clip], check=True)
    for name, script, schema_valid, pack_accepts in cases:
        path = os.path.join(work, name + ".json")
        with open(path, "w") as f:
            json.dump(script, f, indent=1)
        valid = validator.is_valid(script)
        run = subprocess.run([pack, clip, "-o", os.path.join(work, "out.zpk"), "--events", path],
                             capture_output=True, text=True)
        accepted = run.returncode == 0
        if valid != schema_valid or accepted != pack_accepts:
            failures += 1
            print(f"FAIL {name}: schema {'accepts' if valid else 'refuses'}, zorvel-pack "
                  f"{'accepts' if accepted else 'refuses'} ({run.returncode}: {run.stderr.strip()})")
        elif not accepted and run.returncode != 2:
            failures += 1
            print(f"FAIL {name}: refused with exit {run.returncode}, not 2")
print(f"{len(cases) - failures} of {len(cases)} scripts judged alike")
sys.exit(1 if failures else 0)
