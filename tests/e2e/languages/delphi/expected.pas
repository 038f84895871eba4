unit Shapes;
{$I jedi.inc (the mode comes from here) }
interface
{ a comment with a brace { in it: code follows }
function Area(const s: string): Double; virtual;
implementation
(* old: (* Inc(x) *) begin *)
procedure Quote; begin WriteLn('a lone quote); END;
{$mode objfpc}
{ nested again { if x then exit; } WriteLn('not code') }
end.
