/* The floor of the PubMed XML reader's speed: expat parses a file with
 * handlers that do nothing for every element start, end and piece of text,
 * fed in loads of 64 KiB read straight into its buffer.
 *
 * Usage: expat_baseline FILE */
#include <expat.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

static void XMLCALL Start(void *data, const XML_Char *name, const XML_Char **atts) {
  (void)data, (void)name, (void)atts;
}
static void XMLCALL End(void *data, const XML_Char *name) { (void)data, (void)name; }
static void XMLCALL Text(void *data, const XML_Char *s, int len) { (void)data, (void)s, (void)len; }

int main(int argc, char **argv) {
  enum { kLoad = 64 * 1024 };
  if (argc != 2) {
    fprintf(stderr, "usage: expat_baseline FILE\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  XML_Parser p = XML_ParserCreate(NULL);
  XML_SetElementHandler(p, Start, End);
  XML_SetCharacterDataHandler(p, Text);
  for (;;) {
    void *buf = XML_GetBuffer(p, kLoad);
    const ssize_t n = buf ? read(fd, buf, kLoad) : -1;
    if (n < 0) {
      perror(argv[1]);
      return 1;
    }
    if (XML_ParseBuffer(p, (int)n, n == 0) != XML_STATUS_OK) {
      fprintf(stderr, "%s: line %lu: %s\n", argv[1], (unsigned long)XML_GetCurrentLineNumber(p),
              XML_ErrorString(XML_GetErrorCode(p)));
      return 1;
    }
    if (n == 0) break;
  }
  XML_ParserFree(p);
  close(fd);
  return 0;
}
