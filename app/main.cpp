// The process entry: hands the arguments after the program's own name, as UTF-8, to app_main and
// its status to the system.
#include "app/app_main.hpp"
#include "platform/desktop.hpp"

int main(int argc, char** argv) { return halvore::app::app_main(halvore::platform::program_arguments(argc, argv)); }
