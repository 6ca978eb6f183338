// velmora-host-stand-in: starts a program the way the host starts its child, prints the child's
// process id on a line of its own, and then waits to be killed. The tests kill it with SIGKILL
// to see that the child does not outlive the host.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "platform/posix/PosixProcesses.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: velmora-host-stand-in EXECUTABLE [ARGUMENT...]\n";
        return 2;
    }
    VelmoraBundle::posix::PosixProcesses processes;
    const auto id = processes.Start(argv[1], std::vector<std::string>(argv + 2, argv + argc));
    std::cout << id << std::endl;
    if (id == 0) {
        return 1;
    }
    while (true) {
        ::pause();
    }
}
