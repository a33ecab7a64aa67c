#include <iostream>
#include <string>
#include <vector>

#include "stubgen/run.h"

// Hands the arguments after the program's name to stubgen::run.
int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return stubgen::run(args, std::cout, std::cerr);
}
