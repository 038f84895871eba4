"""Lexers of their own, with a language's own rules and not the program's, that judge what a
conversion did: each gives one flag per byte of a file, REGION inside a comment, string or
other text that a conversion must keep (its markers too), CODE in code, NUMBER in code that
holds no word (a hexadecimal number), PAST in columns that the compiler does not read, KEPT in
code text that must not change either (an assembler block's).

- `fpc`: Free Pascal's scanner. `{ }` and `(* *)` comments nest in the fpc and objfpc modes
  and not in the others (delphi, delphiunicode, tp, macpas, iso, extendedpascal); the mode is
  the compiler's default, fpc, until a `{$mode ...}` directive (or `(*$mode ...*)`, or
  `{$modeswitch nestedcomments}` with `+` or `-`) changes it, applied where it stands, in
  skipped conditional code too. An include directive (`{$I name}`, `{$include name}`) reads
  the file it names (found by its name in the trees of the run, in the folder nearest to the
  including file's, `.inc`, `.pp` or `.pas` added to a name without an ending) and takes on
  the mode that file ends in; a file that other files include starts in the mode where most of
  them include it (read in their own start mode). A `{` does not count inside `(* *)` nor `(*` inside `{ }`; inside
  `(* *)`, `(*)` closes a level as `*)` does, and at the opening it closes nothing, as the
  compiler reads them. `//` runs to the line's end, a `'` string to its closing quote or the
  line's end at the latest. The text between `asm` and the `end` that closes it, as Free
  Pascal's assembler readers find it (not inside a comment, a `'` or `"` string or a label
  `@end`), is KEPT; `asm` and that `end` are code.
- `delphi`: the same with the mode delphi until a directive says otherwise, as for files that
  the build compiles with `-Mdelphi`.
- `f77`: gfortran's fixed source form. A line with `C`, `c`, `*` or `!` in column 1, or `!`
  in columns 1 to 5 after blanks, is a comment line, and so is a blank line; one with `D` or
  `d` in column 1 with the test's `-fd-lines-as-comments` or `-fdec`; one with `#` in column 1
  is a preprocessor line. Columns 1 to 5 are the label, a character but blank or `0` in column 6
  marks a continuation line (a tab in columns 1 to 6 ends them, a digit after it marks a
  continuation); the statement is read to column 72 (or the test's `-ffixed-line-length-N`,
  `none` or `0` for no end), the rest is PAST. `!` outside a string begins a comment; a `'` or
  `"` string (doubled quotes inside, backslash escapes with `-fbackslash`) open at the end of a
  line goes on at column 7 of the next continuation line; `nH` after `(`, `,`, `/`, `=` or `*`
  takes the n characters after it as Hollerith text. A test whose options say
  `-ffree-form` is read in free form.
- `fortran`: gfortran's free source form: `!` comments, `#` lines, and strings that go on after
  a line that ends with `&` (from after the next line's first `&` if it begins with one);
  `-ffixed-form` in a test's options reads it in fixed form.

The options of a gfortran test are those of its `{ dg-options "..." }` and `{
dg-additional-options "..." }` lines.
"""

import os
import re

CODE, REGION, NUMBER, PAST, KEPT = 0, 1, 2, 3, 4

# Free Pascal

PASCAL_CODE = re.compile(rb"\{|\(\*|//|'|\$[0-9A-Fa-f]+|(?<![0-9A-Za-z_&])asm(?![0-9A-Za-z_])",
                         re.IGNORECASE)
PASCAL_STRING = re.compile(rb"'(?:[^'\r\n]|'')*'?")
ASM_STRING = {
    b"'": re.compile(rb"'(?:[^'\\\r\n]|\\[^\r\n]|'')*'?"),
    b'"': re.compile(rb'"(?:[^"\\\r\n]|\\[^\r\n]|"")*"?'),
}
ASM_TOKEN = re.compile(rb"\{|\(\*|//|'|\"|@[@0-9A-Za-z_$&?]*|[0-9][0-9A-Za-z_]*|"
                       rb"[%$.]?[A-Za-z_][0-9A-Za-z_]*")
BRACES = re.compile(rb"[{}]")
OLD_STYLE = re.compile(rb"\(\*(\))?|\*\)")
LINE_END = re.compile(rb"[\r\n]")
MODE = re.compile(rb"(?:\{|\(\*)\$mode\s+([A-Za-z]+)", re.IGNORECASE)
NESTED_SWITCH = re.compile(rb"(?:\{|\(\*)\$modeswitch\s+nestedcomments\s*([+-]?)",
                           re.IGNORECASE)
NESTING_MODES = {b"FPC": True, b"OBJFPC": True, b"DEFAULT": True, b"DELPHI": False,
                 b"DELPHIUNICODE": False, b"TP": False, b"MACPAS": False, b"ISO": False,
                 b"EXTENDEDPASCAL": False, b"GPC": False}


INCLUDE = re.compile(rb"(?:\{|\(\*)\$(?:i|include)\s+'?([^}'%+\-\s*][^}'*]*?)'?\s*(?:\}|\*\))",
                     re.IGNORECASE)


class Includes:
    """The files of the trees given, by name in small letters, to find an include file: the
    one of that name (with `.inc`, `.pp` or `.pas` added when it has no ending) whose folder
    shares the longest start with the including file's folder."""

    def __init__(self, roots, starts):
        self.by_name = {}
        for root in roots:
            for folder, _, names in os.walk(root):
                for name in names:
                    self.by_name.setdefault(name.lower(), []).append(os.path.join(folder, name))
        self.starts = starts  # path: whether the files that include it nest where they do
        self.ends = {}  # (path, nested at its start): nested at its end

    def find(self, name, including):
        name = os.path.basename(name.decode("latin-1").strip().replace("\\", "/")).lower()
        names = [name] if "." in name else [name, name + ".inc", name + ".pp", name + ".pas"]
        folder = os.path.dirname(including)
        for candidate in names:
            paths = self.by_name.get(candidate)
            if paths:
                return max(paths, key=lambda p: len(os.path.commonpath([folder, p])))
        return None

    def end_of(self, path, nested, depth):
        key = (path, nested)
        if key not in self.ends:
            self.ends[key] = nested  # while it is read: an include cycle changes nothing
            with open(path, "rb") as f:
                data = f.read()
            end = []
            pascal_regions(data, nested, path, end=end, depth=depth + 1)
            self.ends[key] = end[0]
        return self.ends[key]


INCLUDES = None  # the Includes of the run, in each process


def use_includes(roots, starts):
    global INCLUDES
    INCLUDES = Includes(roots, starts)


def include_points(path, nested):
    """The include files that `path` reads, each with whether comments nest where it stands."""
    with open(path, "rb") as f:
        data = f.read()
    points = []
    pascal_regions(data, nested, path, points=points, starts=False)
    return points


def pascal_regions(data, nested=True, path=None, points=None, end=None, depth=0, starts=True):
    """The flags of Free Pascal source `data`; `nested`: whether the mode it starts in (the
    build's) nests comments. With `path` and use_includes, a file that other files include
    starts in the mode of the most of its inclusions, and an include directive takes on the
    mode in which the file it reads ends (files read to a depth of 16). `points` gets the
    include files read with the mode where each stands, `end` the mode at the end."""
    n = len(data)
    flags = bytearray(n)
    if INCLUDES and path and starts and path in INCLUDES.starts:
        nested = INCLUDES.starts[path]
    state = {"nested": nested}

    def mark(start, end, flag=REGION):
        flags[start:end] = bytes((flag,)) * (end - start)

    def line_end(i):
        m = LINE_END.search(data, i)
        return m.start() if m else n

    def directive(i):
        if data[i + 1 : i + 2] != b"$" and data[i + 2 : i + 3] != b"$":
            return
        m = MODE.match(data, i)
        if m and m.group(1).upper() in NESTING_MODES:
            state["nested"] = NESTING_MODES[m.group(1).upper()]
            return
        m = NESTED_SWITCH.match(data, i)
        if m:
            state["nested"] = m.group(1) != b"-"
            return
        m = INCLUDE.match(data, i)
        if m and INCLUDES and path and depth < 16:
            target = INCLUDES.find(m.group(1), path)
            if target:
                if points is not None:
                    points.append((target, state["nested"]))
                state["nested"] = INCLUDES.end_of(target, state["nested"], depth)

    def brace(i):
        """The end of the `{ }` comment that opens at i."""
        directive(i)
        if not state["nested"]:
            j = data.find(b"}", i + 1)
            return n if j < 0 else j + 1
        depth, j = 1, i + 1
        while depth:
            m = BRACES.search(data, j)
            if not m:
                return n
            depth += 1 if m.group() == b"{" else -1
            j = m.end()
        return j

    def old_style(i):
        """The end of the `(* *)` comment that opens at i."""
        directive(i)
        depth, j = 1, i + 2
        while depth:
            m = OLD_STYLE.search(data, j)
            if not m:
                return n
            closing = m.group(1) is not None or m.group() == b"*)"
            if state["nested"]:
                depth += -1 if closing else 1
            else:
                depth = 0 if closing else 1
            j = m.end()
        return j

    def asm_body(i):
        """Marks the assembler block whose text begins at i; returns the end of the `end`
        that closes it."""
        while True:
            m = ASM_TOKEN.search(data, i)
            if not m:
                mark(i, n, KEPT)
                return n
            g = m.group()
            mark(i, m.start(), KEPT)
            if g == b"{":
                i = brace(m.start())
            elif g == b"(*":
                i = old_style(m.start())
            elif g == b"//":
                i = line_end(m.start())
            elif g in ASM_STRING:
                i = ASM_STRING[g].match(data, m.start()).end()
            elif g.upper() == b"END":
                return m.end()
            else:
                i = m.end()
                mark(m.start(), i, KEPT)
                continue
            mark(m.start(), i)

    i = 0
    while True:
        m = PASCAL_CODE.search(data, i)
        if not m:
            break
        start, g = m.start(), m.group()
        if g == b"{":
            i = brace(start)
            mark(start, i)
        elif g == b"(*":
            i = old_style(start)
            mark(start, i)
        elif g == b"//":
            i = line_end(start)
            mark(start, i)
        elif g == b"'":
            i = PASCAL_STRING.match(data, start).end()
            mark(start, i)
        elif g[:1] == b"$":
            i = m.end()
            mark(start, i, NUMBER)
        else:
            i = asm_body(m.end())
    if end is not None:
        end.append(state["nested"])
    return flags


# Fortran

OPTIONS = re.compile(rb"\{\s*dg-(?:additional-)?options\s+\"([^\"]*)\"")
LINE_LENGTH = re.compile(rb"-ffixed-line-length-(none|[0-9]+)")
FORTRAN_TOKEN = re.compile(rb"!|'|\"|(?<=[(,/=*])\s*([0-9]+)[Hh]|[A-Za-z_][0-9A-Za-z_]*")


def gfortran_options(data):
    return b" ".join(OPTIONS.findall(data)).split()


def fortran_regions(data, fixed, path=None):
    """The flags of Fortran source `data`, in fixed source form or free, unless a test's
    options say otherwise."""
    options = gfortran_options(data)
    if b"-ffree-form" in options:
        fixed = False
    if b"-ffixed-form" in options:
        fixed = True
    backslash = b"-fbackslash" in options
    d_comments = b"-fd-lines-as-comments" in options or b"-fdec" in options
    limit = 72 if fixed else 0
    for option in options:
        m = LINE_LENGTH.fullmatch(option)
        if m:
            limit = 0 if m.group(1) in (b"none", b"0") else int(m.group(1))
    n = len(data)
    flags = bytearray(n)

    def mark(start, end, flag=REGION):
        if end > start:
            flags[start:end] = bytes((flag,)) * (end - start)

    def string_end(i, end, quote):
        """Where a string's text that goes on at i (after its opening quote) ends, before
        `end`, and whether its closing quote ends it."""
        while i < end:
            c = data[i : i + 1]
            if backslash and c == b"\\":
                i += 2
            elif c == quote:
                if i + 1 < end and data[i + 1 : i + 2] == quote:
                    i += 2
                else:
                    return i + 1, True
            else:
                i += 1
        return end, False

    def lex(start, end, quote):
        """Marks the statement text data[start:end], a string with `quote` open at its start
        (or None); returns the quote of a string left open at its end."""
        i = start
        if quote:
            i, closed = string_end(i, end, quote)
            mark(start, i)
            if not closed:
                return quote
        while i < end:
            m = FORTRAN_TOKEN.search(data, i, end)
            if not m:
                break
            g = m.group()
            if g == b"!":
                mark(m.start(), end)
                return None
            if g in (b"'", b'"'):
                i, closed = string_end(m.start() + 1, end, g)
                mark(m.start(), i)
                if not closed:
                    return g
            elif m.group(1) is not None:
                i = min(m.end() + int(m.group(1)), end)
                mark(m.start(1), i)
            else:
                i = m.end()
        return None

    quote = None
    pos = 0
    while pos < n:
        nl = data.find(b"\n", pos)
        line_stop = n if nl < 0 else nl
        text_stop = line_stop - 1 if line_stop > pos and data[line_stop - 1] == 13 else line_stop
        line = data[pos:text_stop]
        following = n if nl < 0 else nl + 1
        first = line[:1]
        if first == b"#":
            mark(pos, text_stop)
        elif fixed:
            quote = fixed_line(pos, line, text_stop, quote, first, limit, d_comments, mark, lex)
        else:
            quote = free_line(pos, line, text_stop, quote, mark, lex)
        pos = following
    return flags


def fixed_line(pos, line, text_stop, quote, first, limit, d_comments, mark, lex):
    """Marks one line of fixed source form; returns the quote of a string left open."""
    label = line[:6]
    tab = label.find(b"\t")
    head = label[:tab] if tab >= 0 else line[:5]
    if (first and first in b"Cc*!") or (d_comments and first in (b"D", b"d")) or \
            not line.strip() or head.strip()[:1] == b"!":
        mark(pos, text_stop)
        return quote
    if tab >= 0:
        start = tab + 1
        continued = line[start : start + 1] != b"" and line[start : start + 1] in b"123456789"
        if continued:
            start += 1
        column7 = tab + 1
    else:
        start = 6
        continued = len(line) > 5 and line[5:6] not in b" 0"
        column7 = 6
    stop = len(line) if not limit else min(len(line), column7 + limit - 6)
    mark(pos + stop, text_stop, PAST)
    if not continued:
        quote = None
    return lex(pos + min(start, len(line)), pos + stop, quote)


def free_line(pos, line, text_stop, quote, mark, lex):
    """Marks one line of free source form; returns the quote of a string that goes on."""
    start = 0
    stripped = line.lstrip(b" \t")
    if quote is not None and stripped[:1] == b"&":
        start = len(line) - len(stripped) + 1
        mark(pos, pos + start)
    elif quote is None and stripped[:1] == b"!":
        mark(pos, text_stop)
        return None
    open_quote = lex(pos + start, text_stop, quote)
    if open_quote is not None and line.rstrip(b" \t")[-1:] == b"&":
        return open_quote
    return None
