      *> Opens a file that does not exist without a FILE STATUS: libcob
      *> reports the error and ends the run.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. rterror.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT MISSING ASSIGN TO "no-such-file.dat"
               ORGANIZATION IS SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD MISSING.
       01 MISSING-RECORD PIC X(8).
       PROCEDURE DIVISION.
           OPEN INPUT MISSING
           DISPLAY "not reached"
           GOBACK.
