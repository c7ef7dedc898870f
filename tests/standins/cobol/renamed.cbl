      *> Built as renamed.so: its PROGRAM-ID is not the file's name, so the
      *> file holds no entry of that name.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. original.
       PROCEDURE DIVISION.
           GOBACK.
