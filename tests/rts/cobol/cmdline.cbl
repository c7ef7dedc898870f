      *> Reads the command line, hands it to an entry of the executable,
      *> and returns that entry's result plus one.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. cmdline.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 WS-LINE PIC X(40).
       PROCEDURE DIVISION.
           MOVE SPACES TO WS-LINE
           ACCEPT WS-LINE FROM COMMAND-LINE
           CALL "rts_test_callback" USING WS-LINE
           ADD 1 TO RETURN-CODE
           DISPLAY "cmdline saw " WS-LINE(1:12) WITH NO ADVANCING
           GOBACK.
