// Stands in for the updater: writes the arguments it was started with, one
// per line, to "updater_args.txt" next to itself, and the line it got on
// its standard input to "updater_input.txt".
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    char self[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 2;
    std::string dir(self, size_t(n));
    dir.resize(dir.rfind('/') + 1);
    char line[64] = {};
    if (!fgets(line, sizeof line, stdin))
        line[0] = 0;
    if (FILE* in = fopen((dir + "updater_input.txt").c_str(), "w")) {
        fputs(line, in);
        fclose(in);
    }
    std::string tmp = dir + "updater_args.tmp";
    FILE* f = fopen(tmp.c_str(), "w");
    if (!f)
        return 2;
    for (int i = 0; i < argc; ++i)
        fprintf(f, "%s\n", argv[i]);
    fclose(f);
    // Appears whole or not at all for the test that waits for it.
    return rename(tmp.c_str(), (dir + "updater_args.txt").c_str()) == 0 ? 0 : 2;
}
