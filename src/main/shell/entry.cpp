/*
 * Passes the process's arguments to vz::main::main and returns its exit status.
 */
#include "main/shell/program.h"

int main(int argc, char** argv) { return vz::main::main(argc, argv); }
