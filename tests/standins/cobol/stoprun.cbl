      *> Ends the run with STOP RUN after setting a return code that does
      *> not fit an exit status.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. stoprun.
       PROCEDURE DIVISION.
           MOVE 300 TO RETURN-CODE
           STOP RUN.
