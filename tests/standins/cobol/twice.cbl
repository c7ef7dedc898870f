      *> Ends the run twice: STOP RUN, then again from the exit procedure
      *> that the first end runs.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. twice.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 INSTALL-FLAG PIC X COMP-X VALUE 0.
       01 INSTALL-PARAMS.
          05 INSTALL-ADDRESS USAGE PROCEDURE-POINTER.
          05 INSTALL-PRIORITY PIC X COMP-X VALUE 0.
       PROCEDURE DIVISION.
           SET INSTALL-ADDRESS TO ENTRY "twice-exit"
           CALL "CBL_EXIT_PROC" USING INSTALL-FLAG INSTALL-PARAMS
           DISPLAY "stopping with 3"
           STOP RUN RETURNING 3.
       ENTRY "twice-exit".
           DISPLAY "exit procedure stops with 12"
           STOP RUN RETURNING 12.
