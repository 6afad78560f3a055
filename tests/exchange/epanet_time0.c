/* Solves an INP file's first hydraulic period (time 0) with EPANET at an
 * accuracy of 1E-8 and up to 1000 trials, and prints every node's head and
 * every link's flow in the file's units ("node ID head", "link ID flow"),
 * then "trials N RELERR" and "status E" (EPANET's error or warning code).
 * The test of EPANET's own networks holds KALVO's answer against these. */
#include <stdio.h>
#include "epanet2_2.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  EN_Project p;
  EN_createproject(&p);
  int e = EN_open(p, argv[1], "/dev/null", "");
  if (e > 100) { printf("error %d\n", e); return 1; }
  EN_setoption(p, EN_ACCURACY, 1e-8);
  EN_setoption(p, EN_TRIALS, 1000);
  long t = 0;
  e = EN_openH(p);
  if (e <= 100) e = EN_initH(p, 0);
  if (e <= 100) e = EN_runH(p, &t);
  if (e > 100) { printf("error %d\n", e); return 1; }
  int n, l;
  EN_getcount(p, EN_NODECOUNT, &n);
  EN_getcount(p, EN_LINKCOUNT, &l);
  for (int i = 1; i <= n; ++i) {
    char id[EN_MAXID + 1];
    double h;
    EN_getnodeid(p, i, id);
    EN_getnodevalue(p, i, EN_HEAD, &h);
    printf("node %s %.17g\n", id, h);
  }
  for (int i = 1; i <= l; ++i) {
    char id[EN_MAXID + 1];
    double q;
    EN_getlinkid(p, i, id);
    EN_getlinkvalue(p, i, EN_FLOW, &q);
    printf("link %s %.17g\n", id, q);
  }
  double trials, relerr;
  EN_getstatistic(p, EN_ITERATIONS, &trials);
  EN_getstatistic(p, EN_RELATIVEERROR, &relerr);
  printf("trials %.0f %.3g\nstatus %d\n", trials, relerr, e);
  EN_closeH(p);
  EN_close(p);
  EN_deleteproject(p);
  return 0;
}
