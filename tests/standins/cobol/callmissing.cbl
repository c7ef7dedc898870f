      *> Calls a program that is nowhere: first with ON EXCEPTION, then
      *> without, which ends the run.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. callmissing.
       PROCEDURE DIVISION.
           CALL "no-such-program"
               ON EXCEPTION DISPLAY "not found, as expected"
           END-CALL
           CALL "no-such-program"
           DISPLAY "not reached"
           GOBACK.
