/* The trivial C program of the launch benchmark: a program file whose entry
   does nothing and returns 0. */
int trivial(void) { return 0; }
