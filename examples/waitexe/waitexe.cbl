      *> waitexe: runs a shell command with WAITEXE. The command's lines
      *> go to the IDE's output window, one line message per line, while
      *> the program waits; then it shows the command's exit code and
      *> returns it. Run it with the IDE link (qlaunch's default): the
      *> link's module provides the output window, which writes each line
      *> to the launcher's output. Without the link there is no window:
      *> "Redirection Failure" is shown and the lines are dropped.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. waitexe.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
      *> The first and fourth texts are not read; the program and its
      *> arguments each end at their first NUL (Z"..." adds one). The
      *> arguments are split as a Windows command line is: the quotes
      *> keep the whole script one word.
       01 first-text          PIC X VALUE SPACE.
       01 program-text        PIC X(3) VALUE Z"sh".
       01 argument-text       PIC X(80).
       01 fourth-text         PIC X VALUE SPACE.
      *> NULL: the child gets the launcher's own environment.
       01 environment-pointer USAGE POINTER VALUE NULL.
      *> The child's exit code, most significant byte first, as COMP is.
       01 exit-code           PIC 9(9) COMP.
       01 launch-status       PIC S9(9) COMP-5.
       PROCEDURE DIVISION.
           STRING '-c "echo first line; echo second line >&2; exit 3"'
               X"00" DELIMITED BY SIZE INTO argument-text
           END-STRING
           CALL "WAITEXE" USING first-text program-text argument-text
               fourth-text environment-pointer exit-code
               RETURNING launch-status
           END-CALL
           IF launch-status NOT = 0
               DISPLAY "waitexe: the command could not be started"
               MOVE 1 TO RETURN-CODE
               GOBACK
           END-IF
           DISPLAY "waitexe: the command ended with exit code "
               exit-code
           MOVE exit-code TO RETURN-CODE
           GOBACK.
