      *> Asks who called it, with how many arguments and from which file,
      *> then runs on past EXIT PROGRAM, which a main program ignores.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. calledby.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 NM PIC X(12).
       01 R PIC S9(9) COMP-5.
       01 K PIC 9(4).
       PROCEDURE DIVISION.
           CALL "C$CALLEDBY" USING NM RETURNING R
           CALL "C$NARG" USING K
           DISPLAY "calledby " R " [" NM "] narg " K
           DISPLAY "path " FUNCTION MODULE-PATH
           EXIT PROGRAM.
           DISPLAY "ran on past EXIT PROGRAM"
           MOVE 5 TO RETURN-CODE
           GOBACK.
