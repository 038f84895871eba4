unit Shapes;
{ A shape keeps its name; READ and WRITE in this comment stay. }
interface
type
  TShape = class(TObject)
  private
    fname: string;
    procedure setname(const s: string);
  protected
    function Area: Double; virtual; abstract;
  public
    constructor Create(const s: string); overload;
    property name: string read fname write setname;
  end;
function Find(const str: string; pos: Integer): Integer;
implementation
function Find(const str: string; pos: Integer): Integer;
var
  len: LongInt;
begin
  len := Length(str);
  Result := Pos('(*', Copy(str, pos, len));
  if Result > 0 then Inc(Result, pos - 1);
  WriteLn('Found at ', Result)
end;
procedure Clear(p: Pointer); assembler;
asm
  mov dword ptr [eax], 0
end;
end.
{ a block left out: { if x then exit; } WriteLn('not code') }
procedure Quote; begin WriteLn('a lone quote); end;
{$mode delphi}
{ in delphi mode { this closes } WriteLn('code');
procedure Port; assembler; asm OUT DX, AL; INC EAX end;
procedure Jump; assembler; asm { the end } INC CX; jmp @End; @End: end;
if list.concat(s).length > High(t) then Str(n, s) else write := 1;
