// Loads the shared objects the login dialog needs (the platform and the
// conference client) and returns at once: the partner of the program's
// start-up figures in login_bench.
int main() { return 0; }
