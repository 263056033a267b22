// Loads the shared objects the main program loads and returns at once: the
// partner of the program's start-up figures in login_bench.
int main() { return 0; }
