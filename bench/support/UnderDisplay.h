#pragma once
// A benchmark of real windows runs itself again under a private Xvfb when there is no display.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace VelmoraBundle::bench {

// Returns only when a display is there; otherwise replaces the process (or fails with 1).
inline void RunUnderDisplay(int argc, char** argv) {
    if (std::getenv("DISPLAY")) {
        return;
    }
    const std::string xvfb = std::string(VELMORA_SOURCE_DIR) + "/script/xvfb-run";
    std::vector<char*> arguments{const_cast<char*>(xvfb.c_str())};
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    execv(xvfb.c_str(), arguments.data());
    std::cerr << "cannot run " << xvfb << "\n";
    std::exit(1);
}

} // namespace VelmoraBundle::bench
