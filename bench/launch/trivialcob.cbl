      *> The trivial COBOL program of the launch benchmark.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. trivialcob.
       PROCEDURE DIVISION.
           MOVE 0 TO RETURN-CODE
           GOBACK.
