PROGRAM Sample;
{ Counts the words of a line. The words in this comment stay AS THEY ARE. }
VAR
  line: STRING;
  count, i: INTEGER;
  inWord: BOOLEAN;
BEGIN
  WRITELN('Type a line:'); // the text in quotes stays too
  READLN(line);
  count := 0;
  inWord := FALSE;
  FOR i := 1 TO LENGTH(line) DO
    IF line[i] <> ' ' THEN
    BEGIN
      IF NOT inWord THEN INC(count);
      inWord := TRUE
    END
    ELSE
      inWord := false;
  (* Report the result. *)
  writeln('Words: ', count)
End.
