// The process entry: hands the arguments after the program's own name to app_main.
#include <string>
#include <vector>

#include "app/app_main.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return halvore::app::app_main(args);
}
