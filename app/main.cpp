/*
 * Entry point that hands the arguments to RunTolvane and returns its result.
 */
#include "app/app_main.h"

int main(int argc, char** argv) { return RunTolvane(argc, argv); }
