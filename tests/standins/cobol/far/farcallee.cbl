      *> A COBOL callee in a directory of its own: found only through the
      *> search path. Counts its calls, so that a CANCEL shows; has an ENTRY.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. farcallee.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 COUNTER PIC 9 VALUE 0.
       LINKAGE SECTION.
       01 X PIC X(8).
       PROCEDURE DIVISION USING X.
           ADD 1 TO COUNTER
           DISPLAY "farcallee " COUNTER " " X
           MOVE COUNTER TO RETURN-CODE
           GOBACK.
       ENTRY "far-entry" USING X.
           DISPLAY "far-entry " X
           MOVE 0 TO RETURN-CODE
           GOBACK.
