      *> Writes one record to an INDEXED file and leaves it open: only the
      *> end of the run closes it.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. idxwrite.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT SAVED ASSIGN TO "rts-indexed.dat"
               ORGANIZATION IS INDEXED
               ACCESS MODE IS DYNAMIC
               RECORD KEY IS SAVED-KEY
               FILE STATUS IS WS-STATUS.
       DATA DIVISION.
       FILE SECTION.
       FD SAVED.
       01 SAVED-RECORD.
          05 SAVED-KEY  PIC X(8).
          05 SAVED-TEXT PIC X(20).
       WORKING-STORAGE SECTION.
       01 WS-STATUS PIC XX.
       PROCEDURE DIVISION.
           OPEN OUTPUT SAVED
           MOVE "KEY00001" TO SAVED-KEY
           MOVE "survives the end" TO SAVED-TEXT
           WRITE SAVED-RECORD
           MOVE 0 TO RETURN-CODE
           IF WS-STATUS NOT = "00"
               MOVE 1 TO RETURN-CODE
           END-IF
           GOBACK.
