/* Reads a MEDLINE (PubMed .nbib) download with bibutils' reader and writes the
 * records as RIS to the standard output: the library route a C user would
 * reach for, for the benchmark (Debian ships the reader only inside
 * libbibutils).
 *
 * Usage: bibutils_nbib2ris FILE >/dev/null (bench/run.sh compiles it with
 *        cc ... $(pkg-config --cflags --libs bibutils))
 */
#include <bibutils/bibutils.h>
#include <stdio.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  FILE *in = fopen(argv[1], "r");
  if (!in) {
    perror(argv[1]);
    return 2;
  }
  param p;
  bibl b;
  bibl_initparams(&p, BIBL_NBIBIN, BIBL_RISOUT, "bibutils_nbib2ris");
  bibl_init(&b);
  int err = bibl_read(&b, in, argv[1], &p);
  fclose(in);
  if (err == BIBL_OK) err = bibl_write(&b, stdout, &p);
  if (err != BIBL_OK) {
    bibl_reporterr(err);
    return 1;
  }
  fprintf(stderr, "%ld records\n", b.n);
  bibl_free(&b);
  bibl_freeparams(&p);
  return 0;
}
