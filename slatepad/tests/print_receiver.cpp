// The whiteboard's side of the printer in a process of its own, for the
// tests that drive the print service's backend from an installed folder:
// publishes the print block with FOLDER as the page folder, says "ready",
// then prints each page file of the first finished print on a line of its
// own, and "done". Exit codes: 0 a print came, 1 usage, 2 no block, 3 no
// print within SECONDS.
//   print_receiver FOLDER SECONDS
#include "VPrinterClient.h"
#include "platform_internal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 1;
    if (!VPrinterInit(argv[1]))
        return 2;
    VPrinterSetMayShow(TRUE);  // as a board with the drawing right
    printf("ready\n");
    fflush(stdout);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(atoi(argv[2]));
    std::vector<std::string> pages;
    // The whiteboard looks at the block on a timer too.
    while (!VPrinterTakeDonePages(&pages, nullptr, 10000)) {
        if (std::chrono::steady_clock::now() > deadline)
            return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const std::string& p : pages)
        printf("%s\n", velmora::MapPath(p.c_str()).c_str());
    printf("done\n");
    return 0;
}
