#include "run_flow.h"

int main(int argc, char** argv) { return run_halvmt32(argc > 1 ? argv[1] : nullptr); }
