      *> window: finds a window of another process with GETWINDOWHANDLE,
      *> brings it to the front with SWITCHPROGRAM and posts it the
      *> completion message with SENDMSG. The process id is the first
      *> word of the command line. Nothing shipped owns a window of class
      *> "WindowClass", the class GETWINDOWHANDLE requires, so this
      *> example brings its own owner, which runs the launch and adds its
      *> process id:  window-owner qlaunch window
       IDENTIFICATION DIVISION.
       PROGRAM-ID. window.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 command-line-text   PIC X(768).
       01 process-id-text     PIC X(10).
      *> Process ids and window handles are native 32-bit integers.
       01 process-id          PIC 9(9) COMP-5.
       01 window-handle       PIC 9(9) COMP-5.
      *> The title must begin with this text, which ends at its NUL.
       01 title-text          PIC X(40) VALUE Z"Quendar example".
       01 message-parameter   PIC 9(9) COMP-5 VALUE 42.
       01 unused-value        PIC 9(9) COMP-5 VALUE 0.
       01 call-status         PIC S9(9) COMP-5.
       PROCEDURE DIVISION.
           ACCEPT command-line-text FROM COMMAND-LINE
           UNSTRING command-line-text DELIMITED BY ALL SPACE
               INTO process-id-text
           END-UNSTRING
           MOVE FUNCTION NUMVAL(process-id-text) TO process-id

           CALL "GETWINDOWHANDLE" USING process-id title-text
               window-handle
               RETURNING call-status
           END-CALL
           IF call-status NOT = 0
               DISPLAY "window: process " process-id
                   " has no window of class WindowClass titled "
                   "Quendar example..."
               MOVE 1 TO RETURN-CODE
               GOBACK
           END-IF
           DISPLAY "window: found the window of process " process-id

           CALL "SWITCHPROGRAM" USING process-id
               RETURNING call-status
           END-CALL
           DISPLAY "window: SWITCHPROGRAM gave " call-status

      *>   SENDMSG takes all three values BY VALUE and, unlike the other
      *>   entries, returns non-zero when the message was posted.
           CALL "SENDMSG" USING BY VALUE window-handle
               message-parameter unused-value
               RETURNING call-status
           END-CALL
           IF call-status = 0
               DISPLAY "window: the message could not be posted"
               MOVE 1 TO RETURN-CODE
           ELSE
               DISPLAY "window: posted the completion message"
           END-IF
           GOBACK.
