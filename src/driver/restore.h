// --restore: the backup back in the game's place, in one step.
#ifndef HALVMT32_RESTORE_H_
#define HALVMT32_RESTORE_H_

// game_dir is the first argument (null when absent). Returns the status.
int run_restore(const char* game_dir);

#endif  // HALVMT32_RESTORE_H_
