/* A small iconv for mingw-w64, which has none: conversions to UTF-8 from the Windows code pages
   that match the names asked for (the QR decoder asks for ISO8859-N, SJIS, BIG-5, CP437, UTF-8). */
#ifndef KELMO_ICONV_H
#define KELMO_ICONV_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef void *iconv_t;
iconv_t iconv_open(const char *tocode, const char *fromcode);
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
int iconv_close(iconv_t cd);
#ifdef __cplusplus
}
#endif
#endif
