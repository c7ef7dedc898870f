// The process entry of wexec.
int main() { return 1; }
