/*
 * Hands the program's start and its arguments to the app layer.
 */
#include "app/run.h"

int main(int argc, char** argv) { zantro::app::run(argc, argv); }
