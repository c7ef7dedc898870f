      *> Calls a routine library entry with fewer arguments than it takes.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. waitone.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 X PIC X(8).
       PROCEDURE DIVISION.
           CALL "WAITEXE" USING X
           DISPLAY "not reached"
           GOBACK.
