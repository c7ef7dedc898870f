      *> waitrun: runs the command on its command line with WAITEXE, so
      *> that the command's output lines go to the IDE's output window,
      *> and returns the command's exit code.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. waitrun.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 command-line-text   PIC X(768).
       01 program-word        PIC X(260).
       01 second-word         PIC X(260).
       01 link-marker         PIC X(9) VALUE "VELKHALL".
       01 next-position       PIC 9(4) COMP.
       01 rest-position       PIC 9(4) COMP.
       01 program-text        PIC X(261).
       01 argument-text       PIC X(769).
      *> The first and fourth texts of a launch are not read.
       01 first-text          PIC X VALUE SPACE.
       01 fourth-text         PIC X VALUE SPACE.
       01 environment-pointer USAGE POINTER VALUE NULL.
       01 exit-code           PIC 9(9) COMP.
       01 launch-status       PIC S9(9) COMP-5.
       PROCEDURE DIVISION.
           MOVE X"7F" TO link-marker(9:1)
           ACCEPT command-line-text FROM COMMAND-LINE
           MOVE 1 TO next-position
           UNSTRING command-line-text DELIMITED BY ALL SPACE
               INTO program-word WITH POINTER next-position
           END-UNSTRING
      *>   With the IDE link up, the launcher's marker word follows
      *>   the first word: it is not the command's.
           MOVE next-position TO rest-position
           UNSTRING command-line-text DELIMITED BY ALL SPACE
               INTO second-word WITH POINTER next-position
           END-UNSTRING
           IF second-word = link-marker
               MOVE next-position TO rest-position
           END-IF
           MOVE SPACES TO program-text argument-text
           STRING FUNCTION TRIM(program-word) X"00"
               DELIMITED BY SIZE INTO program-text
           END-STRING
           STRING FUNCTION TRIM(command-line-text(rest-position:))
               X"00" DELIMITED BY SIZE INTO argument-text
           END-STRING
           CALL "WAITEXE" USING first-text program-text argument-text
               fourth-text environment-pointer exit-code
               RETURNING launch-status
           END-CALL
           DISPLAY "waitrun: status " launch-status
               " exit code " exit-code
           MOVE exit-code TO RETURN-CODE
           GOBACK.
