      *> hello: shows the command line it was given and returns the
      *> number of words on it, so that a launch shows both ends.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. hello.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 command-line-text PIC X(768).
       01 word-count        PIC 9(4) COMP VALUE 0.
       01 position-in-text  PIC 9(4) COMP.
       01 in-word           PIC X VALUE "n".
       PROCEDURE DIVISION.
           ACCEPT command-line-text FROM COMMAND-LINE
           PERFORM VARYING position-in-text FROM 1 BY 1
                   UNTIL position-in-text > LENGTH OF command-line-text
               IF command-line-text(position-in-text:1) = SPACE
                   MOVE "n" TO in-word
               ELSE
                   IF in-word = "n"
                       ADD 1 TO word-count
                   END-IF
                   MOVE "y" TO in-word
               END-IF
           END-PERFORM
           DISPLAY "hello from COBOL, command line: ["
                   FUNCTION TRIM(command-line-text TRAILING) "]"
           DISPLAY "words: " word-count
           MOVE word-count TO RETURN-CODE
           GOBACK.
