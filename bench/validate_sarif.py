#!/usr/bin/env python3
"""Validates a whole SARIF log of any size, as a real tree gives (the Free Pascal sources: about
300 MB and 650000 results), where the SARIF Multitool alone would need more memory than the
machine has (it took 3.6 GB for 24 MB).
1. The whole log against the SARIF 2.1.0 JSON schema that the Multitool ships, with Python's
   jsonschema, and each fix's file held against its result's: the fix names the file by its
   index in the run's artifacts, and that artifact must be the result's file.
2. The Multitool's `validate` (the schema and its own SARIF rules) on the log cut into pieces:
   each piece a complete log, the run as it was with a slice of its results, the slices together
   every result once.
Prints what each step found; exits 1 when either found an error.
    bench/validate_sarif.py MULTITOOL LOG [RESULTS_A_PIECE (30000)] [JOBS (2)]
MULTITOOL: the npm package's node_modules/.bin/sarif-multitool (as .ci/run installs it)."""
import collections
import concurrent.futures
import importlib.metadata
import json
import os
import resource
import subprocess
import sys
import tempfile
import time

import jsonschema

tool, path = sys.argv[1], sys.argv[2]
piece = int(sys.argv[3]) if len(sys.argv) > 3 else 30000
jobs = int(sys.argv[4]) if len(sys.argv) > 4 else 2
package = os.path.join(os.path.dirname(os.path.realpath(tool)), "..")
schema_path = os.path.join(package, "..", "sarif-multitool-linux", "sarif-2.1.0.json")
if not os.path.exists(schema_path):  # .bin/sarif-multitool is a link into the package
    schema_path = os.path.join(os.path.dirname(tool), "..", "@microsoft", "sarif-multitool-linux",
                               "sarif-2.1.0.json")
failed = False

started = time.time()
with open(path, "rb") as f:
    log = json.load(f)
run = log["runs"][0]
results = run["results"]
print(f"{path}: {os.path.getsize(path)} bytes, {len(log['runs'])} run, {len(results)} results, "
      f"{len(run.get('artifacts', []))} artifacts (read in {time.time() - started:.0f} s)",
      flush=True)

started = time.time()
with open(schema_path, "rb") as f:
    schema = json.load(f)
validator = jsonschema.validators.validator_for(schema)(schema)
errors = 0
for error in validator.iter_errors(log):
    errors += 1
    if errors <= 10:
        print(f"schema: {'/'.join(map(str, error.absolute_path))}: {error.message[:300]}")
print(f"schema ({schema.get('title')}, {validator.__class__.__name__}, jsonschema "
      f"{importlib.metadata.version('jsonschema')}): "
      f"{errors} errors in {time.time() - started:.0f} s", flush=True)
failed |= errors > 0

artifacts = run.get("artifacts", [])
wrong = 0
for result in results:
    uri = result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
    for fix in result.get("fixes", []):
        for change in fix["artifactChanges"]:
            where = change["artifactLocation"]
            index = where.get("index")
            named = where.get("uri") if index is None else (
                artifacts[index]["location"]["uri"] if 0 <= index < len(artifacts) else None)
            if named != uri:
                wrong += 1
print(f"fixes: {wrong} name another file than their result", flush=True)
failed |= wrong > 0

# The pieces: written one by one, each checked as soon as it is written.
folder = tempfile.mkdtemp(prefix="validate_sarif.")
counts = collections.Counter()
covered = 0


def check(name):
    report = name + ".check.sarif"
    # Without a bound of its own, the Multitool leaves a file over 10 MB unread.
    bound = os.path.getsize(name) // 1024 + 1
    done = subprocess.run([tool, "validate", name, "--output", report,
                           "--max-file-size-in-kb", str(bound)], capture_output=True, text=True)
    with open(report, "rb") as f:
        found = json.load(f)
    os.remove(name)
    os.remove(report)
    found_results = [r for r in found["runs"][0].get("results", [])]
    invocation = found["runs"][0].get("invocations", [{}])[0]
    notes = invocation.get("toolExecutionNotifications", []) + invocation.get(
        "toolConfigurationNotifications", [])
    if not invocation.get("executionSuccessful", False):
        notes.append({"level": "error", "descriptor": {"id": "not run through"}})
    return name, done.returncode, found_results, notes


def tally(job):
    name, status, found, notes = job.result()
    counts["pieces"] += 1
    for r in found:
        key = (r.get("level", "warning"), r.get("ruleId"))
        counts[key] += 1
        if key[0] == "error" and counts[key] <= 3:
            print(f"multitool: {name}: {key[1]}: {json.dumps(r.get('message'))[:300]}")
    for n in notes:
        if n.get("level") == "error":
            counts[("tool error", n.get("descriptor", {}).get("id"))] += 1
    if status != 0:
        counts[("exit status", status)] += 1


started = time.time()
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    waiting = []
    for first in range(0, max(len(results), 1), piece):
        part = dict(log)
        part["runs"] = [dict(run, results=results[first:first + piece])]
        covered += len(part["runs"][0]["results"])
        name = os.path.join(folder, f"piece-{first // piece:03}.sarif")
        with open(name, "w") as f:
            json.dump(part, f, separators=(",", ":"))
        if len(waiting) >= jobs:  # never more pieces on disk than are being checked
            done, _ = concurrent.futures.wait(waiting,
                                              return_when=concurrent.futures.FIRST_COMPLETED)
            waiting = [w for w in waiting if w not in done]
            for w in done:
                tally(w)
        waiting.append(pool.submit(check, name))
    for w in concurrent.futures.as_completed(waiting):
        tally(w)
os.rmdir(folder)
pieces = counts.pop("pieces")
print(f"multitool: {pieces} pieces of at most {piece} results, {covered} results in all, "
      f"{time.time() - started:.0f} s: "
      + (", ".join(f"{k[0]} {k[1]}: {v}" for k, v in sorted(counts.items(), key=str))
         or "nothing found"))
failed |= covered != len(results)
failed |= any(k[0] in ("error", "tool error", "exit status") for k in counts)
print(f"peak memory of this script {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024} MiB")
print("invalid" if failed else "valid")
sys.exit(1 if failed else 0)
