/* Times EPANET's reader alone (EN_open) on an INP file, as inp_read_compare.sh
 * runs it against KALVO's. Built against an EPANET library outside the
 * repository. */
#include <stdio.h>
#include <time.h>
#include "epanet2_2.h"
static double now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec + t.tv_nsec * 1e-9; }
int main(int argc, char** argv) {
  EN_Project ph;
  EN_createproject(&ph);
  double t0 = now();
  int e = EN_open(ph, argv[1], "/dev/null", "");
  double t1 = now();
  int nodes = 0, links = 0;
  EN_getcount(ph, EN_NODECOUNT, &nodes);
  EN_getcount(ph, EN_LINKCOUNT, &links);
  printf("%s: read %.3f s, %d nodes %d links, error %d\n", argv[1], t1 - t0, nodes, links, e);
  EN_close(ph);
  EN_deleteproject(ph);
  return e > 100;
}
