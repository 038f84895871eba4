BEGIN x:=1; {Begin} End
