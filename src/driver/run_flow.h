// The whole run, from the command line to the exit status.
#ifndef HALVMT32_RUN_FLOW_H_
#define HALVMT32_RUN_FLOW_H_

// game_dir is the first argument (null when absent). Returns the status.
int run_halvmt32(const char* game_dir);

#endif  // HALVMT32_RUN_FLOW_H_
