#include <iostream>

#include "tools/msplib/MspLib.h"

int main(int argc, char** argv) { return runMsplib({argv + 1, argv + argc}, std::cout, std::cerr); }
