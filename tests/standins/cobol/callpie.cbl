      *> Calls a program built with cobc -x, which cannot be loaded.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. callpie.
       PROCEDURE DIVISION.
           CALL "pieprog"
           DISPLAY "not reached"
           GOBACK.
