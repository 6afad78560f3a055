/* Solves an INP file at time 0 with EPANET, as survey.py tabulates it:
 *   epanet_survey FILE [ACCURACY [TRIALS]]
 * With no accuracy, the file's own accuracy and trials. Prints one line
 * "result CODE TRIALS RELATIVE_ERROR MAX_HEAD_ERROR MAX_FLOW_CHANGE" (CODE is
 * EN_solveH's: 0, or a warning such as 1 for the trial limit and 2 for a
 * solution found only once the statuses were held), then "N ID HEAD_FT" for
 * every node and "L ID NODE1 NODE2 FLOW_GPM" for every link, in US units
 * whatever the file's own. Exit status 1 when the file is refused. */
#include <stdio.h>
#include <stdlib.h>
#include "epanet2_2.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  EN_Project p;
  EN_createproject(&p);
  int e = EN_open(p, argv[1], "/dev/null", "");
  if (e > 100) {
    printf("error %d\n", e);
    EN_deleteproject(p);
    return 1;
  }
  if (argc > 2) EN_setoption(p, EN_ACCURACY, atof(argv[2]));
  if (argc > 3) EN_setoption(p, EN_TRIALS, atof(argv[3]));
  /* Time 0 alone: EN_solveH runs every period of the file's duration and
   * leaves the values of the last. */
  EN_settimeparam(p, EN_DURATION, 0);
  /* The values the toolkit returns in US units; the hydraulics themselves
   * work in feet and cfs whatever the file's units. */
  EN_setflowunits(p, EN_GPM);
  e = EN_solveH(p);
  if (e > 100) {
    printf("error %d\n", e);
    /* Closing the project removes its scratch files. */
    EN_close(p);
    EN_deleteproject(p);
    return 1;
  }
  double trials = 0, relerr = 0, headerr = 0, flowchange = 0;
  EN_getstatistic(p, EN_ITERATIONS, &trials);
  EN_getstatistic(p, EN_RELATIVEERROR, &relerr);
  EN_getstatistic(p, EN_MAXHEADERROR, &headerr);
  EN_getstatistic(p, EN_MAXFLOWCHANGE, &flowchange);
  printf("result %d %.0f %.6g %.6g %.6g\n", e, trials, relerr, headerr, flowchange);
  int n, l;
  EN_getcount(p, EN_NODECOUNT, &n);
  EN_getcount(p, EN_LINKCOUNT, &l);
  char id[EN_MAXID + 1], a[EN_MAXID + 1], b[EN_MAXID + 1];
  for (int i = 1; i <= n; ++i) {
    double h;
    EN_getnodeid(p, i, id);
    EN_getnodevalue(p, i, EN_HEAD, &h);
    printf("N %s %.17g\n", id, h);
  }
  for (int i = 1; i <= l; ++i) {
    int n1, n2;
    double q;
    EN_getlinkid(p, i, id);
    EN_getlinknodes(p, i, &n1, &n2);
    EN_getnodeid(p, n1, a);
    EN_getnodeid(p, n2, b);
    EN_getlinkvalue(p, i, EN_FLOW, &q);
    printf("L %s %s %s %.17g\n", id, a, b, q);
  }
  EN_close(p);
  EN_deleteproject(p);
  return 0;
}
