      *> A PROGRAM-ID with a hyphen, which cobc encodes in its entry name.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. main-prog.
       PROCEDURE DIVISION.
           DISPLAY "main-prog ran"
           MOVE 7 TO RETURN-CODE
           GOBACK.
