/* Solves an INP file at time 0 with EPANET at an accuracy of 1E-8 and
 * prints every node's ID and head in the file's units, one a line; the INP
 * conversion's test holds KALVO's heads against them. */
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
  /* Time 0 alone: EN_solveH runs every period and leaves the last's heads. */
  EN_settimeparam(p, EN_DURATION, 0);
  e = EN_solveH(p);
  if (e > 100) { printf("error %d\n", e); return 1; }
  int n;
  EN_getcount(p, EN_NODECOUNT, &n);
  for (int i = 1; i <= n; ++i) {
    char id[EN_MAXID + 1];
    double h;
    EN_getnodeid(p, i, id);
    EN_getnodevalue(p, i, EN_HEAD, &h);
    printf("%s %.17g\n", id, h);
  }
  printf("warning %d\n", e);
  EN_close(p);  /* which removes the hydraulics scratch file */
  EN_deleteproject(p);
  return 0;
}
