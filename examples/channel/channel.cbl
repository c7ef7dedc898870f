      *> channel: a shared memory channel round trip between a launch
      *> and its child. The launch creates a channel, posts a block on
      *> it and runs "rts-run channel peer HANDLE" with WAITEXE; the
      *> child, which inherits the channel, takes the block, answers in
      *> it and posts it back; the launch takes the answer back.
      *> rts-run must be on PATH and this program on QUENDAR_PATH
      *> (scripts/run-example.sh channel sets both).
       IDENTIFICATION DIVISION.
       PROGRAM-ID. channel.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 command-line-text   PIC X(768).
       01 role                PIC X(8).
       01 handle-text         PIC X(10).
      *> Handles, sizes and the status are native 32-bit integers.
       01 read-handle         PIC 9(9) COMP-5.
       01 write-handle        PIC 9(9) COMP-5.
       01 data-size           PIC 9(9) COMP-5 VALUE 64.
       01 block-pointer        USAGE POINTER.
       01 call-status         PIC S9(9) COMP-5.
      *> The launch's arguments to WAITEXE, each ended by NUL.
       01 first-text          PIC X VALUE SPACE.
       01 program-text        PIC X(8) VALUE Z"rts-run".
       01 argument-text       PIC X(40).
       01 fourth-text         PIC X VALUE SPACE.
       01 environment-pointer USAGE POINTER VALUE NULL.
       01 exit-code           PIC 9(9) COMP.
       LINKAGE SECTION.
       01 block-data          PIC X(64).
       PROCEDURE DIVISION.
           ACCEPT command-line-text FROM COMMAND-LINE
           UNSTRING command-line-text DELIMITED BY ALL SPACE
               INTO role handle-text
           END-UNSTRING
           IF role = "peer"
               PERFORM answer-as-peer
           ELSE
               PERFORM ask-the-peer
           END-IF
           GOBACK.

       ask-the-peer.
           CALL "ALLOCSHAREDMEM" USING read-handle write-handle
               block-pointer BY VALUE data-size
               RETURNING call-status
           END-CALL
           IF call-status NOT = 0
               DISPLAY "channel: no channel could be created"
               MOVE 1 TO RETURN-CODE
               GOBACK
           END-IF
           SET ADDRESS OF block-data TO block-pointer
           MOVE "ping from the launch" TO block-data
      *>   Posting gives the block up: block-pointer is not used again.
           CALL "WRITESHAREDMEM" USING BY VALUE write-handle
               BY VALUE block-pointer
           END-CALL
      *>   The child names the channel by its read handle, in digits.
           MOVE read-handle TO handle-text
           STRING "channel peer " handle-text X"00"
               DELIMITED BY SIZE INTO argument-text
           END-STRING
           CALL "WAITEXE" USING first-text program-text argument-text
               fourth-text environment-pointer exit-code
               RETURNING call-status
           END-CALL
           DISPLAY "channel: the peer ended with exit code " exit-code
      *>   The answer lies in the pipe now: take it back.
           CALL "REGAINSHAREDMEM" USING BY VALUE read-handle
               BY REFERENCE write-handle block-pointer
               RETURNING call-status
           END-CALL
           SET ADDRESS OF block-data TO block-pointer
           DISPLAY "channel: the block came back holding ["
               FUNCTION TRIM(block-data TRAILING) "]"
           CALL "FINISHSHAREDMEM" USING BY VALUE read-handle
               BY VALUE write-handle BY VALUE block-pointer
           END-CALL
           .

       answer-as-peer.
           MOVE FUNCTION NUMVAL(handle-text) TO read-handle
      *>   Waits until a block has been posted on the channel.
           CALL "READSHAREDMEM" USING BY VALUE read-handle
               BY REFERENCE write-handle block-pointer
               RETURNING call-status
           END-CALL
           IF call-status NOT = 0
               DISPLAY "peer: nothing could be read"
               MOVE 1 TO RETURN-CODE
               GOBACK
           END-IF
           SET ADDRESS OF block-data TO block-pointer
           DISPLAY "peer: received [" FUNCTION TRIM(block-data TRAILING)
               "]"
           MOVE "pong from the child" TO block-data
           CALL "WRITESHAREDMEM" USING BY VALUE write-handle
               BY VALUE block-pointer
           END-CALL
           .
