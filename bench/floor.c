/* The floor of an atomic converter, to measure halvmt32 against: what any
 * converter that replaces SOUND.TRE safely must do, and nothing more. It
 * reads GAME/SOUND.OLD, gives every byte from 0x80 to 0xEF another channel
 * through a 256-entry table, writes the result to a new file beside
 * SOUND.TRE, closes it and renames it over SOUND.TRE.
 *   floor GAME-DIRECTORY */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char from[4096], temp[4096], to[4096];
  snprintf(from, sizeof from, "%s/SOUND.OLD", argv[1]);
  snprintf(temp, sizeof temp, "%s/.floor-new", argv[1]);
  snprintf(to, sizeof to, "%s/SOUND.TRE", argv[1]);
  unsigned char table[256];
  for (int b = 0; b < 256; ++b) table[b] = (unsigned char)(b >= 0x80 && b < 0xF0 ? (b & 0xF0) | (~b & 0x0F) : b);
  int in = open(from, O_RDONLY);
  int out = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) return 1;
  static unsigned char block[64 * 1024];
  for (;;) {
    ssize_t got = read(in, block, sizeof block);
    if (got < 0) return 1;
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) block[i] = table[block[i]];
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(out, block + done, (size_t)(got - done));
      if (put < 0) return 1;
      done += put;
    }
  }
  if (close(out) != 0 || close(in) != 0) return 1;
  return rename(temp, to) == 0 ? 0 : 1;
}
