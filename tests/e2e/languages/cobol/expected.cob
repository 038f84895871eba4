       *> greet a few times, then stop run
       IDENTIFICATION DIVISION.
       PROGRAM-ID. hello.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 greeting PIC x(24) VALUE "Hello, display world".
       01 shown    PIC 9(3) VALUE ZERO.
       01 ws-STATUS PIC xx VALUE SPACES.
       PROCEDURE DIVISION.
           PERFORM VARYING shown FROM 1 BY 1 UNTIL shown > 3
               DISPLAY greeting ' perform ' shown *> not end-perform
           END-PERFORM
           MOVE FUNCTION UPPER-CASE(greeting) TO greeting
           DISPLAY FUNCTION CURRENT-DATE
           STOP RUN.
