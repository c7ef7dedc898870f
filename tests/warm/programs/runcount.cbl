      *> Shows the state a COBOL program could leave behind in its process:
      *> its storage, an environment variable, an exit procedure, a file
      *> left open; then leaves each of them changed.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. runcount.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT OPTIONAL LEFT-OPEN ASSIGN TO "runcount.out"
               ORGANIZATION LINE SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD LEFT-OPEN.
       01 LEFT-LINE PIC X(20).
       WORKING-STORAGE SECTION.
       01 WS-RUNS  PIC 9(4) VALUE 0.
       01 WS-LEFT  PIC X(30) VALUE SPACES.
       PROCEDURE DIVISION.
           ADD 1 TO WS-RUNS
           ACCEPT WS-LEFT FROM ENVIRONMENT "RUNCOUNT_LEFT"
           DISPLAY "run " WS-RUNS " left [" FUNCTION TRIM(WS-LEFT) "]"
           SET ENVIRONMENT "RUNCOUNT_LEFT" TO "by an earlier run"
           OPEN EXTEND LEFT-OPEN
           MOVE "written" TO LEFT-LINE
           WRITE LEFT-LINE
           MOVE WS-RUNS TO RETURN-CODE
           GOBACK.
