Unit Shapes;
{$I jedi.inc (the mode comes from here) }
Interface
{ a comment with a brace { in it: code follows }
Function Area(const s: STRING): DOUBLE; Virtual;
Implementation
(* old: (* Inc(x) *) Begin *)
procedure Quote; BEGIN WriteLn('a lone quote); END;
{$mode objfpc}
{ nested again { if x then exit; } WriteLn('not code') }
END.
