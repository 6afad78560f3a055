/* Prints the map EPANET's toolkit reads from an INP file: "node ID X Y" for
 * each node with a position, then "vertex ID X Y" for each vertex of each
 * link in order, to 17 significant digits; nothing when EN_open refuses the
 * file. The INP tests hold KALVO's positions against these. */
#include <stdio.h>
#include "epanet2_2.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  EN_Project p;
  EN_createproject(&p);
  if (EN_open(p, argv[1], "/dev/null", "") <= 100) {
    int nodes = 0, links = 0;
    EN_getcount(p, EN_NODECOUNT, &nodes);
    EN_getcount(p, EN_LINKCOUNT, &links);
    char id[EN_MAXID + 1];
    double x, y;
    for (int i = 1; i <= nodes; ++i) {
      if (EN_getcoord(p, i, &x, &y) != 0) continue;
      EN_getnodeid(p, i, id);
      printf("node %s %.17g %.17g\n", id, x, y);
    }
    for (int i = 1; i <= links; ++i) {
      int count = 0;
      EN_getvertexcount(p, i, &count);
      EN_getlinkid(p, i, id);
      for (int k = 1; k <= count; ++k) {
        EN_getvertex(p, i, k, &x, &y);
        printf("vertex %s %.17g %.17g\n", id, x, y);
      }
    }
  }
  EN_close(p);
  EN_deleteproject(p);
  return 0;
}
