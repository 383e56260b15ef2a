/* Read before each libdca source of the Windows build: libdca reports
   damaged frames with fprintf on standard error, the converter's console.
   Those calls write nothing here; the DTS decoder conceals such frames. */
#include <stdio.h>

static inline int cda_libdca_no_fprintf(FILE* stream, const char* format, ...)
{
    (void)stream;
    (void)format;
    return 0;
}
#define fprintf cda_libdca_no_fprintf
