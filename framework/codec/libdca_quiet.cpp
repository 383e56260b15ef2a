// libdca reports damaged frames on the process's standard error
// ("ERROR: block code look-up failed" and the like), which is the
// converter's terminal. The decoder's own copy of libdca has its stdio
// calls renamed to these (CMakeLists.txt), which write nothing: the decoder
// reports a damaged frame by concealing it. This holds for every thread,
// as no file descriptor or stream is touched.
#include <cstddef>
#include <cstdio>

extern "C" {

// libdca's stderr: no stream at all, as nothing is written to it.
FILE* cda_libdca_stderr = nullptr;

int cda_libdca_fprintf_chk(FILE*, int, const char*, ...)
{
    return 0;
}

int cda_libdca_fprintf(FILE*, const char*, ...)
{
    return 0;
}

size_t cda_libdca_fwrite(const void*, size_t, size_t count, FILE*)
{
    return count;
}

}  // extern "C"
