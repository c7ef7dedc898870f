      *> A hook program that ends the run before the program runs.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. stophook.
       DATA DIVISION.
       LINKAGE SECTION.
       01 PROGRAM-NAME PIC X(260).
       01 COMMAND-TAIL PIC X(768).
       PROCEDURE DIVISION USING PROGRAM-NAME COMMAND-TAIL.
           DISPLAY "hook stops"
           STOP RUN RETURNING 9.
