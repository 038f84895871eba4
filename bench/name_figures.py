#!/usr/bin/env python3
"""Counts the respellings of a dictionary on real code that land on the code's own names, as a
judge of its own tells them from the language's words, without asking the program:

- `member`: a token right after one member byte (`.` in Pascal and SQL, `%` in Fortran; not
  `..`), a method, field, column or component;
- `parameter` (SQL): a token but `SETOF` and `VARIADIC` between `(`, `,`, `IN`, `OUT`, `INOUT` or `VARIADIC` and a type name
  (`OUT cost float`, `(table_name varchar, ...`), an SQL parameter or column;
- `declared` (Fortran): a token that the file declares as a variable, after `::` in a Fortran type
  declaration (`integer :: len`, `type(c_ptr), value :: value`), where it then stands neither
  before `(` (an array element, or a call of the intrinsic in another scope) nor as the keyword
  of an argument (`dim=` after `(` or `,`), which are left to `other`; `declared` counts those
  named like an entry of the identifier list (an intrinsic), `keyword-named` like a keyword.

    bench/name_figures.py --recase build/recase --dict dictionaries/sql/sql --language sql \\
        --ext sql DIR...

Each file is converted once with the lists as they are (Unix text); a respelling is a token that
comes out changed. The rest of the respellings (`other`) are the language's words, mostly.
"""

import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from word_figures import TOKEN, collect_paths, convert, list_words  # noqa: E402

SQL_TYPES = {
    b"INT", b"INTEGER", b"BIGINT", b"SMALLINT", b"INT2", b"INT4", b"INT8", b"TEXT", b"VARCHAR",
    b"CHAR", b"CHARACTER", b"FLOAT", b"FLOAT4", b"FLOAT8", b"REAL", b"DOUBLE", b"NUMERIC",
    b"DECIMAL", b"BOOLEAN", b"BOOL", b"NAME", b"OID", b"REGCLASS", b"DATE", b"TIMESTAMP",
    b"TIMESTAMPTZ", b"INTERVAL", b"BYTEA", b"JSON", b"JSONB", b"ANYELEMENT", b"ANYARRAY",
    b"GEOMETRY", b"GEOGRAPHY", b"RASTER", b"BOX2D", b"BOX3D", b"CSTRING", b"INTERNAL",
    b"RECORD", b"REGPROC", b"REGTYPE", b"UUID",
}
SQL_BEFORE = {b"IN", b"OUT", b"INOUT", b"VARIADIC"}
SQL_TYPE_WORDS = {b"SETOF", b"VARIADIC"}
KINDS = ("member", "parameter", "declared", "keyword-named", "other")
FORTRAN_DECLARATION = re.compile(
    rb"^\s*(integer|real|logical|character|complex|double\s+precision|type\s*\(|class\s*\()"
    rb"[^!\n]*?::([^!\n]*)", re.IGNORECASE | re.MULTILINE)
NESTED = re.compile(rb"\([^()]*\)|\[[^\[\]]*\]|'[^']*'|\"[^\"]*\"")


def declared_names(data):
    """The upper case of the names declared after `::` in the file's type declarations."""
    names = set()
    for match in FORTRAN_DECLARATION.finditer(data):
        rest = match.group(2)
        while True:
            stripped = NESTED.sub(b"", rest)
            if stripped == rest:
                break
            rest = stripped
        for piece in rest.split(b","):
            name = TOKEN.match(piece.strip())
            if name and not name.group()[:1].isdigit():
                names.add(name.group().upper())
    return names


def word_at(data, at, step):
    """The token or byte next to `at` in direction `step`, blanks and line ends aside."""
    while 0 <= at < len(data) and data[at] in b" \t\r\n":
        at += step
    if not 0 <= at < len(data):
        return b""
    if not TOKEN.match(data[at : at + 1]):
        return data[at : at + 1]
    end = at
    while 0 <= end < len(data) and TOKEN.match(data[end : end + 1]):
        end += step
    return (data[at : end : step] if step > 0 else data[end + 1 : at + 1]).upper()


def measure_file(path, recase, option, language, keywords):
    member = b"%" if language == "fortran" else b"."
    counts = collections.Counter()
    words = collections.defaultdict(collections.Counter)
    with open(path, "rb") as f:
        data = f.read()
    if not data:
        return counts, words
    try:
        real = convert(recase, option, data)
    except RuntimeError as error:
        print("skipped %s: %s" % (path, error), file=sys.stderr)
        return counts, words
    declared = declared_names(data) if language == "fortran" else set()
    for match in TOKEN.finditer(data):
        start, end = match.span()
        if real[start:end] == match.group():
            continue
        key = match.group().upper()
        if start > 0 and data[start - 1 : start] == member and \
                data[start - 2 : start - 1] != member:
            kind = "member"
        elif language == "sql" and key not in SQL_TYPE_WORDS and \
                word_at(data, end, 1) in SQL_TYPES and \
                (word_at(data, start - 1, -1) in (b"(", b",") or
                 word_at(data, start - 1, -1) in SQL_BEFORE):
            kind = "parameter"
        elif key in declared and word_at(data, end, 1) != b"(" and not (
                word_at(data, start - 1, -1) in (b"(", b",") and
                data[end:].lstrip(b" \t")[:1] == b"=" and
                data[end:].lstrip(b" \t")[1:2] != b"="):
            kind = "keyword-named" if key in keywords else "declared"
        else:
            kind = "other"
        counts[kind] += 1
        words[kind][key] += 1
    return counts, words


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--recase", required=True)
    parser.add_argument("--dict", required=True, help="base of the lists: BASE.KEY, .ID, .CMT")
    parser.add_argument("--language", choices=("pascal", "sql", "fortran"), required=True)
    parser.add_argument("--ext", default="")
    parser.add_argument("--top", type=int, default=8, help="words shown for each kind")
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    paths, repeated = collect_paths(args.paths, {e for e in args.ext.split(",") if e})
    with tempfile.TemporaryDirectory() as folder:
        recase = shutil.copy2(os.path.abspath(args.recase), os.path.join(folder, "recase"))
        base = os.path.join(folder, "real")
        for ext in (".KEY", ".ID", ".CMT"):
            if os.path.exists(args.dict + ext):
                shutil.copy(args.dict + ext, base + ext)
        if subprocess.run([recase, "-M", "-P" + base], capture_output=True).returncode != 2:
            sys.exit("make run for %s failed" % args.dict)
        keywords = {w.upper() for w in list_words(args.dict + ".KEY")}
        total = collections.Counter()
        words = collections.defaultdict(collections.Counter)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for counts, found in pool.map(
                    lambda p: measure_file(p, recase, "-P" + base, args.language, keywords),
                    paths):
                total.update(counts)
                for kind, counter in found.items():
                    words[kind].update(counter)
    print("%d files (%d repeats left out); respelled %d: %s" % (
        len(paths), repeated, sum(total.values()),
        ", ".join("%s %d" % (k, total[k]) for k in KINDS)))
    for kind in KINDS:
        if words[kind]:
            print("  %-9s %s" % (kind, ", ".join(
                "%s %d" % (w.decode(), n) for w, n in words[kind].most_common(args.top))))


if __name__ == "__main__":
    main()
