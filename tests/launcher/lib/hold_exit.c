/* A test aid, preloaded into a program: it holds the program inside exit()
 * for 1.5 s, after every static destructor has run, so that a thread still
 * running then meets what those destructors freed. */
#include <time.h>

__attribute__((destructor)) static void HoldExit(void) {
  struct timespec pause = {1, 500000000};
  nanosleep(&pause, 0);
}
