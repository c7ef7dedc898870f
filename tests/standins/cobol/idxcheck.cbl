      *> Reads back the record idxkeep wrote: 0 when it is there, else 2.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. idxcheck.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT SAVED ASSIGN TO "kept.dat"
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
           MOVE 2 TO RETURN-CODE
           OPEN INPUT SAVED
           IF WS-STATUS = "00"
               MOVE "KEY00001" TO SAVED-KEY
               READ SAVED KEY IS SAVED-KEY
               IF WS-STATUS = "00"
                  AND SAVED-TEXT = "whole at completion"
                   MOVE 0 TO RETURN-CODE
               END-IF
               CLOSE SAVED
           END-IF
           GOBACK.
