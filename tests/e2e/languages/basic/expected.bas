10 REM PRINT the premium table
20 INPUT "Amount"; amt
30 LET premium = amt * 0.05 ' for next year, then stop
40 IF premium > 100 THEN PRINT "high: for"; premium ELSE PRINT "low"
50 PRINT LEFT$("next", 2); CHR$(34); TAB(5); INT(premium)
60 FOR i = 1 TO 3 : PRINT i; : NEXT i
70 ON ERROR GOTO 90
80 END
90 RESUME NEXT
