/* Prints what EPANET's toolkit counts in each INP file named: one line per
 * file, "path nodes links tanks patterns curves controls rules", or
 * "path error N" when EN_open refuses it. The reader's tests hold KALVO's
 * counts against these. */
#include <stdio.h>
#include "epanet2_2.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    EN_Project p;
    EN_createproject(&p);
    int e = EN_open(p, argv[i], "/dev/null", "");
    if (e > 100) {
      printf("%s error %d\n", argv[i], e);
    } else {
      int c[7];
      int kinds[7] = {EN_NODECOUNT, EN_LINKCOUNT, EN_TANKCOUNT, EN_PATCOUNT, EN_CURVECOUNT, EN_CONTROLCOUNT, EN_RULECOUNT};
      for (int k = 0; k < 7; ++k) EN_getcount(p, kinds[k], &c[k]);
      printf("%s %d %d %d %d %d %d %d\n", argv[i], c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
    }
    EN_close(p);
    EN_deleteproject(p);
  }
  return 0;
}
