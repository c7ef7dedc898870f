// rts-run NAME [WORD...]: runs a program by name outside a launch.
int main() { return 1; }
