      *> thread: starts a thread on the entry wctrlthread with
      *> STARTTHREAD, waits for its answer, then walks the launcher's
      *> environment block from VKGETENV and shows the variables whose
      *> names begin with QUENDAR_EXAMPLE. Run it with the library that
      *> holds wctrlthread: qlaunch --lib threads.lbr thread.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. thread.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
      *> The thread's argument: eight digit characters, by reference.
       01 thread-argument     PIC 9(8) VALUE 1234.
       01 thread-status       PIC S9(9) COMP-5.
       01 thread-answer       PIC 9(9) COMP-5.
       01 environment-pointer USAGE POINTER.
       01 text-length         PIC 9(9) COMP-5.
       LINKAGE SECTION.
      *> One "NAME=value" string of the block, ended by NUL; the block
      *> ends with an empty string.
       01 environment-string  PIC X(32768).
       PROCEDURE DIVISION.
           CALL "STARTTHREAD" USING thread-argument
               RETURNING thread-status
           END-CALL
           IF thread-status NOT = 0
               DISPLAY "thread: no thread was started"
               MOVE 1 TO RETURN-CODE
               GOBACK
           END-IF
           CALL "threadwait" USING thread-answer END-CALL
           DISPLAY "thread: wctrlthread answered " thread-answer
               " to " thread-argument

           CALL "VKGETENV" RETURNING environment-pointer END-CALL
           SET ADDRESS OF environment-string TO environment-pointer
           PERFORM UNTIL environment-string(1:1) = X"00"
      *>       Byte by byte: nothing past the string's NUL is read.
               PERFORM VARYING text-length FROM 0 BY 1
                   UNTIL environment-string(text-length + 1:1) = X"00"
                   CONTINUE
               END-PERFORM
               IF environment-string(1:15) = "QUENDAR_EXAMPLE"
                   DISPLAY "thread: environment "
                       environment-string(1:text-length)
               END-IF
               SET environment-pointer UP BY text-length
               SET environment-pointer UP BY 1
               SET ADDRESS OF environment-string TO environment-pointer
           END-PERFORM
           GOBACK.
