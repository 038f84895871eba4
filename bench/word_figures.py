#!/usr/bin/env python3
"""Shows what a dictionary does to real code: for each listed word, how often it stands in code
text of the given files (outside every comment and string region), how often the conversion
respells it, how those occurrences are spelled before, and what stands next to them.

    bench/word_figures.py --recase build/recase --dict data/recase /usr/share/fpcsrc --ext pas,pp,inc
    bench/word_figures.py --recase build/recase --dict dictionaries/sql/sql --unlisted 40 \\
        /usr/share/postgresql --ext sql

The regions are those the program itself finds: each file is converted twice (in Unix text,
which keeps every byte's place) with the lists all in capitals and all in small letters, and a
token that comes out differently in the two runs is one in code text. The listed spelling of a
key is that of the keyword list when both lists hold it, as in a conversion. With --unlisted N
it also shows the N most frequent words in code text that no list holds, for words to add.

With --judge postgres a lexer of its own, with PostgreSQL's and psql's rules, judges the
conversion: how many respellings fall inside a string, quoted name, comment, dollar string or
psql command line, and how many listed words in code are left as they were. By those rules
comments nest, `E'...'` strings take backslash escapes, `$` continues an identifier, a line's
`\` outside quotes begins a psql command to the line's end, and the dollar string of a function
(after `AS`) or of a `DO` block (after `DO` or `DO LANGUAGE x`), comments between allowed, is
code of its own, lexed by the same rules but psql's.

With --judge fpc (or delphi, for files that the build compiles in Delphi mode) the judge is
Free Pascal's scanner: nested comments by mode, strings to the line's end at the latest, and
assembler blocks as kept text; with --judge f77 (or fortran) gfortran's fixed (or free) source
form, with the options of a gfortran test's dg-options lines. bench/judges.py says their rules.

Columns: `code` occurrences in code text, `respelled` those the conversion changes, `next` and
`previous` the shares of the bytes that stand next to the word, blanks aside (`(`40 is 40 % of
the occurrences followed by `(`; `w` an identifier, `BOL` a line start, `EOL` a line end: a name
is mostly followed by `:`, `=` or `,`, a routine by `(`), then the spellings before with their
counts.
"""

import argparse
import hashlib
import collections
import concurrent.futures
import functools
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import judges  # noqa: E402

TOKEN = re.compile(rb"[0-9A-Za-z_]+")
LETTER = re.compile(rb"[A-Za-z]")
BLANKS = b" \t"
TABLE_ROOM = 991  # entries one list can hold


GUARD = re.compile(rb"([0-9A-Za-z_]+)( (\(|=|#|>[0-9A-Za-z_]+|[+-]after|[+-]before))+")


def list_words(path):
    """The words of the identifier lines and guarded lines of a list, cut to 32 bytes, in list
    order."""
    words = []
    if not os.path.exists(path):
        return words
    with open(path, "rb") as f:
        for line in re.split(rb"\r\n|\r|\n", f.read().split(b"\x1a")[0]):
            if line and re.fullmatch(rb"[0-9A-Za-z_]+", line):
                words.append(line[:32])
            elif GUARD.fullmatch(line) and len(line.split(b" ")[0]) <= 32:
                words.append(line.split(b" ")[0])
    return words


def read_cmt(path):
    """The comment-pair list without its member line: the runs that find code text take every
    occurrence."""
    with open(path, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    return b"".join(line for line in lines if not line.startswith(b" member"))


def compile_lists(recase, folder, name, keys, cmt, transform):
    """Writes `keys` (split over both lists) in the spelling `transform` gives, with the comment
    pairs `cmt`, and compiles them; returns the -P value."""
    base = os.path.join(folder, name)
    half = (len(keys) + 1) // 2
    for ext, part in ((".KEY", keys[:half]), (".ID", keys[half:])):
        with open(base + ext, "wb") as f:
            f.write(b"".join(transform(k) + b"\n" for k in part))
    with open(base + ".CMT", "wb") as f:
        f.write(cmt)
    done = subprocess.run([recase, "-M", "-P" + base], capture_output=True)
    if done.returncode != 2:
        sys.exit("make run for %s failed (%d): %s" % (base, done.returncode, done.stdout))
    return "-P" + base


def convert(recase, option, data):
    done = subprocess.run([recase, option, "-U"], input=data, capture_output=True)
    if done.returncode != 0 or len(done.stdout) != len(data):
        raise RuntimeError("conversion failed (%d)" % done.returncode)
    return done.stdout


def neighbour(data, at, step):
    """The first non-blank byte from `at` on in direction `step`, as a short text: `w` for an
    identifier byte, `BOL` for a line start before, `EOL` for a line end after."""
    while 0 <= at < len(data) and data[at] in BLANKS:
        at += step
    if not 0 <= at < len(data) or data[at] in b"\r\n":
        return "BOL" if step < 0 else "EOL"
    byte = data[at : at + 1]
    return "w" if TOKEN.match(byte) else byte.decode("latin-1")


IDENT_START = re.compile(rb"[A-Za-z_\x80-\xff]")
IDENT = re.compile(rb"[A-Za-z_\x80-\xff][A-Za-z0-9_$\x80-\xff]*")
DOLLAR = re.compile(rb"\$([A-Za-z_\x80-\xff][A-Za-z0-9_\x80-\xff]*)?\$")
NUMBER = re.compile(rb"[0-9][0-9A-Za-z_.]*")


def postgres_regions(data):
    """One flag per byte of `data`: 1 inside a string, quoted name, comment, dollar string or
    psql command line (their quotes and markers too), 0 in code, by PostgreSQL's and psql's
    lexical rules; the dollar string that holds a function's or a DO block's code is code."""
    flags = bytearray(len(data))

    def mark(start, end):
        flags[start:end] = b"\x01" * (end - start)

    def line_end(i, end):
        j = data.find(b"\n", i, end)
        return end if j < 0 else j

    def quoted(i, end, quote, escapes):
        """The end of the quoted text that opens at i (its quote), doubled quotes inside."""
        i += 1
        while i < end:
            c = data[i : i + 1]
            if escapes and c == b"\\":
                i += 2
            elif c == quote:
                if data[i + 1 : i + 2] == quote:
                    i += 2
                else:
                    return i + 1
            else:
                i += 1
        return end

    def lex(i, end, psql):
        words = []  # the last identifiers and other tokens, comments left out
        while i < end:
            c = data[i : i + 1]
            if c in b" \t\r\n\f\v":
                i += 1
            elif psql and c == b"\\":
                j = line_end(i, end)
                mark(i, j)
                i = j
            elif data.startswith(b"--", i):
                j = line_end(i, end)
                mark(i, j)
                i = j
            elif data.startswith(b"/*", i):
                depth, j = 1, i + 2
                while j < end and depth:
                    if data.startswith(b"*/", j):
                        depth, j = depth - 1, j + 2
                    elif data.startswith(b"/*", j):
                        depth, j = depth + 1, j + 2
                    else:
                        j += 1
                mark(i, min(j, end))
                i = min(j, end)
            elif c == b"'":
                j = quoted(i, end, b"'", False)
                mark(i, j)
                i = j
                words.append(b"'")
            elif c == b'"':
                j = quoted(i, end, b'"', False)
                mark(i, j)
                i = j
                words.append(b'"')
            elif c == b"$" and DOLLAR.match(data, i, end):
                opening = DOLLAR.match(data, i, end).group()
                close = data.find(opening, i + len(opening), end)
                close = end if close < 0 else close
                body = words[-1:] in ([b"AS"], [b"DO"]) or (
                    len(words) >= 3 and words[-3:-1] == [b"DO", b"LANGUAGE"])
                if body:
                    mark(i, i + len(opening))
                    lex(i + len(opening), close, False)
                    mark(close, min(close + len(opening), end))
                else:
                    mark(i, min(close + len(opening), end))
                i = min(close + len(opening), end)
                words.append(b"$")
            elif IDENT_START.match(c):
                word = IDENT.match(data, i, end).group()
                j = i + len(word)
                prefix = word.upper()
                if data[j : j + 1] == b"'" and prefix in (b"E", b"B", b"X", b"N"):
                    k = quoted(j, end, b"'", prefix == b"E")
                    mark(i, k)
                    i = k
                    words.append(b"'")
                elif prefix == b"U" and data[j : j + 2] in (b"&'", b'&"'):
                    k = quoted(j + 1, end, data[j + 1 : j + 2], False)
                    mark(i, k)
                    i = k
                    words.append(b"'")
                else:
                    i = j
                    words.append(prefix)
            elif c.isdigit():
                i += len(NUMBER.match(data, i, end).group())
                words.append(b"0")
            else:
                i += 1
                words.append(c)
            del words[:-3]

    lex(0, len(data), True)
    return flags


class Figures:
    def __init__(self):
        self.code = collections.Counter()
        self.spellings = collections.defaultdict(collections.Counter)
        self.before = collections.defaultdict(collections.Counter)
        self.after = collections.defaultdict(collections.Counter)
        self.respelled = collections.Counter()
        self.changed_lines = 0
        self.after_member = 0  # respelled right after one "." or "%"
        self.examples = collections.defaultdict(list)
        # By the judge: respelled inside its regions, listed words in its code and those of them
        # the conversion leaves unlike their listed spelling.
        self.judged_in_regions = 0
        self.judged_code = 0
        self.judged_missed = 0
        self.judged_as_region = 0  # of the missed: taken by the program for region text
        self.judged_past = 0  # respelled in columns that the compiler does not read
        self.judged_in_kept = 0  # of those in regions: in kept code text (assembler blocks)
        self.judged_examples = []
        self.judged_missed_examples = []  # of those taken for region text
        self.judged_files = collections.Counter()  # respelled in regions and missed, by file

    def add(self, other):
        self.code.update(other.code)
        self.respelled.update(other.respelled)
        for name in ("spellings", "before", "after"):
            for key, counter in getattr(other, name).items():
                getattr(self, name)[key].update(counter)
        for key, lines in other.examples.items():
            self.examples[key].extend(lines)
        self.changed_lines += other.changed_lines
        self.after_member += other.after_member
        self.judged_in_regions += other.judged_in_regions
        self.judged_code += other.judged_code
        self.judged_missed += other.judged_missed
        self.judged_as_region += other.judged_as_region
        self.judged_past += other.judged_past
        self.judged_in_kept += other.judged_in_kept
        self.judged_examples.extend(other.judged_examples)
        self.judged_missed_examples.extend(other.judged_missed_examples)
        self.judged_files.update(other.judged_files)


JUDGES = {
    "postgres": lambda data, path: postgres_regions(data),
    "fpc": judges.pascal_regions,
    "delphi": functools.partial(judges.pascal_regions, nested=False),
    "f77": functools.partial(judges.fortran_regions, fixed=True),
    "fortran": functools.partial(judges.fortran_regions, fixed=False),
}
JUDGED_REGIONS = {
    "postgres": ("PostgreSQL's and psql's rules",
                 "strings, quoted names, comments, dollar strings and psql command lines"),
    "fpc": ("Free Pascal's rules (mode fpc until a directive)",
            "comments, strings and assembler blocks"),
    "delphi": ("Free Pascal's rules (mode delphi until a directive)",
               "comments, strings and assembler blocks"),
    "f77": ("gfortran's fixed-form rules", "comments, strings and Hollerith text"),
    "fortran": ("gfortran's free-form rules", "comments, strings and Hollerith text"),
}
JUDGED_KEPT = {
    "fpc": "assembler blocks, comments in them aside",
    "delphi": "assembler blocks, comments in them aside",
}


def example(path, data, start, end):
    line_start = data.rfind(b"\n", 0, start) + 1
    line_end = data.find(b"\n", end)
    line = data[line_start : line_end if line_end >= 0 else len(data)]
    return "%s:%d: %s" % (path, data.count(b"\n", 0, start) + 1,
                          line.strip().decode("latin-1")[:100])


def judge(figures, path, data, real, up, low, spelling, regions):
    """The judge's figures of one file converted to `real`, and to `up` and `low` with the
    lists in capitals and in small letters; `regions` gives the judge's flags."""
    flags = regions(data, path=path)
    for match in TOKEN.finditer(data):
        start, end = match.span()
        word = match.group()
        if not LETTER.search(word):
            continue
        kinds = flags[start:end]
        if judges.REGION in kinds or judges.KEPT in kinds:
            if real[start:end] != word:
                figures.judged_in_regions += 1
                if judges.REGION not in kinds:
                    figures.judged_in_kept += 1
                figures.judged_files[path] += 1
                if len(figures.judged_examples) < 3:
                    figures.judged_examples.append(example(path, data, start, end))
        elif judges.PAST in kinds:
            if real[start:end] != word:
                figures.judged_past += 1
        elif judges.NUMBER in kinds:
            continue
        elif word.upper() in spelling:
            figures.judged_code += 1
            if real[start:end] != spelling[word.upper()]:
                figures.judged_missed += 1
                if up[start:end] == low[start:end]:
                    figures.judged_as_region += 1
                    figures.judged_files[path] += 1
                    if len(figures.judged_missed_examples) < 3:
                        figures.judged_missed_examples.append(example(path, data, start, end))


def measure_file(path, recase, upper_option, lower_option, spelling, example_keys,
                 real_option=None, judged=None):
    """Figures of one file; `spelling` maps keys to the listed spelling (None: unlisted). With
    `real_option`, a token counts as respelled where the conversion with it changes it (guards
    and all); else where its listed spelling differs. `judged`: the judge's name, for its
    figures."""
    figures = Figures()
    with open(path, "rb") as f:
        data = f.read()
    if not data:
        return figures, None
    try:
        up = convert(recase, upper_option, data)
        low = convert(recase, lower_option, data)
        real = convert(recase, real_option, data) if real_option else None
    except RuntimeError as error:
        return figures, "%s: %s" % (path, error)
    lines = set()
    for match in TOKEN.finditer(data):
        start, end = match.span()
        if up[start:end] == low[start:end] or not LETTER.search(match.group()):
            continue  # in a region, or not a listed word
        key = match.group().upper()
        figures.code[key] += 1
        figures.spellings[key][match.group()] += 1
        figures.before[key][neighbour(data, start - 1, -1)] += 1
        figures.after[key][neighbour(data, end, 1)] += 1
        wanted = spelling.get(key)
        if real is not None:
            changed = real[start:end] != match.group()
        else:
            changed = wanted is not None and wanted != match.group()
        if changed:
            figures.respelled[key] += 1
            if start > 0 and data[start - 1 : start] in (b".", b"%") and \
                    data[start - 2 : start - 1] != data[start - 1 : start]:
                figures.after_member += 1
            lines.add(data.count(b"\n", 0, start))
        if key in example_keys and len(figures.examples[key]) < 3:
            line_start = data.rfind(b"\n", 0, start) + 1
            line_end = data.find(b"\n", end)
            line = data[line_start : line_end if line_end >= 0 else len(data)]
            figures.examples[key].append(
                "%s: %s" % (path, line.strip().decode("latin-1")[:100]))
    figures.changed_lines = len(lines)
    if judged:
        judge(figures, path, data, real, up, low, spelling, JUDGES[judged])
    return figures, None


def measure(paths, recase, upper_option, lower_option, spelling, example_keys, jobs,
            real_option=None, judged=None, includes=()):
    total = Figures()
    # A judge's lexing is Python's own work, which threads would take in turns.
    if judged:
        pool = concurrent.futures.ProcessPoolExecutor(
            jobs, initializer=judges.use_includes if includes else None, initargs=includes)
    else:
        pool = concurrent.futures.ThreadPoolExecutor(jobs)
    with pool:
        for figures, error in pool.map(
            functools.partial(measure_file, recase=recase, upper_option=upper_option,
                              lower_option=lower_option, spelling=spelling,
                              example_keys=example_keys, real_option=real_option,
                              judged=judged),
            paths, chunksize=1 if not judged else 16,
        ):
            if error:
                print("skipped " + error, file=sys.stderr)
            total.add(figures)
    return total


def share(part, whole):
    return "%3d%%" % round(100 * part / whole) if whole else "   -"


def shares(counter, whole, count):
    return " ".join("%s%d" % (what, round(100 * n / whole))
                    for what, n in counter.most_common(count))


def print_rows(figures, keys, spelling, limit_spellings=4):
    print("%-20s %8s %10s  %-22s %-14s %s" %
          ("word", "code", "respelled", "next %", "previous %", "spellings before"))
    for key in keys:
        n = figures.code[key]
        spelled = ", ".join("%s %d" % (s.decode(), c)
                            for s, c in figures.spellings[key].most_common(limit_spellings))
        more = len(figures.spellings[key]) - limit_spellings
        if more > 0:
            spelled += ", +%d more" % more
        wanted = spelling.get(key)
        print("%-20s %8d %10s  %-22s %-14s %s" % (
            (wanted or key).decode(), n,
            "-" if wanted is None else "%d %s" % (figures.respelled[key],
                                                  share(figures.respelled[key], n).strip()),
            shares(figures.after[key], n, 4), shares(figures.before[key], n, 2), spelled))
        for line in figures.examples.get(key, [])[:8]:
            print("    " + line)


def collect_paths(arguments, extensions):
    paths = []
    for argument in arguments:
        if os.path.isdir(argument):
            for folder, _, names in os.walk(argument):
                for name in names:
                    if not extensions or os.path.splitext(name)[1][1:] in extensions:
                        paths.append(os.path.join(folder, name))
        else:
            paths.append(argument)
    paths = sorted(p for p in paths if os.path.isfile(p) and not os.path.islink(p))
    unique, seen = [], set()
    for path in paths:  # a file that another one repeats byte for byte counts once
        with open(path, "rb") as f:
            digest = hashlib.sha256(f.read()).digest()
        if digest not in seen:
            seen.add(digest)
            unique.append(path)
    return unique, len(paths) - len(unique)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--recase", required=True, help="the built program")
    parser.add_argument("--dict", required=True,
                        help="base of the lists: BASE.KEY, BASE.ID, BASE.CMT")
    parser.add_argument("--ext", default="", help="file endings to take from folders, a,b,c")
    parser.add_argument("--unlisted", type=int, default=0, metavar="N",
                        help="also show the N most frequent unlisted words in code text")
    parser.add_argument("--examples", default="", metavar="W,W",
                        help="show up to 3 lines with each of these words per file")
    parser.add_argument("--judge", choices=list(JUDGES),
                        help="also judge the regions by a language's rules: PostgreSQL's and "
                        "psql's, Free Pascal's (mode fpc or delphi at the start), gfortran's "
                        "(fixed form or free)")
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("paths", nargs="+", help="files and folders of the corpus")
    args = parser.parse_args()

    recase = os.path.abspath(args.recase)
    extensions = {e for e in args.ext.split(",") if e}
    paths, repeated = collect_paths(args.paths, extensions)
    if not paths:
        sys.exit("no files")
    spelling = {}
    for word in list_words(args.dict + ".KEY") + list_words(args.dict + ".ID"):
        spelling.setdefault(word.upper(), word)
    keys = list(spelling)
    cmt = read_cmt(args.dict + ".CMT")
    example_keys = {w.encode().upper() for w in args.examples.split(",") if w}

    with tempfile.TemporaryDirectory() as folder:
        # A copy of its own, away from any recase.CFG, that a rebuild cannot swap during a run.
        recase = shutil.copy2(recase, os.path.join(folder, "recase"))
        upper_option = compile_lists(recase, folder, "up", keys, cmt, bytes.upper)
        lower_option = compile_lists(recase, folder, "low", keys, cmt, bytes.lower)
        # The lists as they are, guards and all, compiled away from them.
        real_base = os.path.join(folder, "real")
        for ext in (".KEY", ".ID", ".CMT"):
            if os.path.exists(args.dict + ext):
                shutil.copy(args.dict + ext, real_base + ext)
        if subprocess.run([recase, "-M", "-P" + real_base], capture_output=True).returncode != 2:
            sys.exit("make run for %s failed" % args.dict)
        includes = ()
        if args.judge in ("fpc", "delphi"):
            # Which mode each file that others include starts in: that of most of the places
            # that include it, read in their own mode.
            roots = [p for p in args.paths if os.path.isdir(p)]
            counts = collections.defaultdict(collections.Counter)
            with concurrent.futures.ProcessPoolExecutor(
                    args.jobs, initializer=judges.use_includes, initargs=(roots, {})) as pool:
                for points in pool.map(functools.partial(
                        judges.include_points, nested=args.judge == "fpc"), paths, chunksize=16):
                    for target, nested in points:
                        counts[target][nested] += 1
            starts = {path: c.most_common(1)[0][0] for path, c in counts.items()}
            includes = (roots, starts)
        figures = measure(paths, recase, upper_option, lower_option, spelling, example_keys,
                          args.jobs, "-P" + real_base, args.judge, includes)
        size = sum(os.path.getsize(p) for p in paths)
        occurrences = sum(figures.code.values())
        respelled = sum(figures.respelled.values())
        print("corpus: %d files (%d repeats left out), %.1f MB; listed words in code text: %d, "
              "respelled: %d (%s); lines changed: %d; respelled right after one . or %%: %d" % (
                  len(paths), repeated, size / 1e6, occurrences, respelled,
                  share(respelled, occurrences).strip(), figures.changed_lines,
                  figures.after_member))
        if args.judge:
            rules, regions = JUDGED_REGIONS[args.judge]
            past = ", in columns past the line's last: %d" % figures.judged_past \
                if args.judge in ("f77", "fortran") else ""
            if args.judge in JUDGED_KEPT:
                past = " (of them in %s: %d)" % (JUDGED_KEPT[args.judge], figures.judged_in_kept)
            print("by %s: respelled inside %s: %d%s; listed words in code: %d, left unlike "
                  "their listed spelling: %d (guards aside: in what the program takes for a "
                  "region: %d)" % (
                      rules, regions, figures.judged_in_regions, past, figures.judged_code,
                      figures.judged_missed, figures.judged_as_region))
            if includes:
                print("  files that others include: %d, starting without nested comments: %d, "
                      "included in both modes: %d" % (
                          len(counts), sum(not n for n in starts.values()),
                          sum(len(c) > 1 for c in counts.values())))
            for line in figures.judged_examples[:8]:
                print("    " + line)
            if figures.judged_as_region:
                print("  left in what the program takes for a region:")
                for line in figures.judged_missed_examples[:8]:
                    print("    " + line)
            if figures.judged_files:
                print("  files with the most of both:")
                for path, count in figures.judged_files.most_common(10):
                    print("    %6d %s" % (count, path))
        print_rows(figures,
                   sorted(keys, key=lambda k: (-figures.respelled[k], -figures.code[k], k)),
                   spelling)

        if args.unlisted > 0:
            counts = collections.Counter()
            for path in paths:
                with open(path, "rb") as f:
                    for token in TOKEN.findall(f.read()):
                        if not token[:1].isdigit() and LETTER.search(token):  # no number
                            counts[token.upper()] += 1
            candidates = [k for k, _ in counts.most_common() if k not in spelling]
            candidates = candidates[: 2 * TABLE_ROOM]
            upper_option = compile_lists(recase, folder, "upx", candidates, cmt, bytes.upper)
            lower_option = compile_lists(recase, folder, "lowx", candidates, cmt, bytes.lower)
            unlisted = measure(paths, recase, upper_option, lower_option, {}, example_keys,
                               args.jobs)
            print()
            print("unlisted words most frequent in code text:")
            print_rows(unlisted, [k for k, _ in unlisted.code.most_common(args.unlisted)], {})


if __name__ == "__main__":
    main()
