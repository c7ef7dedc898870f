      *> A main program that takes the command line's first word through
      *> PROCEDURE DIVISION CHAINING.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. chain.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 X PIC X(8).
       PROCEDURE DIVISION CHAINING X.
           DISPLAY "chained [" X "]"
           GOBACK.
