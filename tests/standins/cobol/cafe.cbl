      *> A PROGRAM-ID with a letter beyond ASCII, which cobc encodes byte
      *> by byte.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. "café-1".
       PROCEDURE DIVISION.
           DISPLAY "cafe ran"
           GOBACK.
