// velmorabundleweb: the demo child application.
#include <iostream>
#include <string>
#include <vector>

#include "childapp/Options.h"

int main(int argc, char** argv) {
    using namespace VelmoraBundle::childapp;
    try {
        ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "velmorabundleweb: " << error.what() << "\n" << UsageText() << "\n";
        return 2;
    }
    return 0;
}
