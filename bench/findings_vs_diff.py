#!/usr/bin/env python3
"""Holds `recase --check --format=json` against `recase --diff -U0`-like hunks on a real tree:
each finding must be one changed token of the diff and each changed token of the diff one
finding (path, line, column, found, spelling). Lines are counted at LF, as the diff counts them,
so files with a CR alone are left out.
    bench/findings_vs_diff.py RECASE [PATH] (default PATH: /usr/share/fpcsrc)"""
import json
import re
import subprocess
import sys

recase = sys.argv[1]
tree = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/fpcsrc"


def ident(b):
    return chr(b).isalnum() or b == ord("_") or b >= 0x80


findings = set()
found = subprocess.run([recase, "--check", "--format=json", "-q", tree], capture_output=True)
for line in found.stdout.splitlines():
    f = json.loads(line)
    findings.add((f["path"], f["line"], f["column"], f["found"], f["spelling"]))

tokens = set()
diff = subprocess.run([recase, "--diff", "-q", tree], capture_output=True).stdout
path, old_line, removed = None, 0, []
loose = set()  # files with a CR alone, where lines are counted otherwise
for raw in diff.split(b"\n"):
    if raw.startswith(b"+++ b/"):
        path = raw[6:].decode("utf-8", "surrogateescape")
        path = "/" + path if tree.startswith("/") and not path.startswith("/") else path
    elif raw.startswith(b"--- "):
        pass
    elif raw.startswith(b"@@"):
        old_line = int(re.match(rb"@@ -(\d+)", raw).group(1))
        removed = []
    elif raw.startswith(b"-"):
        removed.append((old_line, raw[1:]))
        old_line += 1
    elif raw.startswith(b"+"):
        number, before = removed.pop(0)
        after = raw[1:]
        if b"\r" in before.rstrip(b"\r"):
            loose.add(path)
        i = 0
        while i < len(before):
            if before[i] == after[i]:
                i += 1
                continue
            a, z = i, i + 1
            while a > 0 and ident(before[a - 1]):
                a -= 1
            while z < len(before) and ident(before[z]):
                z += 1
            tokens.add((path, number, a + 1, before[a:z].decode("latin-1"),
                        after[a:z].decode("latin-1")))
            i = z
    elif raw.startswith(b" "):
        old_line += 1

findings = {f for f in findings if f[0] not in loose}
tokens = {t for t in tokens if t[0] not in loose}
only_findings, only_diff = findings - tokens, tokens - findings
print(f"{len(findings)} findings, {len(tokens)} changed tokens of the diff, "
      f"{len(loose)} files left out; {len(only_findings)} only in the findings, "
      f"{len(only_diff)} only in the diff")
for t in sorted(only_findings)[:5] + sorted(only_diff)[:5]:
    print(" ", t)
sys.exit(1 if only_findings or only_diff else 0)
