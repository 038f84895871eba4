       *> greet a few times, then stop run
       identification division.
       program-id. hello.
       data division.
       working-storage section.
       01 greeting pic x(24) value "Hello, display world".
       01 shown    pic 9(3) value zero.
       01 ws-status pic xx value spaces.
       procedure division.
           perform varying shown from 1 by 1 until shown > 3
               display greeting ' perform ' shown *> not end-perform
           end-perform
           move function upper-case(greeting) to greeting
           display function current-date
           stop run.
