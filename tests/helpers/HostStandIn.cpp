// velmora-host-stand-in: starts a program the way the host starts its child, prints the child's
// process id on a line of its own, and then waits to be killed. The tests kill it with SIGKILL
// to see that the child does not outlive the host. "--containment=WAY" first asks for that way
// of keeping the child's tree together (pid-namespace, user-pid-namespace or subreaper).
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/posix/PosixProcesses.h"

int main(int argc, char** argv) {
    using VelmoraBundle::posix::Containment;
    auto containment = Containment::PidNamespace;
    int first = 1;
    if (argc > 1 && std::strncmp(argv[1], "--containment=", 14) == 0) {
        const std::string way = argv[1] + 14;
        containment = way == "subreaper"            ? Containment::Subreaper
                      : way == "user-pid-namespace" ? Containment::UserPidNamespace
                                                    : Containment::PidNamespace;
        first = 2;
    }
    if (argc <= first) {
        std::cerr << "usage: velmora-host-stand-in [--containment=WAY] EXECUTABLE [ARGUMENT...]\n";
        return 2;
    }
    VelmoraBundle::posix::PosixProcesses processes(containment);
    const auto id = processes.Start(argv[first], std::vector<std::string>(argv + first + 1, argv + argc));
    std::cout << id << std::endl;
    if (id == 0) {
        return 1;
    }
    while (true) {
        ::pause();
    }
}
