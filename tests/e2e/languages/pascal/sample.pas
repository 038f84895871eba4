Unit Shapes;
{ A shape keeps its name; READ and WRITE in this comment stay. }
Interface
Type
  TShape = Class(TObject)
  Private
    fname: String;
    procedure setname(const s: STRING);
  Protected
    Function Area: DOUBLE; Virtual; Abstract;
  Public
    Constructor Create(const s: string); Overload;
    property name: string read fname write setname;
  end;
Function Find(const str: string; pos: integer): Integer;
Implementation
Function Find(const str: string; pos: integer): Integer;
Var
  len: LONGINT;
begin
  len := length(str);
  result := POS('(*', Copy(str, pos, len));
  If result > 0 then Inc(result, pos - 1);
  writeln('Found at ', result)
end;
procedure Clear(p: pointer); Assembler;
asm
  mov dword ptr [eax], 0
end;
end.
{ a block left out: { if x then exit; } WriteLn('not code') }
procedure Quote; begin WriteLn('a lone quote); end;
{$mode delphi}
{ in delphi mode { this closes } writeln('code');
procedure Port; Assembler; ASM OUT DX, AL; INC EAX END;
procedure Jump; Assembler; ASM { the end } INC CX; jmp @End; @End: END;
if list.concat(s).length > High(t) then str(n, s) else write := 1;
