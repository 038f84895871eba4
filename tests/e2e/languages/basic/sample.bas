10 rem print the premium table
20 input "Amount"; amt
30 let premium = amt * 0.05 ' for next year, then stop
40 if premium > 100 then print "high: for"; premium else print "low"
50 print left$("next", 2); chr$(34); tab(5); int(premium)
60 for i = 1 to 3 : print i; : next i
70 on error goto 90
80 end
90 resume next
