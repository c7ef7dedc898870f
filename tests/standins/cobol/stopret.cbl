      *> Ends the run from a program it calls (a nested one), with
      *> STOP RUN RETURNING.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. stopret.
       PROCEDURE DIVISION.
           CALL "stopret-inner"
           DISPLAY "not reached"
           GOBACK.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. stopret-inner.
       PROCEDURE DIVISION.
           DISPLAY "inner stops"
           STOP RUN RETURNING 70000.
       END PROGRAM stopret-inner.
       END PROGRAM stopret.
