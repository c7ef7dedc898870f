      *> Shows its arguments as libcob hands them to a program: their
      *> count, the first one, and the command line.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. args.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 N PIC 9(4).
       01 A PIC X(8).
       01 L PIC X(40).
       PROCEDURE DIVISION.
           ACCEPT N FROM ARGUMENT-NUMBER
           MOVE SPACES TO A
           ACCEPT A FROM ARGUMENT-VALUE
           ACCEPT L FROM COMMAND-LINE
           DISPLAY "argc=" N " arg1=[" FUNCTION TRIM(A) "] line=["
               FUNCTION TRIM(L) "]"
           GOBACK.
