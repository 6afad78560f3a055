/* Times EPANET on an INP file: reading (EN_open), setting up the hydraulics
 * (EN_openH) and the analysis (EN_initH + EN_runH), on one core. Built
 * against an EPANET library outside the repository by compare_epanet.sh. */
#include <stdio.h>
#include <time.h>
#include "epanet2_2.h"
static double now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec + t.tv_nsec * 1e-9; }
int main(int argc, char** argv) {
  EN_Project ph; EN_createproject(&ph);
  double t0 = now();
  int e = EN_open(ph, argv[1], "/dev/null", "");
  double t1 = now();
  if (e > 100) { printf("open error %d\n", e); EN_deleteproject(ph); return 1; }
  e = EN_openH(ph);
  double t15 = now();
  e = EN_initH(ph, 0); long t; e = EN_runH(ph, &t);
  double t2 = now();
  double it; EN_getstatistic(ph, EN_ITERATIONS, &it);
  printf("read %.4f s openH %.4f s initH+runH %.4f s total %.4f s iterations %.0f err %d\n", t1 - t0, t15 - t1,
         t2 - t15, t2 - t0, it, e);
  /* Closing the project removes the scratch files EPANET made in the
   * current folder. */
  EN_closeH(ph);
  EN_close(ph);
  EN_deleteproject(ph);
  return 0;
}
