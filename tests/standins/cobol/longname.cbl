      *> A PROGRAM-ID of 31 characters with hyphens, as long as cobc takes.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. long-program-id-with-hyphens-31.
       PROCEDURE DIVISION.
           DISPLAY "long name ran"
           MOVE 31 TO RETURN-CODE
           GOBACK.
