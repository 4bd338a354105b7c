/* The floor of an atomic converter that checks its backup, to measure
 * halvmt32 against: what any converter that replaces SOUND.TRE safely must
 * do, and nothing more. It reads GAME/SOUND.OLD and GAME/SOUND.TRE side by
 * side and compares them (as a converter must before it throws SOUND.TRE
 * away), gives every byte from 0x80 to 0xEF another channel in a loop that
 * the compiler vectorises, writes the result to a new file beside
 * SOUND.TRE, flushes it to the disk, closes it and renames it over
 * SOUND.TRE.
 *   floor GAME-DIRECTORY */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { BLOCK = 64 * 1024 };

static ssize_t read_all(int fd, unsigned char* into, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t got = read(fd, into + done, count - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += (size_t)got;
  }
  return (ssize_t)done;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char from[4096], beside[4096], temp[4096], to[4096];
  snprintf(from, sizeof from, "%s/SOUND.OLD", argv[1]);
  snprintf(beside, sizeof beside, "%s/SOUND.TRE", argv[1]);
  snprintf(temp, sizeof temp, "%s/.floor-new", argv[1]);
  snprintf(to, sizeof to, "%s/SOUND.TRE", argv[1]);
  int in = open(from, O_RDONLY);
  int old = open(beside, O_RDONLY);
  int out = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || old < 0 || out < 0) return 1;
  static unsigned char block[BLOCK], other[BLOCK];
  unsigned differs = 0;
  for (;;) {
    ssize_t got = read_all(in, block, sizeof block);
    if (got < 0 || read_all(old, other, (size_t)got) != got) return 1;
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) differs |= block[i] ^ other[i];
    for (ssize_t i = 0; i < got; ++i) {
      unsigned char b = block[i];
      block[i] = (unsigned char)(b >= 0x80 && b < 0xF0 ? b ^ 0x0F : b);
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(out, block + done, (size_t)(got - done));
      if (put < 0) return 1;
      done += put;
    }
  }
  if (fsync(out) != 0 || close(out) != 0 || close(in) != 0 || close(old) != 0) return 1;
  if (rename(temp, to) != 0) return 1;
  return differs == 0xFFFF ? 3 : 0; /* keeps the compare */
}
