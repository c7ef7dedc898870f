      *> Run by rts-run: shows the command line, calls an entry of the
      *> executable, and returns the number of the first word.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. cmdrc.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 WS-LINE     PIC X(80).
       01 WS-FIRST    PIC X(12).
       01 WS-ROUTINES PIC S9(9) COMP-5.
       01 WS-SHOWN    PIC 9.
       PROCEDURE DIVISION.
           MOVE SPACES TO WS-LINE
           ACCEPT WS-LINE FROM COMMAND-LINE
           CALL "W32RTNS" RETURNING WS-ROUTINES
           MOVE WS-ROUTINES TO WS-SHOWN
           DISPLAY "[" FUNCTION TRIM(WS-LINE TRAILING) "] W32RTNS "
               WS-SHOWN
           UNSTRING WS-LINE DELIMITED BY SPACE INTO WS-FIRST
           COMPUTE RETURN-CODE = FUNCTION NUMVAL(WS-FIRST)
           GOBACK.
