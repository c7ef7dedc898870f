      *> Calls a COBOL program that only the search path finds, cancels it,
      *> calls it again and calls its ENTRY.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. callfar.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 X PIC X(8) VALUE "hello".
       PROCEDURE DIVISION.
           CALL "farcallee" USING X
           CALL "farcallee" USING X
           CANCEL "farcallee"
           CALL "farcallee" USING X
           CALL "far-entry" USING X
           MOVE 6 TO RETURN-CODE
           GOBACK.
