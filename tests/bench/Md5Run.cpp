// The project's side of the digest benchmark: FileMd5 over one file, as the
// integrity check runs it.
//   md5-run.exe FILE
#include "platform/core/FileMd5.h"
#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    wchar_t text[Md5Digest::kTextSize];
    if (argc != 2 || !FileMd5(argv[1], text, 0))
        return 1;
    wprintf(L"%ls\n", text);
    return 0;
}
