// Stands in for the updater: writes the arguments it was started with, one
// per line, to "updater_args.txt" next to itself.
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
