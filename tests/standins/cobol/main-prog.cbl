      *> A PROGRAM-ID with a hyphen, which cobc encodes in its entry name;
      *> shows the file it was loaded from.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. main-prog.
       PROCEDURE DIVISION.
           DISPLAY "main-prog ran " FUNCTION MODULE-PATH
           MOVE 7 TO RETURN-CODE
           GOBACK.
