begin x:=1; {Begin} end
