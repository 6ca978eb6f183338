#pragma once
// Where a window is on screen, as the tests see it through xdotool.
#include <cstdlib>
#include <sstream>
#include <string>

namespace VelmoraBundle::test {

struct WindowGeometry {
    unsigned long Id = 0;
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// Reads the output of "xdotool getwindowgeometry --shell": "WINDOW=…", "X=…", "Y=…", "WIDTH=…",
// "HEIGHT=…", one a line.
inline WindowGeometry ParseWindowGeometry(unsigned long id, const std::string& shellText) {
    WindowGeometry geometry{id};
    std::istringstream lines(shellText);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (key == "X") {
            geometry.Left = value;
        } else if (key == "Y") {
            geometry.Top = value;
        } else if (key == "WIDTH") {
            geometry.Width = value;
        } else if (key == "HEIGHT") {
            geometry.Height = value;
        }
    }
    return geometry;
}

} // namespace VelmoraBundle::test
