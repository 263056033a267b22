// The whole of one static library linked into a program with only what the
// library declares it links (velmora_links_alone): building it is the test.
int main() { return 0; }
