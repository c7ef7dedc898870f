      *> Writes one record to an INDEXED file, leaves it open and returns:
      *> only the clean-up at the end of the run closes it.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. idxkeep.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT SAVED ASSIGN TO "kept.dat"
               ORGANIZATION IS INDEXED
               ACCESS MODE IS DYNAMIC
               RECORD KEY IS SAVED-KEY.
       DATA DIVISION.
       FILE SECTION.
       FD SAVED.
       01 SAVED-RECORD.
          05 SAVED-KEY  PIC X(8).
          05 SAVED-TEXT PIC X(20).
       PROCEDURE DIVISION.
           OPEN OUTPUT SAVED
           MOVE "KEY00001" TO SAVED-KEY
           MOVE "whole at completion" TO SAVED-TEXT
           WRITE SAVED-RECORD
           MOVE 4 TO RETURN-CODE
           GOBACK.
