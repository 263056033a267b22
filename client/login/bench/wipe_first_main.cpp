// password_watch_bench's partner: a program that links nothing of ours and
// wipes its fourth argument as the first thing its main does.
#include <cstring>

int main(int argc, char** argv) {
  if (argc >= 4) memset(argv[3], 0, strlen(argv[3]));
  return 0;
}
