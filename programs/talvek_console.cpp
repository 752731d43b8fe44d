// Entry of the console programs talvek-mp and talvek-single: everything happens in the console driver.
#include "console/console.h"

int main(int argc, char** argv) { console::RunConsoleProgram(argc, argv); }
