      *> Writes 100,000 numbered lines.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. lines.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 WS-N PIC 9(6) VALUE 0.
       PROCEDURE DIVISION.
           PERFORM 100000 TIMES
               ADD 1 TO WS-N
               DISPLAY "line " WS-N
           END-PERFORM
           MOVE 5 TO RETURN-CODE
           GOBACK.
